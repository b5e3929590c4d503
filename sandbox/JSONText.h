#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

// String literals for the request log, which must take any body, UTF-8 or
// not (the JSON writer rightly refuses text that is not UTF-8).
class JSONText {
public:
    // A JSON string literal, quotes included. Bytes that are not UTF-8 are
    // written as the code points of the same value, so any body can be logged.
    static std::string quoted(std::string_view text);
};

}  // namespace sandbox
