#pragma once

namespace platform {

// How the open ends of a stroked line are finished.
enum class LineCap {
    Butt,
    Round,
    Square,
};

// How the corners of a stroked path are joined.
enum class LineJoin {
    Miter,
    Round,
    Bevel,
};

}  // namespace platform
