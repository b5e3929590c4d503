#pragma once

#include "platform/core/Error.h"

#include <string_view>

namespace platform {

// The web engine reports failures in the error domains of its own layers
// (the engine's network and policy errors, the HTTP library's, the I/O,
// resolver and TLS errors below them). Callers of a web view see one
// vocabulary: the URL loading errors of platform/net.
class WebErrorTranslator {
public:
    // `domain` is the name of the engine's error domain (its quark's text).
    static Error translate(std::string_view domain, int code, std::string_view message);
};

}  // namespace platform
