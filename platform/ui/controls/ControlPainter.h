#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Rect.h"
#include "platform/ui/controls/BarStyle.h"

#include <optional>

namespace platform {

class GraphicsContext;

// The drawing routines the controls share: glossy bars, bordered buttons,
// glyphs of the system bar items and so on. Pure functions of a context, a
// rectangle and the style sheet.
class ControlPainter {
public:
    enum class Glyph { Action, Refresh, Stop, Magnifier, ClearCircle, Shift, Delete };
    enum class SheetButtonKind { Normal, Destructive, Cancel };

    // The colour a bar is drawn in: its tint, or the style's own.
    static Color barBaseColor(BarStyle, std::optional<Color> tint);
    // A vertical two-tone gloss: a bright upper half over the base colour.
    static void drawGloss(GraphicsContext&, const Rect&, Color base, float radius = 0);
    static void drawBarBackground(GraphicsContext&, const Rect&, BarStyle, std::optional<Color> tint);
    // A bordered button on a bar (Done, Cancel, titled items).
    static void drawBarButton(GraphicsContext&, const Rect&, Color base, bool highlighted);
    // The white rounded button with a thin grey border.
    static void drawRoundedButton(GraphicsContext&, const Rect&, bool highlighted);
    static void drawAlertPanel(GraphicsContext&, const Rect&);
    static void drawAlertButton(GraphicsContext&, const Rect&, bool cancel, bool highlighted);
    static void drawSheetButton(GraphicsContext&, const Rect&, SheetButtonKind, bool highlighted);
    static void drawSelection(GraphicsContext&, const Rect&);
    // A glyph centred in rect, in the given colour.
    static void drawGlyph(GraphicsContext&, Glyph, const Rect&, Color);
    // Lighter (amount > 0) or darker (amount < 0) by mixing with white or black.
    static Color shade(Color, float amount);
};

}  // namespace platform
