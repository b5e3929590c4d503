// Whatever the reader accepts, the writer writes as valid UTF-8 JSON that
// reads back as an equal value and writes again as the same text.

#include "json/DataEncoding.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializationException.h"
#include "json/JSONSerializer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Walks arrays and dictionaries depth first and returns at the first double that is infinite or
// NaN.
bool holdsNonFiniteNumber(const platform::Value& value)
{
    if (value.isDouble())
        return !std::isfinite(value.asDouble());
    for (const auto& element : value.elements()) {
        if (holdsNonFiniteNumber(element))
            return true;
    }
    for (const auto& entry : value.entries()) {
        if (holdsNonFiniteNumber(entry.value))
            return true;
    }
    return false;
}

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "round trip failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void checkRoundTrip(const platform::Value& value)
{
    const auto serializer = JSONSerializer::serializer();
    std::string text;
    // Writing may throw; that is accepted only when the value holds a non-finite number, and such
    // a value is not checked further.
    try {
        text = serializer.serializeObject(value);
    } catch (const JSONSerializationException& exception) {
        // Numbers beyond the double range read as infinity and cannot be written.
        if (!holdsNonFiniteNumber(value))
            fail(exception.what(), value.description());
        return;
    }
    if (!DataEncoding::isValidUTF8({reinterpret_cast<const uint8_t*>(text.data()), text.size()}))
        fail("written text is not UTF-8", text);
    auto again = JSONDeserializer::deserializer().deserialize(text);
    if (!again)
        fail("written text does not read back", text);
    // Equal values must also write to byte-identical text, so writing a value that was read back
    // is stable.
    if (!(*again == value))
        fail("read back a different value", text + "\n" + again->description());
    if (serializer.serializeObject(*again) != text)
        fail("second writing differs", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    const auto deserializer = JSONDeserializer::deserializer();
    // The same bytes are tried both as any value and as a dictionary; each reading that succeeds
    // is checked on its own.
    if (auto value = deserializer.deserialize(bytes))
        checkRoundTrip(*value);
    if (auto dictionary = deserializer.deserializeAsDictionary(bytes))
        checkRoundTrip(*dictionary);
    return 0;
}
