/*
 * Collects the shared look of the controls as compile-time colours and metrics, plus two font
 * factories, so drawing code reads one place instead of repeating literals. In the shown code,
 * Keyboard::drawRect takes its background gradient, key fills and key font size from here and
 * builds its fonts through font and boldFont. Changing a value here changes every control that
 * reads it at its next redraw. Some values also decide behaviour, not only looks: the keyboard
 * picks black or white key text by comparing a key's fill for exact equality with KeyFill and
 * KeyPressedFill.
 */
#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Font.h"

#include <memory>

namespace platform {

// The one style sheet of the controls: the colours and metrics of a glossy
// phone look (blue-grey bars, white rounded buttons with blue titles, dark
// glassy alerts). Every control reads its look from here so that a change of
// taste is one edit.
class ControlStyle {
public:
    // Bars (toolbar, navigation bar, search bar).
    static constexpr float BarHeight = 44;
    static constexpr Color BarTint {0.427f, 0.518f, 0.635f};          // the default blue-grey
    static constexpr Color BarBlackTint {0.09f, 0.09f, 0.09f};
    static constexpr float BarTranslucentAlpha = 0.7f;
    static constexpr Color BarTitleColor = Color::white();
    static constexpr Color BarTitleShadow {0, 0, 0, 0.5f};
    static constexpr float BarTitleFontSize = 20;
    static constexpr float BarButtonHeight = 30;
    static constexpr float BarButtonFontSize = 12;
    static constexpr float BarItemPadding = 6;
    static constexpr float BarItemMinimumWidth = 32;
    static constexpr Color BarDoneTint {0.16f, 0.36f, 0.85f};

    // Buttons.
    static constexpr float ButtonCornerRadius = 9;
    static constexpr float ButtonFontSize = 15;
    static constexpr Color ButtonTitleColor {0.196f, 0.310f, 0.522f};
    static constexpr Color ButtonHighlightedTitleColor = Color::white();
    static constexpr Color ButtonBorderColor {0.55f, 0.58f, 0.62f};
    static constexpr Color ButtonFillTop = Color::white();
    static constexpr Color ButtonFillBottom {0.93f, 0.94f, 0.95f};
    static constexpr Color SelectionTop {0.020f, 0.549f, 0.961f};
    static constexpr Color SelectionBottom {0.004f, 0.365f, 0.902f};

    // Labels.
    static constexpr float LabelFontSize = 17;

    // Alerts and action sheets.
    static constexpr Color DimmingColor {0, 0, 0, 0.4f};
    static constexpr Color AlertFill {0.047f, 0.133f, 0.353f, 0.85f};
    static constexpr Color AlertBorder {0.9f, 0.92f, 0.96f, 0.9f};
    static constexpr float AlertWidth = 284;
    static constexpr float AlertCornerRadius = 10;
    static constexpr float AlertPadding = 12;
    static constexpr float AlertTitleFontSize = 18;
    static constexpr float AlertMessageFontSize = 16;
    static constexpr float AlertButtonHeight = 43;
    static constexpr float AlertButtonGap = 8;
    static constexpr Color AlertButtonFill {0.45f, 0.50f, 0.62f, 0.6f};
    static constexpr Color AlertCancelFill {0.30f, 0.33f, 0.40f, 0.7f};
    static constexpr Color SheetFill {0.16f, 0.18f, 0.22f, 0.88f};
    static constexpr Color SheetButtonTitle {0.1f, 0.1f, 0.1f};
    static constexpr Color DestructiveTop {0.92f, 0.32f, 0.30f};
    static constexpr Color DestructiveBottom {0.75f, 0.08f, 0.07f};
    static constexpr float SheetButtonHeight = 46;
    static constexpr float SheetPadding = 20;
    static constexpr double PresentDuration = 0.3;
    static constexpr double DismissDuration = 0.2;

    // Search bar.
    static constexpr float SearchFieldHeight = 31;
    static constexpr float SearchFieldFontSize = 15;
    static constexpr Color PlaceholderColor {0.6f, 0.6f, 0.6f};
    static constexpr Color CaretColor {0.25f, 0.45f, 0.9f};

    // Keyboard.
    static constexpr float KeyboardHeight = 216;
    // Keyboard::drawRect fills its whole bounds with a vertical gradient from KeyboardTop at the
    // top edge to KeyboardBottom at the bottom edge.
    static constexpr Color KeyboardTop {0.69f, 0.71f, 0.75f};
    static constexpr Color KeyboardBottom {0.43f, 0.45f, 0.51f};
    // The fill of character, space and plain return keys, and of the shift key while shift is on.
    // Keys whose final fill equals this or KeyPressedFill get black labels, and every other fill
    // gets white, so moving these colours can change label contrast.
    static constexpr Color KeyFill {0.98f, 0.98f, 0.98f};
    static constexpr Color KeyPressedFill {0.72f, 0.75f, 0.80f};
    // Used for shift, delete and plane-switch keys. Drawn with white labels, because it differs
    // from KeyFill and KeyPressedFill.
    static constexpr Color FunctionKeyFill {0.55f, 0.58f, 0.65f};
    // Used for the return key whenever its title is anything but "return", and as the tint of the
    // shift glyph while shift is on.
    static constexpr Color ReturnKeyFill {0.22f, 0.45f, 0.90f};
    // Only character keys use this size; the keyboard draws every other text label in a bold font
    // of size 15.
    static constexpr float KeyFontSize = 22;

    // Tables.
    static constexpr float RowHeight = 44;
    static constexpr float CellFontSize = 20;
    static constexpr float CellInset = 10;
    static constexpr Color SeparatorColor {0.878f, 0.878f, 0.878f};

    // Scroll indicators and page dots.
    static constexpr Color IndicatorColor {0, 0, 0, 0.45f};
    static constexpr float IndicatorThickness = 3;
    static constexpr float PageDotDiameter = 7;
    static constexpr float PageDotSpacing = 16;
    static constexpr float PageControlHeight = 36;
    static constexpr Color PageDotCurrent = Color::white();
    static constexpr Color PageDotOther {1, 1, 1, 0.4f};

    // Keyboard::drawRect calls both factories on every redraw, so whatever Font::systemFont and
    // Font::boldSystemFont cost is paid per frame.
    static std::shared_ptr<Font> font(float size);
    static std::shared_ptr<Font> boldFont(float size);
};

}  // namespace platform
