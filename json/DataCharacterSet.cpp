/*
 * Builds byte sets from a string's bytes, read as unsigned, and complements a set by flipping all
 * 256 bits, four 64-bit words at a time.
 */
#include "json/DataCharacterSet.h"

DataCharacterSet DataCharacterSet::withCharacters(std::string_view characters)
{
    DataCharacterSet set;
    for (char c : characters)
        set.add(static_cast<uint8_t>(c));
    return set;
}

DataCharacterSet DataCharacterSet::inverted() const
{
    DataCharacterSet set;
    for (size_t i = 0; i < bits_.size(); ++i)
        set.bits_[i] = ~bits_[i];
    return set;
}
