/*
 * Reads an organization's card from a click-response dictionary or from an existing address-book
 * card, and writes it to the address book in place of any earlier card for that organization. A
 * save opens the book, removes matching cards, builds a person record of organization kind from
 * the label-to-value dictionaries, and saves once. When an image address is set, adding also
 * starts a fetch; a picture that passes the checks is stored and addToAddressBook runs again,
 * which rewrites the card with it. While that fetch runs the object holds itself in
 * selfWhileDownloading_, because the callbacks hold only weak pointers.
 */
#include "ads/landing/AdwickContact.h"

#include "ads/core/AdwickURLDownload.h"
#include "platform/contacts/AddressBook.h"
#include "platform/core/ASCII.h"
#include "platform/core/Log.h"
#include "platform/core/URL.h"

using platform::AddressBook;
using platform::AddressBookRecord;
using platform::Log;
using platform::MultiValue;
using platform::Value;
using Property = AddressBookRecord::MultiValueProperty;

namespace {

// A missing key and a value that is not a string both give nullopt, so a number where text belongs
// reads as absent.
std::optional<std::string> stringMember(const Value& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    return value && value->isString() ? std::optional(value->string()) : std::nullopt;
}

std::optional<Value> dictionaryMember(const Value& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    return value && value->isDictionary() ? std::optional(*value) : std::nullopt;
}

// A name from the network may hold characters a card cannot keep; compare it
// as the card keeps it, or a card once saved is never found (nor replaced)
// again.
bool isOrganizationCard(const AddressBookRecord& record, std::string_view organization)
{
    return record.recordType() == AddressBookRecord::RecordType::Person && record.kind() == AddressBookRecord::Kind::Organization
        && record.organization() == AddressBookRecord::organizationAsStored(organization);
}

// When the book cannot be opened this returns nullptr, and every caller checks for that before
// use.
std::shared_ptr<AddressBook> openAddressBook()
{
    auto book = AddressBook::create();
    return book ? *book : nullptr;
}

}  // namespace

std::shared_ptr<AdwickContact> AdwickContact::create(const Value& dictionary)
{
    // A value that is not a dictionary gives a contact with every member absent, which
    // addToAddressBook then leaves alone because it has no organization.
    std::shared_ptr<AdwickContact> contact(new AdwickContact);
    if (!dictionary.isDictionary())
        return contact;
    contact->organization_ = stringMember(dictionary, "organization");
    contact->phoneNumbers_ = dictionaryMember(dictionary, "phonenums");
    contact->emailAddresses_ = dictionaryMember(dictionary, "emails");
    contact->addresses_ = dictionaryMember(dictionary, "addresses");
    contact->links_ = dictionaryMember(dictionary, "links");
    contact->note_ = stringMember(dictionary, "note");
    contact->imageLocation_ = stringMember(dictionary, "image");
    return contact;
}

std::shared_ptr<AdwickContact> AdwickContact::createWithAddressBookEntryForOrganization(std::string_view organization)
{
    auto book = openAddressBook();
    if (!book)
        return nullptr;
    // Only the first matching card is read. organization_ keeps the text as passed in, not as the
    // card stores it.
    for (const auto& record : book->allPeople()) {
        if (!isOrganizationCard(*record, organization))
            continue;
        std::shared_ptr<AdwickContact> contact(new AdwickContact);
        contact->organization_ = std::string(organization);
        // Each multi-value property becomes a dictionary of label to value; a property with no
        // entries reads as absent, not as an empty dictionary.
        auto read = [&](Property property) -> std::optional<Value> {
            auto multiValue = record->value(property);
            if (!multiValue.count())
                return std::nullopt;
            std::vector<std::pair<std::string, Value>> entries;
            for (const auto& entry : multiValue.entries())
                entries.emplace_back(entry.label, entry.value);
            return Value::dictionary(std::move(entries));
        };
        contact->phoneNumbers_ = read(Property::Phone);
        contact->emailAddresses_ = read(Property::Email);
        contact->addresses_ = read(Property::Address);
        contact->links_ = read(Property::URL);
        // Neither an image nor an image location is read from the card.
        contact->note_ = record->note();
        return contact;
    }
    return nullptr;
}

void AdwickContact::addToAddressBook()
{
    if (!organization_ || organization_->empty())
        return;
    saveToAddressBook();
    // After a picture arrives, contactImageDownloadDidSucceed calls this method again: the second
    // save includes the image, and the fetch call returns at once because image_ is now set.
    if (imageLocation_)
        downloadContactImageAndAddToAddressBook();
}

void AdwickContact::saveToAddressBook()
{
    if (!organization_ || organization_->empty())
        return;
    auto book = openAddressBook();
    if (!book)
        return;
    // The older cards are removed before the new one is added, so after the save the organization
    // has a single card.
    bool removedOlderCards = removeCards(*organization_, *book);

    auto record = AddressBookRecord::createPerson();
    record->setKind(AddressBookRecord::Kind::Organization);
    record->setOrganization(*organization_);
    auto set = [&](const std::optional<Value>& dictionary, Property property) {
        if (!dictionary)
            return;
        // Addresses take dictionary values and every other property takes strings; for example, a
        // string under "addresses" is not added.
        MultiValue multiValue(property == Property::Address ? MultiValue::Type::Dictionary : MultiValue::Type::String);
        for (const auto& entry : dictionary->entries())
            (void)multiValue.addValueAndLabel(entry.value, entry.key.string());  // a value of the wrong type is skipped
        record->setValue(property, multiValue);
    };
    set(phoneNumbers_, Property::Phone);
    set(emailAddresses_, Property::Email);
    set(addresses_, Property::Address);
    set(links_, Property::URL);
    if (note_)
        record->setNote(*note_);
    if (image_)
        (void)record->setImageData(*image_);

    // When the record cannot be added the method returns before book->save(), so the removals
    // above are not saved either.
    if (!book->addRecord(record))
        return;
    // Removing the older cards and adding the new one is one change of the
    // book: a failed save leaves the older cards where they were.
    if (auto saved = book->save())
        Log::write("Added contact " + *organization_ + " to the address book.");
    else if (removedOlderCards)
        Log::write("Error removing old contact " + *organization_ + " from the address book:  " + saved.error().description());
}

// Every matching card is removed, not only the first. The result is the outcome of the last
// removal, and false when nothing matched.
bool AdwickContact::removeCards(std::string_view organization, AddressBook& book)
{
    bool removed = false;
    for (const auto& record : book.allPeople()) {
        if (!isOrganizationCard(*record, organization))
            continue;
        Log::write("Address " + std::string(organization)
                   + " is already in the address book.  Erasing the old entry before adding the new one.");
        removed = book.removeRecord(record);
    }
    return removed;
}

bool AdwickContact::deleteContact(std::string_view organization, AddressBook& book)
{
    // The book is saved only when a card was removed, so with no match it is untouched; a failed
    // save is logged and the result is still true.
    bool removed = removeCards(organization, book);
    if (removed) {
        if (auto saved = book.save(); !saved)
            Log::write("Error removing old contact " + std::string(organization) + " from the address book:  " + saved.error().description());
    }
    return removed;
}

bool AdwickContact::removeFromAddressBook()
{
    auto book = openAddressBook();
    // Short-circuiting runs deleteContact only when both a book and an organization exist;
    // otherwise the result is false.
    return book && organization_ && deleteContact(*organization_, *book);
}

void AdwickContact::downloadContactImageAndAddToAddressBook()
{
    // Returning early when the picture is already held or a fetch is running makes repeated calls
    // from addToAddressBook harmless.
    if (!imageLocation_ || image_ || imageDownload_)
        return;
    auto url = platform::URL::parse(*imageLocation_);
    // The scheme is compared without regard to case, so "HTTPS" passes; any other scheme, or text
    // that does not parse, ends the method without a fetch.
    if (!url || !(platform::ASCII::equalIgnoringCase(url->scheme(), "http") || platform::ASCII::equalIgnoringCase(url->scheme(), "https")))
        return;
    imageDownload_ = AdwickURLDownload::create();
    std::weak_ptr<AdwickContact> weakSelf = shared_from_this();
    imageDownload_->setDelegate(weakSelf);
    imageDownload_->setSuccessSelector([weakSelf](AdwickURLDownload& download) {
        if (auto self = weakSelf.lock())
            self->contactImageDownloadDidSucceed(download);
    });
    imageDownload_->setFailureSelector([weakSelf](AdwickURLDownload& download) {
        if (auto self = weakSelf.lock())
            self->contactImageDownloadDidFail(download);
    });
    // Taken just before the fetch starts, and released by whichever callback runs.
    selfWhileDownloading_ = shared_from_this();
    imageDownload_->loadContentsOfURLAtString(url->absoluteString());
}

void AdwickContact::contactImageDownloadDidSucceed(AdwickURLDownload& download)
{
    // The local keeps the object alive through the second addToAddressBook and frees it when this
    // call returns.
    auto keepUntilReturn = std::move(selfWhileDownloading_);
    const std::string& data = download.data();
    // Anything but a picture of a sensible size leaves the card as it is.
    if (AddressBookRecord::imageMediaType(data) && data.size() <= AddressBookRecord::maximumImageSize) {
        image_ = data;
        addToAddressBook();
    }
    download.cancel();
    imageDownload_.reset();
}

void AdwickContact::contactImageDownloadDidFail(AdwickURLDownload& download)
{
    auto keepUntilReturn = std::move(selfWhileDownloading_);
    // After a failure image_ stays empty and imageDownload_ is cleared, so a later
    // addToAddressBook starts a new fetch.
    download.cancel();
    imageDownload_.reset();
}
