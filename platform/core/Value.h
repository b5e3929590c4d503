#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct DictionaryEntry;

// The one immutable value type of decoded JSON, markup, strings tables and
// defaults. Sixteen bytes: scalars and strings of up to 14 bytes live inline,
// everything else in a shared, reference-counted node, so copies are cheap
// and safe to hand between threads.
class Value {
public:
    // Array and Dictionary come last: isHeap() relies on the order.
    enum class Kind : uint8_t { Null, Boolean, Integer, Double, String, Bytes, Array, Dictionary };

    Value() noexcept { clearStorage(); }
    Value(std::nullptr_t) noexcept : Value() {}
    Value(bool b) noexcept { setWords(b ? 1 : 0, headerWord(Kind::Boolean, 0xFF)); }
    Value(int i) noexcept : Value(static_cast<long>(i)) {}
    Value(unsigned i) noexcept : Value(static_cast<long>(i)) {}
    Value(long i) noexcept { setWords(static_cast<uint64_t>(i), headerWord(Kind::Integer, 0xFF)); }
    Value(long long i) noexcept : Value(static_cast<long>(i)) {}
    Value(double d) noexcept
    {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        setWords(bits, headerWord(Kind::Double, 0xFF));
    }
    Value(std::string_view s);
    Value(const char* s) : Value(std::string_view(s)) {}
    Value(const std::string& s) : Value(std::string_view(s)) {}

    static Value bytes(std::span<const uint8_t> data);
    static Value bytes(std::string_view data);
    static Value array(std::vector<Value> elements);
    static Value array(std::initializer_list<Value> elements);
    // Builds a dictionary in insertion order; a later duplicate key replaces
    // the earlier value in place.
    static Value dictionary(std::vector<std::pair<std::string, Value>> entries);
    static Value dictionary(std::initializer_list<std::pair<std::string_view, Value>> entries);
    // Fast paths for parsers: the elements are moved out of the given range.
    static Value arrayByMoving(Value* first, size_t count);
    static Value dictionaryByMoving(DictionaryEntry* first, size_t count);
    // The same over alternating keys and values, as a parser's stack holds them.
    static Value dictionaryByMovingPairs(Value* keysAndValues, size_t pairCount);

    // Copies, moves and destruction are inline: parsers and containers do
    // them for every element, and only shared nodes need more than a copy.
    Value(const Value& other) noexcept
    {
        std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
        retain();
    }
    Value(Value&& other) noexcept
    {
        std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
        other.clearStorage();
    }
    Value& operator=(const Value& other) noexcept
    {
        if (this != &other) {
            other.retain();
            release();
            std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
            other.clearStorage();
        }
        return *this;
    }
    ~Value() { release(); }

    Kind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == Kind::Null; }
    bool isBoolean() const noexcept { return kind_ == Kind::Boolean; }
    bool isInteger() const noexcept { return kind_ == Kind::Integer; }
    bool isDouble() const noexcept { return kind_ == Kind::Double; }
    bool isNumber() const noexcept { return kind_ == Kind::Integer || kind_ == Kind::Double; }
    bool isString() const noexcept { return kind_ == Kind::String; }
    bool isBytes() const noexcept { return kind_ == Kind::Bytes; }
    bool isArray() const noexcept { return kind_ == Kind::Array; }
    bool isDictionary() const noexcept { return kind_ == Kind::Dictionary; }

    // Accessors never throw: a value of another kind gives the fallback.
    bool asBoolean(bool fallback = false) const noexcept;
    int64_t asInteger(int64_t fallback = 0) const noexcept;  // numbers and booleans
    double asDouble(double fallback = 0.0) const noexcept;   // numbers and booleans
    std::string_view asString() const noexcept;               // empty unless a string
    std::string string() const { return std::string(asString()); }
    std::span<const uint8_t> asBytes() const noexcept;        // string or bytes contents

    // Arrays and dictionaries; size() is 0 for every other kind.
    size_t size() const noexcept;
    std::span<const Value> elements() const noexcept;
    const Value& at(size_t index) const noexcept;  // null when out of range
    std::span<const DictionaryEntry> entries() const noexcept;
    const Value* find(std::string_view key) const noexcept;
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    std::optional<Value> get(std::string_view key) const;
    // A new dictionary with the key set; storing no value removes the key.
    Value with(std::string_view key, std::optional<Value> value) const;

    // The very same value: the same shared node, or the same inline contents
    // (an inline value has no identity apart from its contents).
    bool isIdenticalTo(const Value& other) const noexcept { return std::memcmp(this, &other, sizeof(Value)) == 0; }

    // Deep equality; integers and doubles compare by numeric value, and
    // dictionaries regardless of order.
    bool operator==(const Value& other) const noexcept;

    // A readable, JSON-like rendering for logs and test failures.
    std::string description() const;

    static std::string_view kindName(Kind kind) noexcept;

private:
    struct Node;
    static constexpr size_t kInlineCapacity = 14;

    void clearStorage() noexcept { setWords(0, headerWord(Kind::Null, 0xFF)); }
    // The last eight bytes: the tail of storage_, smallLength_ and kind_.
    static constexpr uint64_t headerWord(Kind kind, uint8_t smallLength) noexcept
    {
        return (uint64_t(smallLength) << 48) | (uint64_t(kind) << 56);
    }
    // One 16-byte store: a value read back whole right after it is built
    // (moved into a container, returned) then comes straight from the store
    // buffer instead of stalling on several partial writes.
    void setWords(uint64_t low, uint64_t high) noexcept
    {
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(this), _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
#else
        const uint64_t words[2] = {low, high};
        std::memcpy(static_cast<void*>(this), words, sizeof words);
#endif
    }
    Node* node() const noexcept;
    bool isHeap() const noexcept
    {
        return kind_ >= Kind::Array || (smallLength_ == 0xFF && (kind_ == Kind::String || kind_ == Kind::Bytes));
    }
    void retain() const noexcept
    {
        if (isHeap())
            retainNode();
    }
    void release() noexcept
    {
        if (isHeap())
            releaseNode();
    }
    void retainNode() const noexcept;
    void releaseNode() noexcept;
    static Node* allocateNode(Kind kind, size_t bytes);
    static void freeNode(Node* node) noexcept;
    static void destroyNode(Node* node) noexcept;
    static void destroyNodeTree(Node* node, unsigned depth, std::vector<Node*>& deferred) noexcept;
    template<typename KeyAt, typename ValueAt>
    static Value buildDictionary(size_t count, KeyAt keyAt, ValueAt valueAt);
    static Value makeBlob(Kind kind, const void* data, size_t length);
    void describe(std::string& out, int depth) const;

    alignas(8) unsigned char storage_[kInlineCapacity];
    uint8_t smallLength_ = 0xFF;  // 0xFF: payload is in storage_ as a scalar or a node pointer
    Kind kind_ = Kind::Null;

    friend struct DictionaryEntry;
};

struct DictionaryEntry {
    Value key;
    Value value;
};

static_assert(sizeof(Value) == 16);
static_assert(std::endian::native == std::endian::little, "headerWord() assumes the byte order");

void PrintTo(const Value& value, std::ostream* os);

}  // namespace platform
