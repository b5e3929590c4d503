#pragma once

#include "platform/core/Error.h"
#include "platform/core/Value.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Turns a buffer of JSON text into a value. Stateless: make one per use.
class JSONDeserializer {
public:
    static constexpr const char* errorDomain = "JSONDeserializerErrorDomain";
    // A missing or empty buffer; the error carries no message.
    static constexpr int emptyDataErrorCode = -1;

    static JSONDeserializer deserializer() { return {}; }

    // The document must begin with '{' itself; text after the closing brace
    // is ignored. On failure: std::nullopt and, when asked for, the error.
    // A null value stands for a missing buffer.
    std::optional<platform::Value> deserializeAsDictionary(std::span<const uint8_t> data, platform::Error* error = nullptr) const;
    std::optional<platform::Value> deserializeAsDictionary(std::string_view data, platform::Error* error = nullptr) const;
    // Only a value itself: text converts to the string_view form, not here.
    template<std::same_as<platform::Value> V>
    std::optional<platform::Value> deserializeAsDictionary(const V& data, platform::Error* error = nullptr) const
    {
        return deserializeValue(&data, error, true);
    }

    // The older entry point: skips leading white space and accepts any
    // top-level value. A buffer that begins with no recognisable value gives
    // std::nullopt without an error.
    [[deprecated("use deserializeAsDictionary")]]
    std::optional<platform::Value> deserialize(std::span<const uint8_t> data, platform::Error* error = nullptr) const;
    [[deprecated("use deserializeAsDictionary")]]
    std::optional<platform::Value> deserialize(std::string_view data, platform::Error* error = nullptr) const;
    template<std::same_as<platform::Value> V>
    [[deprecated("use deserializeAsDictionary")]]
    std::optional<platform::Value> deserialize(const V& data, platform::Error* error = nullptr) const
    {
        return deserializeValue(&data, error, false);
    }

private:
    static std::optional<platform::Value> deserializeValue(const platform::Value* data, platform::Error* error, bool dictionaryOnly);
};
