#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text made safe to put inside XML or HTML, as element content or a quoted
// attribute value.
class MarkupText {
public:
    static std::string escaped(std::string_view text);
};

}  // namespace platform
