#pragma once

#include "json/DataScanner.h"
#include "platform/core/Error.h"
#include "platform/core/Value.h"

#include <optional>
#include <string>
#include <vector>

// Reads JSON text into values: objects become dictionaries, arrays arrays,
// strings strings, every number a double, true/false booleans and null the
// null value. The reader is lenient where servers are sloppy (trailing
// commas, raw control characters, a missing value before ',' or '}' in an
// object) and strict where a guess could corrupt data.
//
// Each scan consumes a whole value and returns true, or restores the position
// it started from, reports an error in errorDomain and returns false. A
// container that fails because something inside it failed reports its own
// code, so the error names the outermost failing container; only a nesting
// failure is passed up unchanged, since it is the reason.
class JSONScanner : public DataScanner {
public:
    static constexpr const char* errorDomain = "JSONScannerErrorDomain";
    // Deeper documents fail rather than exhaust the stack.
    static constexpr int maximumNestingDepth = 512;

    enum ErrorCode {
        DictionaryStartMissing = -1,
        DictionaryKeyInvalid = -2,
        DictionaryColonMissing = -3,
        DictionaryValueInvalid = -4,
        DictionaryCommaMissing = -5,
        DictionaryEndMissing = -6,
        ArrayStartMissing = -7,
        ArrayValueInvalid = -8,
        ArrayCommaMissing = -9,
        ArrayEndMissing = -10,
        StringStartMissing = -11,
        StringUnicodeInvalid = -12,
        StringEscapeUnknown = -13,
        NumberMissing = -14,
        NestingTooDeep = -15,
        StringUnterminated = -16,
        StringNotUTF8 = -17,
    };

    JSONScanner();
    explicit JSONScanner(const platform::Value& data);
    explicit JSONScanner(std::span<const uint8_t> data);
    ~JSONScanner() override;

    // Text in UTF-16 or UTF-32 (either byte order, told apart by its zero
    // bytes) is converted to UTF-8 first; text that does not decode scans as
    // an empty buffer.
    using DataScanner::setData;

    // Any value. A position holding no recognisable value (a stray byte, a
    // misspelt literal) is not a failure: out is set to std::nullopt and
    // nothing is consumed.
    bool scanJSONObject(std::optional<platform::Value>* out, platform::Error* error = nullptr);
    bool scanJSONDictionary(platform::Value* out, platform::Error* error = nullptr);
    bool scanJSONArray(platform::Value* out, platform::Error* error = nullptr);
    bool scanJSONStringConstant(platform::Value* out, platform::Error* error = nullptr);
    bool scanJSONNumberConstant(platform::Value* out, platform::Error* error = nullptr);
    bool scanNotQuoteCharactersIntoString(std::string* out);

protected:
    void loadBuffer(std::span<const uint8_t> data) override;

private:
    enum class Failure : uint8_t {
        None,
        DictionaryStart, DictionaryKey, DictionaryColon, DictionaryValue, DictionaryComma, DictionaryEnd,
        ArrayStart, ArrayValue, ArrayComma, ArrayEnd,
        StringStart, StringUnicode, StringEscape, Number,
        DictionaryTooDeep, ArrayTooDeep, StringUnterminated, StringNotUTF8,
    };
    static platform::Error errorFor(Failure failure);
    bool report(bool succeeded, platform::Error* error);

    // The scans proper: each pushes exactly one value onto values_ when it
    // succeeds (pushValue none for an absent value).
    bool pushValue(bool& present);
    bool pushElement(bool& present);
    bool pushNumberOutOfLine();
    bool pushDictionary();
    bool pushArray();
    bool pushString();
    bool pushNumber();
    bool pushPlainNumber();
    static platform::Value absentMarker();
    void removeAbsentPairs(size_t base);
    template<typename Scan>
    bool runScan(Scan scan);
    platform::Value takeResult();
    bool finishScan(bool succeeded, platform::Value* out, platform::Error* error);
    bool openContainer(uint8_t opening, Failure missing, Failure tooDeep);
    bool failContainer(const uint8_t* start, Failure failure);

    std::vector<uint8_t> converted_;
    // A reused stack: a container's elements (a dictionary's keys and values
    // in turn) sit on top while it is scanned and are moved into the
    // finished value in one step.
    std::vector<platform::Value> values_;
    std::string scratch_;
    int depth_ = 0;
    Failure failure_ = Failure::None;
};
