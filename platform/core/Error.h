#pragma once

#include <optional>
#include <string>

namespace platform {

// An error as a value: a domain, a negative code and, where one exists, a
// human-readable message (the localized description).
class Error {
public:
    Error() = default;
    Error(std::string domain, int code, std::optional<std::string> message = std::nullopt)
        : domain_(std::move(domain)), code_(code), message_(std::move(message)) {}

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const std::optional<std::string>& message() const { return message_; }
    std::string localizedDescription() const;
    std::string description() const;

    bool operator==(const Error&) const = default;

private:
    std::string domain_;
    int code_ = 0;
    std::optional<std::string> message_;
};

}  // namespace platform
