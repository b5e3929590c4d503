#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// HTTP header fields in the order they were set; names compare without
// regard to ASCII case, and setting a name again replaces its value in place.
class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    void set(std::string_view name, std::string_view value);
    // Appends a further field of the same name (as a response may carry).
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

    // Fields from "Name: value" lines as a server sent them (CRLF or LF
    // ended); lines without a colon are skipped.
    static HTTPHeaders parse(std::string_view lines);

    static bool namesEqual(std::string_view a, std::string_view b);
    // Without the surrounding spaces, tabs and line ends.
    static std::string_view trimmed(std::string_view text);

private:
    std::vector<Field> fields_;
};

}  // namespace platform
