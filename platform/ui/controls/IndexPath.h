#pragma once

#include <compare>

namespace platform {

// A row within a section of a table.
struct IndexPath {
    int section = 0;
    int row = 0;
    constexpr auto operator<=>(const IndexPath&) const = default;
};

}  // namespace platform
