/*
 * Implements the out-of-line half of Value: heap nodes for long strings and bytes, arrays and
 * dictionaries, the builders that fill them, the accessors, deep equality and the readable
 * rendering. Every node is one block with a 16-byte header and its payload. Blocks of up to 256
 * bytes come from, and go back to, a per-thread free list grouped by size class. Copies share a
 * node through its atomic count. The last release tears the tree down with bounded recursion plus
 * a deferred list. makeBlob packs payloads of up to 14 bytes into the Value itself.
 * buildDictionary removes duplicate keys and, above eight entries, builds the open-addressed index
 * that find() probes.
 */
#include "platform/core/Value.h"

#include "platform/core/NumberText.h"
#include "platform/core/QuotedString.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <ostream>

namespace platform {

// One allocation per node: the header, then the payload (characters,
// elements or entries followed by an optional hash index).
struct Value::Node {
    // Starts at 1 for the Value that receives the new node. retainNode adds to it, and releaseNode
    // or releaseChild take from it. Whoever drops it from 1 frees the node.
    std::atomic<uint32_t> refs{1};
    Kind kind;
    uint8_t sizeClass = 0;   // see allocateNode()
    uint16_t reserved = 0;
    uint32_t count = 0;      // bytes for blobs, elements or entries for containers
    uint32_t indexMask = 0;  // dictionaries with many entries: slots - 1; the slots follow the entries

    char* chars() { return reinterpret_cast<char*>(this + 1); }
    Value* values() { return reinterpret_cast<Value*>(this + 1); }
    DictionaryEntry* dictEntries() { return reinterpret_cast<DictionaryEntry*>(this + 1); }
    // Each slot holds an entry's position plus one, and 0 marks an empty slot. A null result means
    // the dictionary has no index, and find() scans its entries in order.
    uint32_t* index() { return indexMask ? reinterpret_cast<uint32_t*>(dictEntries() + count) : nullptr; }
};

namespace {

// A small header keeps small containers small: an array of two numbers is
// 48 bytes.
constexpr size_t kNodeHeaderSize = 16;

// Node::count is 32 bits, so any larger length or count throws here, before anything is allocated.
uint32_t checkedCount(size_t count)
{
    if (count > UINT32_MAX)
        throw std::length_error("value too large");
    return static_cast<uint32_t>(count);
}

}  // namespace

// headerWord() puts the kind in the top byte of the second word, which is exactly kind_, the one
// byte at the end of Value.
static_assert(sizeof(Value::Kind) == 1);

namespace {

// Dictionaries of up to eight entries are searched linearly, both while they are built and in
// find(); larger ones get a hash index.
constexpr size_t kIndexedDictionaryThreshold = 8;

// Small nodes are recycled per thread: a parse and the release of its
// document allocate and free them by the ten thousand, and the general
// allocator spends more on that than the parse itself. Each thread keeps at
// most kNodeCacheBytes; the rest goes back to the allocator.
constexpr size_t kNodeGranule = 16;
// Class c holds blocks of (c + 1) * 16 bytes, so the classes run from 16 to 256 bytes.
constexpr size_t kCachedSizeClasses = 16;  // nodes of up to 256 bytes
// Marks a node that was allocated at its exact size; freeNode hands it straight back to operator
// delete.
constexpr uint8_t kUncachedSizeClass = 0xFF;
#if defined(__SANITIZE_ADDRESS__)
#define TW_VALUE_NODE_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_VALUE_NODE_CACHE 0
#endif
#endif
#ifndef TW_VALUE_NODE_CACHE
#define TW_VALUE_NODE_CACHE 1
#endif
// Under AddressSanitizer every node goes back to the allocator, so that a
// use after release is still caught.
constexpr size_t kNodeCacheBytes = TW_VALUE_NODE_CACHE ? size_t(4) << 20 : 0;

// Overlays the first word of a freed node to link it into its size class's list.
struct FreeNode {
    FreeNode* next;
};

// Plain data, so that the hot path reads it without a thread-local guard;
// a separate reaper empties it when the thread ends.
struct NodeCache {
    FreeNode* heads[kCachedSizeClasses];
    size_t bytes;
    uint8_t state;  // 0: unused on this thread, 1: live, 2: emptied at thread exit
};

// Zero-initialised, so every list starts empty, the byte count at zero and the state at 0.
thread_local NodeCache nodeCache;

struct NodeCacheReaper {
    // Does nothing, but calling it odr-uses the thread_local reaper. That constructs it on this
    // thread, so its destructor runs when the thread exits.
    void arm() {}
    ~NodeCacheReaper()
    {
        // Values released after this bypass the cache.
        nodeCache.state = 2;
        for (FreeNode*& head : nodeCache.heads) {
            while (head) {
                FreeNode* next = head->next;
                ::operator delete(static_cast<void*>(head));
                head = next;
            }
        }
        nodeCache.bytes = 0;
    }
};

thread_local NodeCacheReaper nodeCacheReaper;

// Returns nullptr once the reaper has run. Callers then go straight to operator new and delete, so
// nothing is cached on a list that nobody will empty again.
NodeCache* threadNodeCache()
{
    NodeCache& cache = nodeCache;
    if (cache.state == 1) [[likely]]
        return &cache;
    if (cache.state == 2)
        return nullptr;
    nodeCacheReaper.arm();
    cache.state = 1;
    return &cache;
}

// Keys longer than eight bytes take one step per full word and one more for the zero-padded tail.
// For example, an 11-byte key takes one full-word step and one 3-byte tail step.
uint64_t hashKey(std::string_view key) noexcept
{
    // Eight bytes per step: keys are short, and dictionaries of parsed
    // documents hash every key once while they are built.
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const char* p = key.data();
    size_t length = key.size();
    // Seeding with the length keeps keys apart when they differ only by trailing zero bytes, which
    // the zero padding of the tail would otherwise make equal.
    uint64_t h = length * kMultiplier;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
        p += 8;
        length -= 8;
    }
    if (length) {
        uint64_t word = 0;
        std::memcpy(&word, p, length);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    // Folds the high half into the low one, because callers keep only the low 32 bits and then
    // mask them.
    return h ^ (h >> 32);
}

// A shared null that at() can return by reference when the index is out of range.
const Value& nullValue() noexcept
{
    static const Value null;
    return null;
}

}  // namespace

// The node pointer sits in the first eight bytes of storage_; memcpy reads it without an aliasing
// cast.
Value::Node* Value::node() const noexcept
{
    Node* n;
    std::memcpy(&n, storage_, sizeof n);
    return n;
}


Value::Node* Value::allocateNode(Kind kind, size_t bytes)
{
    static_assert(sizeof(Node) == kNodeHeaderSize);
    // bytes always includes the 16-byte header, so the class is at least 0. For example, 48 bytes
    // gives class 2 (a 48-byte block), 49 gives class 3 (64 bytes), and 257 gives 16, which is
    // past the cache and is allocated exactly.
    size_t sizeClass = (bytes + kNodeGranule - 1) / kNodeGranule - 1;
    void* raw = nullptr;
    if (sizeClass < kCachedSizeClasses) {
        if (NodeCache* cache = threadNodeCache(); cache && cache->heads[sizeClass]) {
            FreeNode* node = cache->heads[sizeClass];
            cache->heads[sizeClass] = node->next;
            // The cache counts the full block size of its class, the same amount freeNode added
            // when it stored the block.
            cache->bytes -= (sizeClass + 1) * kNodeGranule;
            raw = node;
        } else {
            raw = ::operator new((sizeClass + 1) * kNodeGranule);
        }
    } else {
        raw = ::operator new(bytes);
        sizeClass = kUncachedSizeClass;
    }
    // Placement-constructs the header, which sets refs to 1 and count and indexMask to 0. The
    // payload is left for the caller to fill.
    Node* n = new (raw) Node;
    n->kind = kind;
    n->sizeClass = static_cast<uint8_t>(sizeClass);
    return n;
}

void Value::freeNode(Node* n) noexcept
{
    size_t sizeClass = n->sizeClass;
    n->~Node();
    if (sizeClass != kUncachedSizeClass) {
        size_t bytes = (sizeClass + 1) * kNodeGranule;
        NodeCache* cache = threadNodeCache();
        // Once the thread holds kNodeCacheBytes of blocks, further freed nodes go back to the
        // allocator. With a limit of 0 under AddressSanitizer, no block is ever cached.
        if (cache && cache->bytes + bytes <= kNodeCacheBytes) {
            auto node = new (static_cast<void*>(n)) FreeNode{cache->heads[sizeClass]};
            cache->heads[sizeClass] = node;
            cache->bytes += bytes;
            return;
        }
    }
    ::operator delete(static_cast<void*>(n));
}

void Value::retainNode() const noexcept { node()->refs.fetch_add(1, std::memory_order_relaxed); }

void Value::releaseNode() noexcept
{
    Node* n = node();
    // A sole owner needs no atomic update: nobody else can take a reference.
    if (n->refs.load(std::memory_order_acquire) != 1 && n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    destroyNode(n);
}

// Called only after the count has reached zero; the node and every child that this drops to zero
// are freed.
void Value::destroyNode(Node* root) noexcept
{
    // Nodes found dead deeper than the recursion allows wait here, so that a
    // value nested a million deep is freed without exhausting the stack. The
    // list stays empty, and unallocated, for ordinary values.
    std::vector<Node*> deferred;
    destroyNodeTree(root, 0, deferred);
    while (!deferred.empty()) {
        Node* n = deferred.back();
        deferred.pop_back();
        destroyNodeTree(n, 0, deferred);
    }
}

void Value::destroyNodeTree(Node* n, unsigned depth, std::vector<Node*>& deferred) noexcept
{
    // Children are released here rather than through ~Value, so that a
    // large tree is torn down in one tight recursion.
    constexpr unsigned kMaximumDepth = 256;
    // Inline children own nothing. A shared child is only decremented, while a child this makes
    // dead is freed by recursion until depth 256 and is deferred past it.
    auto releaseChild = [&](Value& child) {
        if (!child.isHeap())
            return;
        Node* c = child.node();
        if (c->refs.load(std::memory_order_acquire) != 1 && c->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (depth < kMaximumDepth)
            destroyNodeTree(c, depth + 1, deferred);
        else
            deferred.push_back(c);
    };
    // Strings and bytes have no children, so they go straight to freeNode.
    if (n->kind == Kind::Array) {
        Value* list = n->values();
        for (size_t i = 0; i < n->count; ++i)
            releaseChild(list[i]);
    } else if (n->kind == Kind::Dictionary) {
        DictionaryEntry* list = n->dictEntries();
        for (size_t i = 0; i < n->count; ++i) {
            releaseChild(list[i].key);
            releaseChild(list[i].value);
        }
    }
    freeNode(n);
}

Value Value::makeBlob(Kind kind, const void* data, size_t length)
{
    Value v;
    // Payloads of up to 14 bytes, including the empty one, are stored inline with their length in
    // smallLength_.
    if (length <= kInlineCapacity) {
        // Gather the bytes into two words without reading past the end.
        auto bytes = static_cast<const unsigned char*>(data);
        auto load = [&](size_t offset, size_t count) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + offset, count);
            return word;
        };
        uint64_t low = 0, high = 0;
        if (length >= 8) {
            low = load(0, 8);
            if (length > 8)
                high = load(length - 8, 8) >> (8 * (16 - length));
        } else if (length >= 4) {
            // The two four-byte loads overlap for lengths 5 to 7, and the shared bytes are
            // identical, so OR-ing them is exact. For 6 bytes, bytes 2 to 5 are shifted up by 16
            // bits over bytes 0 to 3.
            low = load(0, 4) | (load(length - 4, 4) << (8 * (length - 4)));
        } else {
            for (size_t i = 0; i < length; ++i)
                low |= uint64_t(bytes[i]) << (8 * i);
        }
        v.setWords(low, high | headerWord(kind, static_cast<uint8_t>(length)));
        return v;
    }
    uint32_t stored = checkedCount(length);
    // One extra byte for a terminating NUL. count keeps the length without it.
    Node* n = allocateNode(kind, sizeof(Node) + length + 1);
    n->count = stored;
    std::memcpy(n->chars(), data, length);
    n->chars()[length] = '\0';
    // smallLength 0xFF on a string or bytes kind is what isHeap() reads as holding a node pointer.
    v.setWords(reinterpret_cast<uintptr_t>(n), headerWord(kind, 0xFF));
    return v;
}

Value::Value(std::string_view s) : Value(makeBlob(Kind::String, s.data(), s.size())) {}

Value Value::bytes(std::span<const uint8_t> data) { return makeBlob(Kind::Bytes, data.data(), data.size()); }
Value Value::bytes(std::string_view data) { return makeBlob(Kind::Bytes, data.data(), data.size()); }

Value Value::arrayByMoving(Value* first, size_t count)
{
    uint32_t stored = checkedCount(count);
    Node* n = allocateNode(Kind::Array, sizeof(Node) + count * sizeof(Value));
    n->count = stored;
    for (size_t i = 0; i < count; ++i)
        new (&n->values()[i]) Value(std::move(first[i]));
    Value v;
    v.setWords(reinterpret_cast<uintptr_t>(n), headerWord(Kind::Array, 0xFF));
    return v;
}

Value Value::array(std::vector<Value> elements) { return arrayByMoving(elements.data(), elements.size()); }

// The initializer list is copied element by element, so the nodes of the given values are shared,
// not moved.
Value Value::array(std::initializer_list<Value> elements) { return array(std::vector<Value>(elements)); }

template<typename KeyAt, typename ValueAt>
Value Value::buildDictionary(size_t count, KeyAt keyAt, ValueAt valueAt)
{
    // One pass: entries go straight into the node, a later duplicate key
    // replaces the value of the earlier one in place, and the hash index is
    // built as we go. Duplicates leave some unused room at the end.
    bool indexed = count > kIndexedDictionaryThreshold;
    size_t indexCapacity = 0;
    if (indexed) {
        // The capacity is a power of two, at least 16 and at least twice the count, so probing
        // always finds an empty slot. For example, 9 entries give 32 slots.
        indexCapacity = 16;
        while (indexCapacity < count * 2)
            indexCapacity <<= 1;
    }
    // Only the overflow check matters here; the stored count is set later from the unique entries,
    // which never exceed count.
    checkedCount(count);
    Node* n = allocateNode(Kind::Dictionary, sizeof(Node) + count * sizeof(DictionaryEntry) + indexCapacity * sizeof(uint32_t));
    DictionaryEntry* list = n->dictEntries();
    // The slots are built after room for every entry and moved down when
    // duplicates leave some of that room empty.
    uint32_t* slots = reinterpret_cast<uint32_t*>(list + count);
    uint32_t mask = indexed ? static_cast<uint32_t>(indexCapacity - 1) : 0;
    if (indexed)
        std::memset(slots, 0, indexCapacity * sizeof(uint32_t));
    size_t unique = 0;
    for (size_t i = 0; i < count; ++i) {
        Value& key = keyAt(i);
        std::string_view name = key.asString();
        DictionaryEntry* earlier = nullptr;
        uint32_t slot = 0;
        if (indexed) {
            slot = static_cast<uint32_t>(hashKey(name)) & mask;
            // Linear probing over slots that hold position plus one: 0 ends the search, and
            // anything else is compared with the key it points to.
            while (uint32_t taken = slots[slot]) {
                if (list[taken - 1].key.asString() == name) {
                    earlier = &list[taken - 1];
                    break;
                }
                slot = (slot + 1) & mask;
            }
        } else {
            for (size_t j = 0; j < unique; ++j) {
                if (list[j].key.asString() == name) {
                    earlier = &list[j];
                    break;
                }
            }
        }
        if (earlier) {
            // The earlier entry keeps its position and its key, and the later key stays unmoved in
            // the caller's source range.
            earlier->value = std::move(valueAt(i));
            continue;
        }
        new (&list[unique]) DictionaryEntry{std::move(key), std::move(valueAt(i))};
        ++unique;
        if (indexed)
            slots[slot] = static_cast<uint32_t>(unique);
    }
    n->count = static_cast<uint32_t>(unique);
    n->indexMask = mask;
    if (indexed && unique < count)
        std::memmove(n->index(), slots, indexCapacity * sizeof(uint32_t));
    Value v;
    v.setWords(reinterpret_cast<uintptr_t>(n), headerWord(Kind::Dictionary, 0xFF));
    return v;
}

Value Value::dictionaryByMoving(DictionaryEntry* first, size_t count)
{
    return buildDictionary(count, [&](size_t i) -> Value& { return first[i].key; },
                           [&](size_t i) -> Value& { return first[i].value; });
}

Value Value::dictionaryByMovingPairs(Value* keysAndValues, size_t pairCount)
{
    return buildDictionary(pairCount, [&](size_t i) -> Value& { return keysAndValues[2 * i]; },
                           [&](size_t i) -> Value& { return keysAndValues[2 * i + 1]; });
}

Value Value::dictionary(std::vector<std::pair<std::string, Value>> entries)
{
    std::vector<DictionaryEntry> list;
    list.reserve(entries.size());
    for (auto& [key, value] : entries)
        list.push_back({Value(key), std::move(value)});
    return dictionaryByMoving(list.data(), list.size());
}

Value Value::dictionary(std::initializer_list<std::pair<std::string_view, Value>> entries)
{
    std::vector<DictionaryEntry> list;
    list.reserve(entries.size());
    for (const auto& [key, value] : entries)
        list.push_back({Value(key), value});
    return dictionaryByMoving(list.data(), list.size());
}

bool Value::asBoolean(bool fallback) const noexcept
{
    // Numbers count as true when nonzero. Strings, bytes, containers and null give the fallback.
    switch (kind_) {
    case Kind::Boolean:
        return storage_[0] != 0;
    case Kind::Integer:
        return asInteger() != 0;
    case Kind::Double:
        return asDouble() != 0.0;
    default:
        return fallback;
    }
}

int64_t Value::asInteger(int64_t fallback) const noexcept
{
    switch (kind_) {
    case Kind::Boolean:
        return storage_[0];
    case Kind::Integer: {
        int64_t v;
        std::memcpy(&v, storage_, sizeof v);
        return v;
    }
    case Kind::Double: {
        double d = asDouble();
        // NaN fails both comparisons, and so does anything outside the range of int64_t, which
        // gives the fallback. Values inside it are truncated toward zero, so -2.9 gives -2.
        if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
            return fallback;
        return static_cast<int64_t>(d);
    }
    default:
        return fallback;
    }
}

double Value::asDouble(double fallback) const noexcept
{
    switch (kind_) {
    case Kind::Boolean:
        return storage_[0];
    case Kind::Integer:
        return static_cast<double>(asInteger());
    case Kind::Double: {
        double d;
        std::memcpy(&d, storage_, sizeof d);
        return d;
    }
    default:
        return fallback;
    }
}

std::string_view Value::asString() const noexcept
{
    if (kind_ != Kind::String)
        return {};
    // Inline strings are read from storage_ itself; 0xFF means storage_ holds a node pointer
    // instead.
    if (smallLength_ != 0xFF)
        return {reinterpret_cast<const char*>(storage_), smallLength_};
    Node* n = node();
    return {n->chars(), n->count};
}

std::span<const uint8_t> Value::asBytes() const noexcept
{
    // Strings also yield their bytes, which operator== relies on when comparing strings.
    if (kind_ != Kind::String && kind_ != Kind::Bytes)
        return {};
    if (smallLength_ != 0xFF)
        return {storage_, smallLength_};
    Node* n = node();
    return {reinterpret_cast<const uint8_t*>(n->chars()), n->count};
}

size_t Value::size() const noexcept
{
    return (kind_ == Kind::Array || kind_ == Kind::Dictionary) ? node()->count : 0;
}

std::span<const Value> Value::elements() const noexcept
{
    if (kind_ != Kind::Array)
        return {};
    Node* n = node();
    return {n->values(), n->count};
}

const Value& Value::at(size_t index) const noexcept
{
    auto list = elements();
    return index < list.size() ? list[index] : nullValue();
}

std::span<const DictionaryEntry> Value::entries() const noexcept
{
    if (kind_ != Kind::Dictionary)
        return {};
    Node* n = node();
    return {n->dictEntries(), n->count};
}

const Value* Value::find(std::string_view key) const noexcept
{
    if (kind_ != Kind::Dictionary)
        return nullptr;
    Node* n = node();
    DictionaryEntry* list = n->dictEntries();
    uint32_t* slots = n->index();
    if (!slots) {
        for (size_t i = 0; i < n->count; ++i) {
            if (list[i].key.asString() == key)
                return &list[i].value;
        }
        return nullptr;
    }
    // Probes the same sequence buildDictionary used to place the key, stopping at the first empty
    // slot.
    uint32_t s = static_cast<uint32_t>(hashKey(key)) & n->indexMask;
    while (uint32_t slot = slots[s]) {
        if (list[slot - 1].key.asString() == key)
            return &list[slot - 1].value;
        s = (s + 1) & n->indexMask;
    }
    return nullptr;
}

std::optional<Value> Value::get(std::string_view key) const
{
    if (const Value* v = find(key))
        return *v;
    return std::nullopt;
}

// Entries are copied, so the receiver is unchanged. For a value that is not a dictionary,
// entries() is empty and the result holds only the given key, or nothing at all.
Value Value::with(std::string_view key, std::optional<Value> value) const
{
    std::vector<DictionaryEntry> list;
    for (const auto& entry : entries()) {
        if (entry.key.asString() == key) {
            if (value)
                list.push_back({entry.key, *value});
            // Resetting marks the key as handled, so it is not appended again after the loop.
            value.reset();
            continue;
        }
        list.push_back(entry);
    }
    if (value)
        list.push_back({Value(key), std::move(*value)});
    // Every key in the list is already unique, so the builder only copies them in and indexes
    // them.
    return dictionaryByMoving(list.data(), list.size());
}

bool Value::operator==(const Value& other) const noexcept
{
    // Mixed numbers compare as doubles, so 1 equals 1.0; two integers compare exactly, even beyond
    // the precision of a double.
    if (isNumber() && other.isNumber()) {
        if (isInteger() && other.isInteger())
            return asInteger() == other.asInteger();
        return asDouble() == other.asDouble();
    }
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return asBoolean() == other.asBoolean();
    case Kind::String:
    case Kind::Bytes: {
        auto a = asBytes(), b = other.asBytes();
        // The empty check keeps memcmp away from the data pointers of empty spans.
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }
    case Kind::Array: {
        auto a = elements(), b = other.elements();
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i]))
                return false;
        }
        return true;
    }
    case Kind::Dictionary: {
        // Keys are unique within a dictionary, so equal sizes plus a matching value for every key
        // means the same mapping in any order.
        if (size() != other.size())
            return false;
        for (const auto& entry : entries()) {
            const Value* match = other.find(entry.key.asString());
            if (!match || !(*match == entry.value))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

std::string_view Value::kindName(Kind kind) noexcept
{
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Integer: return "integer";
    case Kind::Double: return "double";
    case Kind::String: return "string";
    case Kind::Bytes: return "bytes";
    case Kind::Array: return "array";
    case Kind::Dictionary: return "dictionary";
    }
    return "unknown";
}

namespace {

void appendQuoted(std::string& out, std::string_view s)
{
    QuotedString::append(out, s, QuotedString::ControlEscape::Unicode);
}

}  // namespace

void Value::describe(std::string& out, int depth) const
{
    // Deep values are cut short: a description is for reading, and must not
    // exhaust the stack on a value built nested without limit.
    constexpr int kMaximumDepth = 32;
    // Only non-empty containers are cut short; scalars and empty containers are still written in
    // full at any depth.
    if (depth >= kMaximumDepth && size() > 0) {
        out += isArray() ? "[…]" : "{…}";
        return;
    }
    // Children are indented one level (two spaces) deeper than the closing bracket of their
    // container.
    std::string indent(static_cast<size_t>(depth) * 2 + 2, ' ');
    std::string closing(static_cast<size_t>(depth) * 2, ' ');
    switch (kind_) {
    case Kind::Null:
        out += "null";
        break;
    case Kind::Boolean:
        out += asBoolean() ? "true" : "false";
        break;
    case Kind::Integer:
        out += std::to_string(asInteger());
        break;
    case Kind::Double:
        out += NumberText::shortest(asDouble());
        break;
    case Kind::String:
        appendQuoted(out, asString());
        break;
    case Kind::Bytes: {
        out += '<';
        static const char* hex = "0123456789abcdef";
        auto data = asBytes();
        for (size_t i = 0; i < data.size(); ++i) {
            // Bytes are grouped in fours, so five bytes render as <01020304 05>.
            if (i && i % 4 == 0)
                out += ' ';
            out += hex[data[i] >> 4];
            out += hex[data[i] & 15];
        }
        out += '>';
        break;
    }
    case Kind::Array: {
        if (size() == 0) {
            out += "[]";
            break;
        }
        out += "[\n";
        bool first = true;
        for (const auto& element : elements()) {
            if (!first)
                out += ",\n";
            first = false;
            out += indent;
            element.describe(out, depth + 1);
        }
        out += "\n" + closing + "]";
        break;
    }
    case Kind::Dictionary: {
        if (size() == 0) {
            out += "{}";
            break;
        }
        out += "{\n";
        bool first = true;
        for (const auto& entry : entries()) {
            if (!first)
                out += ",\n";
            first = false;
            out += indent;
            appendQuoted(out, entry.key.asString());
            out += ": ";
            entry.value.describe(out, depth + 1);
        }
        out += "\n" + closing + "}";
        break;
    }
    }
}

std::string Value::description() const
{
    std::string out;
    describe(out, 0);
    return out;
}

// GoogleTest looks up a PrintTo overload to show a Value in assertion failures.
void PrintTo(const Value& value, std::ostream* os) { *os << value.description(); }

}  // namespace platform
