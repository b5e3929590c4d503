/*
 * Returns the platform system fonts at the requested size, regular or bold.
 */
#include "platform/ui/controls/ControlStyle.h"

namespace platform {

std::shared_ptr<Font> ControlStyle::font(float size) { return Font::systemFont(size); }

std::shared_ptr<Font> ControlStyle::boldFont(float size) { return Font::boldSystemFont(size); }

}  // namespace platform
