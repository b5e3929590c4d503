#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

// The little JSON the server writes and reads itself: string literals for
// the request log, and one string member out of a click report, without
// building a whole document.
class JSONText {
public:
    // A JSON string literal, quotes included. Bytes that are not UTF-8 are
    // written as the code points of the same value, so any body can be logged.
    static std::string quoted(std::string_view text);
    // The string value of `"name": "..."` at the top level of an object, if
    // it is there and well formed.
    static std::optional<std::string> stringMember(std::string_view json, std::string_view name);
};

}  // namespace sandbox
