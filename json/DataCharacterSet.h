#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// A set of byte values. The scanners test membership one byte at a time, so a
// byte of 0x80 or above stands for the character with that code.
class DataCharacterSet {
public:
    DataCharacterSet() = default;
    static DataCharacterSet withCharacters(std::string_view characters);

    bool contains(uint8_t byte) const { return (bits_[byte >> 6] >> (byte & 63)) & 1; }
    void add(uint8_t byte) { bits_[byte >> 6] |= uint64_t(1) << (byte & 63); }
    DataCharacterSet inverted() const;

    bool operator==(const DataCharacterSet&) const = default;

private:
    std::array<uint64_t, 4> bits_ {};
};
