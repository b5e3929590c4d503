#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/core/Value.h"

#include <string>
#include <string_view>

namespace platform {

// The platform's text property lists: strings tables ("key" = "value"; with
// comments), the bundle's Info file and the defaults store. Input is UTF-8,
// or UTF-16 with a byte-order mark. Scalars beyond strings use typed
// brackets (<*I5>, <*R1.5>, <*BY>, <*N>) so that defaults round-trip.
class PropertyList {
public:
    static constexpr std::string_view errorDomain = "PropertyListErrorDomain";
    static constexpr int maxDepth = 256;

    // A whole document: one value, or a strings table (a dictionary body
    // without braces). Malformed text is an error naming the line.
    static ErrorOr<Value> parse(std::string_view bytes);
    // A strings table; the result is always a dictionary of strings.
    static ErrorOr<Value> parseStringsTable(std::string_view bytes);
    static std::string serialize(const Value& value);
};

}  // namespace platform
