/*
 * Horizontal placement of each laid-out text line within its width.
 */
#pragma once

namespace platform {

enum class TextAlignment {
    Left,
    Center,
    Right,
};

}  // namespace platform
