#pragma once

#include <stdexcept>
#include <string>

// Raised by the writer for a value it cannot write as JSON; the whole call is
// abandoned, so no partial text escapes.
class JSONSerializationException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    static JSONSerializationException cannotSerializeType(const std::string& typeName)
    {
        return JSONSerializationException("Cannot serialize data of type '" + typeName + "'");
    }
    static JSONSerializationException couldNotSerialize(const std::string& description)
    {
        return JSONSerializationException("Could not serialize object '" + description + "'");
    }
};
