#pragma once

#include "platform/core/ErrorOr.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One vCard as an ordered list of content lines. Reading accepts versions 3.0
// and 4.0, LF or CRLF line ends and folded lines; writing always produces
// version 4.0 with CRLF line ends, lines folded at 75 octets and never inside
// a UTF-8 sequence. Values are kept as written (escapes included), so
// properties this layer does not understand survive a rewrite unchanged.
class VCard {
public:
    static constexpr std::string_view errorDomain = "VCardErrorDomain";
    static constexpr size_t maximumLineOctets = 75;

    struct Parameter {
        std::string name;  // upper case
        // Quotes removed and caret escapes (^n, ^^, ^') resolved.
        std::vector<std::string> values;
    };

    struct Property {
        std::string group;  // empty when ungrouped
        std::string name;   // upper case
        std::vector<Parameter> parameters;
        std::string value;  // as written, escapes unresolved

        // Every value of every parameter of that name, in order.
        std::vector<std::string> parameterValues(std::string_view name) const;
    };

    // One card per text: anything after its END line but blank lines is an error.
    static ErrorOr<VCard> parse(std::string_view text);
    // Refuses a card that would not be UTF-8 (a raw value set unchecked).
    ErrorOr<std::string> serialize() const;

    const std::string& version() const { return version_; }
    std::vector<Property>& properties() { return properties_; }
    const std::vector<Property>& properties() const { return properties_; }
    const Property* first(std::string_view name) const;

    // Text values: backslash, comma, semicolon and line breaks; what is not
    // UTF-8 becomes U+FFFD (parameter values likewise).
    static std::string escapeText(std::string_view);
    static std::string unescapeText(std::string_view);
    // A structured value's components (ORG, ADR), split at unescaped
    // semicolons and unescaped.
    static std::vector<std::string> components(std::string_view value);
    // One logical line as folded physical lines, each ended by CRLF.
    static std::string fold(std::string_view line);

private:
    std::string version_ = "4.0";
    std::vector<Property> properties_;
};

}  // namespace platform
