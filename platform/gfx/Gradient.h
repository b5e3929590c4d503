#pragma once

#include "platform/gfx/Color.h"

#include <vector>

namespace platform {

// Colour stops along a line, in RGB with no colour management. Drawn with
// GraphicsContext::drawLinearGradient.
class Gradient {
public:
    struct Stop {
        float location;  // 0 at the start point, 1 at the end point
        Color color;
    };

    // Which ends keep their colour beyond the start and end points.
    struct Extension {
        bool beforeStart = false;
        bool afterEnd = false;
    };

    Gradient() = default;
    // Stops are sorted by location; locations outside 0…1 are clamped.
    explicit Gradient(std::vector<Stop> stops);
    static Gradient between(Color start, Color end);

    const std::vector<Stop>& stops() const { return stops_; }
    bool isEmpty() const { return stops_.empty(); }

private:
    std::vector<Stop> stops_;
};

}  // namespace platform
