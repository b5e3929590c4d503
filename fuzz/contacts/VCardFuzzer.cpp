// Cards come from other programs sharing the address book folder: reading
// and every accessor must never crash, and a card once written must read back
// and write again to the same text.

#include "platform/contacts/AddressBookRecord.h"
#include "platform/contacts/VCard.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto card = platform::VCard::parse(text);
    if (!card)
        return 0;
    auto record = platform::AddressBookRecord::fromCard(*card, "fuzz.vcf");
    (void)record->recordType();
    (void)record->kind();
    (void)record->organization();
    (void)record->note();
    (void)record->imageData();
    using Property = platform::AddressBookRecord::MultiValueProperty;
    for (auto property : {Property::Phone, Property::Email, Property::URL, Property::Address})
        (void)record->value(property);

    auto serialized = record->cardForWriting().serialize();
    if (!serialized) {
        std::fprintf(stderr, "a card that was read cannot be written: %s\n", serialized.error().description().c_str());
        std::abort();
    }
    const std::string& written = *serialized;
    auto again = platform::VCard::parse(written);
    auto rewritten = again ? again->serialize() : platform::ErrorOr<std::string>(again.error());
    if (!rewritten || *rewritten != written) {
        std::fprintf(stderr, "a written card does not read back to the same text:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
