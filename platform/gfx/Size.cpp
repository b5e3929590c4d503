/*
 * Blends two sizes linearly in double, width and height separately. Example: from 10 to 20 at
 * progress 0.5 gives 15.
 */
#include "platform/gfx/Size.h"

namespace platform {

Size Size::interpolate(Size from, Size to, double progress)
{
    return {float(from.width + (double(to.width) - from.width) * progress),
            float(from.height + (double(to.height) - from.height) * progress)};
}

}  // namespace platform
