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

    std::string written = record->cardForWriting().serialize();
    auto again = platform::VCard::parse(written);
    if (!again || again->serialize() != written) {
        std::fprintf(stderr, "a written card does not read back to the same text:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
