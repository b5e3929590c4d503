/*
 * Turns an inspector event into a dictionary and then into one line of JSON, and makes text from
 * outside fit for the stream first. safeText and safeValue bound each string at maximumTextSize
 * and repair malformed UTF-8 before a value becomes a field, so that jsonLine is expected to
 * serialize. dictionary puts the three fixed keys in front of the kind's own fields, and jsonLine
 * falls back to a reduced line when the serializer still refuses.
 */
#include "ads/core/AdwickInspectorEvent.h"

#include "json/DataEncoding.h"
#include "json/JSONSerializationException.h"
#include "json/JSONSerializer.h"
#include "platform/core/UTF8.h"

#include <cmath>
#include <span>

using namespace platform;

std::string_view AdwickInspectorEvent::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Request: return "request";
    case Kind::Response: return "response";
    case Kind::Download: return "download";
    case Kind::State: return "state";
    case Kind::Drawn: return "drawn";
    case Kind::Pixel: return "pixel";
    case Kind::Click: return "click";
    case Kind::ClickResponse: return "clickResponse";
    case Kind::Landing: return "landing";
    case Kind::Failure: return "failure";
    }
    // Reached only for a Kind value outside the enumerators, for example an integer cast to Kind.
    return "unknown";
}

std::string AdwickInspectorEvent::safeText(std::string_view text, size_t limit)
{
    // substr copes with a limit past the end, so short text is kept whole; a cut can split a
    // multibyte sequence, which the validity check below then catches.
    text = text.substr(0, limit);
    if (UTF8::isValid(text))
        return std::string(text);
    // Only the cut text is rewritten, so the result stays near `limit` bytes plus whatever the
    // replacements add.
    return DataEncoding::replacingInvalidSequences(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Value AdwickInspectorEvent::safeValue(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::String:
        // A string already short enough and valid is returned unchanged; otherwise, for example
        // with 70,000 bytes, it is cut to 65,536 and repaired.
        if (value.asString().size() <= maximumTextSize && UTF8::isValid(value.asString()))
            return value;
        return Value(safeText(value.asString()));
    case Value::Kind::Bytes: {
        auto bytes = value.asBytes();
        // Raw bytes are read as if they were UTF-8 text, so any invalid sequence in them is
        // replaced rather than refused.
        return Value(safeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), maximumTextSize));
    }
    case Value::Kind::Double:
        // NaN and the infinities have no JSON form, so they become a null value.
        return std::isfinite(value.asDouble()) ? value : Value();
    case Value::Kind::Array: {
        std::vector<Value> elements;
        elements.reserve(value.size());
        for (const auto& element : value.elements())
            elements.push_back(safeValue(element));
        return Value::array(std::move(elements));
    }
    case Value::Kind::Dictionary: {
        std::vector<std::pair<std::string, Value>> entries;
        entries.reserve(value.size());
        for (const auto& entry : value.entries())
            entries.emplace_back(safeText(entry.key.asString()), safeValue(entry.value));
        return Value::dictionary(std::move(entries));
    }
    default:
        return value;
    }
}

Value AdwickInspectorEvent::dictionary() const
{
    std::vector<std::pair<std::string, Value>> entries;
    entries.reserve(3 + fields_.size());
    entries.emplace_back("event", Value(kindName(kind_)));
    // The ad number is cast to long for Value, and the fields follow the fixed keys in their own
    // order.
    entries.emplace_back("ad", Value(static_cast<long>(ad_)));
    entries.emplace_back("time", Value(time_));
    for (const auto& entry : fields_.entries())
        entries.emplace_back(entry.key.string(), entry.value);
    return Value::dictionary(std::move(entries));
}

std::string AdwickInspectorEvent::jsonLine() const
{
    try {
        return JSONSerializer::serializer().serializeDictionary(dictionary());
    } catch (const JSONSerializationException&) {
        // Fields are made safe when recorded; should one still be refused,
        // the line keeps the event and says so.
        Value fallback = Value::dictionary({{"event", Value(kindName(kind_))}, {"ad", Value(static_cast<long>(ad_))},
                                            {"time", Value(time_)}, {"unwritable", Value(true)}});
        // The fallback carries only event, ad and time plus "unwritable": true, so the event still
        // shows in the stream even when its fields cannot be written.
        return JSONSerializer::serializer().serializeDictionary(fallback);
    }
}
