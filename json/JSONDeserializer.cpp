/*
 * Wraps JSONScanner for whole documents: every entry point, whether given bytes, text or a value,
 * goes to run(), which rejects an empty buffer and then scans either a dictionary starting right
 * at the first byte or any top-level value.
 */
#include "json/JSONDeserializer.h"

#include "json/JSONScanner.h"

using platform::Error;
using platform::Value;

namespace {

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::optional<Value> run(std::span<const uint8_t> data, Error* error, bool dictionaryOnly)
{
    // Empty input gets its own error code and no message, before any scanner is made.
    if (data.empty()) {
        if (error)
            *error = Error(JSONDeserializer::errorDomain, JSONDeserializer::emptyDataErrorCode);
        return std::nullopt;
    }
    JSONScanner scanner(data);
    if (dictionaryOnly) {
        Value dictionary;
        if (!scanner.scanJSONDictionary(&dictionary, error))
            return std::nullopt;
        return dictionary;
    }
    // A buffer with no recognisable value succeeds in the scanner with value left empty, which
    // comes back as std::nullopt without an error.
    std::optional<Value> value;
    if (!scanner.scanJSONObject(&value, error))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<Value> JSONDeserializer::deserializeAsDictionary(std::span<const uint8_t> data, Error* error) const
{
    return run(data, error, true);
}

std::optional<Value> JSONDeserializer::deserializeAsDictionary(std::string_view data, Error* error) const
{
    return run(bytesOf(data), error, true);
}

std::optional<Value> JSONDeserializer::deserialize(std::span<const uint8_t> data, Error* error) const
{
    return run(data, error, false);
}

std::optional<Value> JSONDeserializer::deserialize(std::string_view data, Error* error) const
{
    return run(bytesOf(data), error, false);
}

std::optional<Value> JSONDeserializer::deserializeValue(const Value* data, Error* error, bool dictionaryOnly)
{
    return run(data->asBytes(), error, dictionaryOnly);
}
