#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// RFC 4648 base64 with padding, as vCard photos carry it.
class Base64 {
public:
    static std::string encode(std::string_view bytes);
    // Skips white space (folded or wrapped text); nullopt on any other
    // character outside the alphabet or a bad length.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace platform
