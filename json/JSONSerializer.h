#pragma once

#include "platform/core/Value.h"

#include <string>
#include <string_view>

// Writes values as compact JSON: no white space at all, dictionaries in
// their key order. A value that cannot be written raises
// JSONSerializationException and nothing is returned.
//
// The text is always JSON a strict reader accepts: control characters are
// escaped, a lone surrogate kept from a \u escape is written as a \u escape
// again, a string that is not UTF-8 and a non-finite number are refused.
class JSONSerializer {
public:
    static JSONSerializer serializer() { return {}; }

    std::string serializeObject(const platform::Value& object) const;
    std::string serializeNull(const platform::Value& object) const;
    std::string serializeNumber(const platform::Value& number) const;
    std::string serializeString(std::string_view string) const;
    std::string serializeArray(const platform::Value& array) const;
    std::string serializeDictionary(const platform::Value& dictionary) const;

    // Appends to out instead of returning a new string. On an exception out
    // holds what was appended before it.
    void appendObject(std::string& out, const platform::Value& object) const;
};
