#pragma once

#include "platform/contacts/MultiValue.h"
#include "platform/contacts/VCard.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One card of the address book. Reads and writes go straight to the card's
// properties, so whatever this layer does not model (names, birthdays,
// other programs' extensions) stays as it was when the card is written back.
class AddressBookRecord {
public:
    enum class RecordType { Person, Group };
    enum class Kind { Person, Organization };
    enum class MultiValueProperty { Phone, Email, URL, Address };

    // The address dictionary's keys that are fields of a vCard ADR; any other
    // key travels beside the ADR in a property of the same group.
    static constexpr std::string_view addressKeys[7] = {"POBox", "Extended", "Street", "City", "State", "ZIP", "Country"};
    static constexpr std::string_view addressFieldProperty = "X-TW-ADDRESS-FIELD";
    static constexpr std::string_view addressFieldKeyParameter = "X-KEY";
    // The largest picture a card takes.
    static constexpr size_t maximumImageSize = 2 * 1024 * 1024;
    // What else one card takes, so that any card written here stays well
    // inside what the book reads back (AddressBook::maximumCardSize): a longer
    // text is cut at a character boundary, further entries are left out.
    static constexpr size_t maximumTextSize = 4 * 1024;  // a name, value, label, address key or field
    static constexpr size_t maximumNoteSize = 1024 * 1024;
    static constexpr size_t maximumEntries = 20;  // of each: phones, e-mails, web addresses, addresses
    static constexpr size_t maximumExtraAddressFields = 8;  // keys beside the seven ADR components

    // A new, empty person with a fresh UID, not in any address book yet.
    static std::shared_ptr<AddressBookRecord> createPerson();
    static std::shared_ptr<AddressBookRecord> fromCard(VCard card, std::string fileName);
    // A random (version 4) UUID in lower-case text.
    static std::string makeUID();

    RecordType recordType() const;
    Kind kind() const;
    void setKind(Kind);
    const std::string& uid() const { return uid_; }

    std::optional<std::string> organization() const;
    // What organization() gives back after setOrganization(name) and a save:
    // a card keeps line breaks as "\n", drops other control characters, has
    // U+FFFD for what is not UTF-8 and cuts the name at maximumTextSize.
    static std::string organizationAsStored(std::string_view name);
    void setOrganization(std::string_view name);
    std::optional<std::string> note() const;
    void setNote(std::string_view note);

    MultiValue value(MultiValueProperty) const;
    // Replaces every entry of that property; a multi-value of the wrong type is refused.
    bool setValue(MultiValueProperty, const MultiValue&);

    std::optional<std::string> imageData() const;
    // PNG, JPEG or GIF data up to maximumImageSize; anything else is refused.
    bool setImageData(std::string_view bytes);
    static std::optional<std::string_view> imageMediaType(std::string_view bytes);

    // The card as it will be written: FN and UID present, as version 4.0 requires.
    VCard cardForWriting() const;
    const VCard& card() const { return card_; }

    // Bookkeeping of the address book that holds the record.
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

private:
    AddressBookRecord() = default;
    void removeProperties(std::string_view name);
    void removeAddresses();

    VCard card_;
    std::string uid_;
    std::string fileName_;
    bool modified_ = false;
};

}  // namespace platform
