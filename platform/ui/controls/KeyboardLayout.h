#pragma once

#include "platform/gfx/Rect.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The keys of the on-screen keyboard and where they sit on its 320 × 216
// points: three rows of characters over a row with the plane switch, the
// space bar and the return key.
class KeyboardLayout {
public:
    enum class Plane { Letters, Numbers };
    struct Key {
        enum class Kind { Character, Shift, Delete, PlaneSwitch, Space, Return };
        Kind kind;
        std::string label;
        std::string output;
        Rect frame;
    };

    static constexpr float Width = 320;
    static constexpr float Height = 216;

    static std::vector<Key> keys(Plane, bool shifted, const std::string& returnTitle);
    // The key a finger at this point means: the nearest key of the row it is in.
    static std::optional<size_t> keyAt(const std::vector<Key>&, Point);
};

}  // namespace platform
