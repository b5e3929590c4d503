#pragma once

#include "json/DataCharacterSet.h"
#include "platform/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A forward-only cursor over an immutable byte buffer. Every scan either
// consumes what it matched and returns true, or returns false and leaves the
// position where it was. Text is handed out as UTF-8 copies of the bytes; a
// run that is not valid UTF-8 has no string form, so asking for it fails.
class DataScanner {
public:
    DataScanner();
    // Retains a bytes or string value.
    explicit DataScanner(const platform::Value& data);
    // Borrows the bytes: the caller keeps them alive while the scanner lives.
    explicit DataScanner(std::span<const uint8_t> data);
    virtual ~DataScanner();
    DataScanner(const DataScanner&) = delete;
    DataScanner& operator=(const DataScanner&) = delete;

    // The bytes being scanned (after any conversion a subclass applies).
    std::span<const uint8_t> data() const { return {start_, length_}; }
    // Assigning a buffer resets the position to 0, unless it is the buffer
    // already held: the very same value, or the same borrowed bytes. A null
    // value clears the scanner.
    void setData(const platform::Value& data);
    void setData(std::span<const uint8_t> data);

    size_t scanLocation() const { return static_cast<size_t>(current_ - start_); }
    // Only for locations obtained from scanLocation().
    void setScanLocation(size_t location) { current_ = start_ + location; }
    bool isAtEnd() const { return scanLocation() >= length_; }

    const DataCharacterSet& doubleCharacters() const { return doubleCharacters_; }
    void setDoubleCharacters(const DataCharacterSet& set)
    {
        doubleCharacters_ = set;
        hasDefaultDoubleCharacters_ = set == defaultDoubleCharacters();
    }
    static DataCharacterSet defaultDoubleCharacters() { return DataCharacterSet::withCharacters("0123456789eE-."); }

    // At the end of the buffer there is no byte: these give 0 and do not move.
    char16_t currentCharacter() const { return current_ < end_ ? *current_ : 0; }
    bool scanCharacter(char16_t character);
    char16_t scanCharacter();

    bool scanUTF8String(const char* literal, std::string* out = nullptr);
    bool scanString(std::string_view string, std::string* out = nullptr);

    bool scanCharactersFromSet(const DataCharacterSet& set, std::string* out = nullptr);
    bool scanUpToCharactersFromSet(const DataCharacterSet& set, std::string* out = nullptr);
    // Stops before the first match of the delimiter or a zero byte.
    bool scanUpToString(std::string_view delimiter, std::string* out = nullptr);
    // A run of doubleCharacters(); the value is its longest leading part that
    // reads as a decimal number, or 0, and the whole run is consumed.
    bool scanNumber(double* out = nullptr);
    void skipWhitespace();
    // The rest of the buffer; malformed UTF-8 becomes U+FFFD.
    std::string remainingString() const;

    // The leading-part conversion of scanNumber(), shared with the JSON scanner.
    static double doubleFromLeadingPart(const uint8_t* first, const uint8_t* last);
    static bool isWhitespace(uint8_t byte) { return byte <= ' ' && ((1ull << byte) & kWhitespaceMask); }

protected:
    // Takes a new buffer; a subclass may convert it first.
    virtual void loadBuffer(std::span<const uint8_t> data);
    // Points the cursor at bytes that stay alive as long as the scanner holds
    // them; source is what the caller passed, for the identity check.
    void assignBuffer(std::span<const uint8_t> source, std::span<const uint8_t> bytes);
    bool holds(std::span<const uint8_t> source) const
    {
        return source.data() == source_.data() && source.size() == source_.size();
    }
    void skipWhitespaceInline()
    {
        // Most gaps are empty or a single space; indentation takes the bulk path.
        const uint8_t* p = current_;
        if (p < end_ && isWhitespace(*p)) {
            ++p;
            if (p < end_ && isWhitespace(*p))
                p = skipWhitespaceRun(p + 1, end_);
            current_ = p;
        }
    }
    static const uint8_t* skipWhitespaceRun(const uint8_t* p, const uint8_t* end);

    // Lets a subclass take a fast path that assumes the usual number characters.
    bool hasDefaultDoubleCharacters() const { return hasDefaultDoubleCharacters_; }

    const uint8_t* start_ = nullptr;
    const uint8_t* end_ = nullptr;
    const uint8_t* current_ = nullptr;
    size_t length_ = 0;

private:
    static constexpr uint64_t kWhitespaceMask =
        (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\v') | (1ull << '\f') | (1ull << '\r');

    bool storeRun(const uint8_t* last, std::string* out);

    platform::Value retained_;
    std::span<const uint8_t> source_;
    DataCharacterSet doubleCharacters_;
    bool hasDefaultDoubleCharacters_ = true;
};
