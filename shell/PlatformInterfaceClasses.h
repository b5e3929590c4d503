#pragma once

namespace shell {

class InterfaceRegistry;

// Makes the platform's views, windows, view controllers and controls known to
// interface files, with their properties:
//   View         frame [x, y, w, h], backgroundColor, alpha, hidden, tag,
//                userInteractionEnabled, clipsToBounds, autoresizingMask
//                (names such as "flexibleWidth"); subviews
//   Window       as View; the frame defaults to the whole screen
//   ViewController  title; outlet "view" (its view is loaded with the file:
//                viewDidLoad runs once everything is connected)
//   Control      enabled; actions on "touchUpInside", "touchDown", ...
//   Button, CustomButton  title, highlightedTitle, titleColor, font, image,
//                backgroundImage (resource file names of the main bundle)
//   ImageView    image
//   Label        text, textColor, font, textAlignment, numberOfLines,
//                adjustsFontSizeToFitWidth, minimumFontSize
// Colours are [r, g, b] or [r, g, b, a] from 0 to 1, or "#rrggbb";
// fonts are [name, size] (name "system" or "boldSystem" for the system font).
void registerPlatformInterfaceClasses(InterfaceRegistry&);

}  // namespace shell
