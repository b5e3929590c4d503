#pragma once

#include "platform/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AdwickURLDownload;
namespace platform {
class AddressBook;
}

// An organization's card from a click response, and how it goes into the
// phone's address book (platform::AddressBook at its default folder).
//
// The contact dictionary's keys: "organization", "note" and "image" are
// strings; "phonenums", "emails" and "links" map labels to strings;
// "addresses" maps labels to address dictionaries of strings. A member of
// another JSON type is treated as absent, at whatever depth it appears.
class AdwickContact : public std::enable_shared_from_this<AdwickContact> {
public:
    // initWithDictionary:
    static std::shared_ptr<AdwickContact> create(const platform::Value& dictionary);
    // initWithAddressBookEntryForOrganization: nullptr when no card matches.
    static std::shared_ptr<AdwickContact> createWithAddressBookEntryForOrganization(std::string_view organization);

    const std::optional<std::string>& organization() const { return organization_; }
    void setOrganization(std::optional<std::string> value) { organization_ = std::move(value); }
    // Dictionaries of label to value; the addresses' values are dictionaries.
    const std::optional<platform::Value>& phoneNumbers() const { return phoneNumbers_; }
    void setPhoneNumbers(std::optional<platform::Value> value) { phoneNumbers_ = std::move(value); }
    const std::optional<platform::Value>& emailAddresses() const { return emailAddresses_; }
    void setEmailAddresses(std::optional<platform::Value> value) { emailAddresses_ = std::move(value); }
    const std::optional<platform::Value>& addresses() const { return addresses_; }
    void setAddresses(std::optional<platform::Value> value) { addresses_ = std::move(value); }
    const std::optional<platform::Value>& links() const { return links_; }
    void setLinks(std::optional<platform::Value> value) { links_ = std::move(value); }
    const std::optional<std::string>& note() const { return note_; }
    void setNote(std::optional<std::string> value) { note_ = std::move(value); }
    const std::optional<std::string>& imageLocation() const { return imageLocation_; }
    void setImageLocation(std::optional<std::string> value) { imageLocation_ = std::move(value); }
    // The downloaded picture's bytes.
    const std::optional<std::string>& image() const { return image_; }
    void setImage(std::optional<std::string> value) { image_ = std::move(value); }

    void addToAddressBook();
    // Older cards of the organization are removed and the new one added in
    // one save of the book: a failure keeps the old cards.
    void saveToAddressBook();
    // Only http and https addresses are fetched, and only a PNG, JPEG or GIF
    // picture is kept.
    void downloadContactImageAndAddToAddressBook();
    void contactImageDownloadDidSucceed(AdwickURLDownload&);
    void contactImageDownloadDidFail(AdwickURLDownload&);

    // Removes every card of the organization and saves the book; true when
    // there was one.
    static bool deleteContact(std::string_view organization, platform::AddressBook&);
    bool removeFromAddressBook();

private:
    AdwickContact() = default;
    static bool removeCards(std::string_view organization, platform::AddressBook&);

    std::optional<std::string> organization_;
    std::optional<platform::Value> phoneNumbers_;
    std::optional<platform::Value> emailAddresses_;
    std::optional<platform::Value> addresses_;
    std::optional<platform::Value> links_;
    std::optional<std::string> note_;
    std::optional<std::string> imageLocation_;
    std::optional<std::string> image_;

    std::shared_ptr<AdwickURLDownload> imageDownload_;
    std::shared_ptr<AdwickContact> selfWhileDownloading_;
};
