#pragma once

#include "platform/core/Value.h"

#include <string>
#include <vector>

namespace platform {

// An ordered list of labelled values of one type: strings (phone numbers,
// e-mail addresses, web addresses) or dictionaries of strings (postal
// addresses).
class MultiValue {
public:
    enum class Type { String, Dictionary };
    struct Entry {
        std::string label;
        Value value;
    };

    explicit MultiValue(Type type) : type_(type) {}

    Type type() const { return type_; }
    // False, and nothing added, for a value of the other type; a dictionary
    // keeps only its string members.
    bool addValueAndLabel(const Value& value, std::string label);
    size_t count() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    Type type_;
    std::vector<Entry> entries_;
};

}  // namespace platform
