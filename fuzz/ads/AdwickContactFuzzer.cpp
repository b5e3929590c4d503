// A click response's contact dictionary, whatever its shape, maps to a
// contact, saves as an address book card and is found again under its
// organization.

#include "ads/landing/AdwickContact.h"
#include "json/JSONDeserializer.h"
#include "platform/contacts/AddressBook.h"
#include "platform/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// The cards go to a folder of this process's own, never the user's book,
// removed again at exit.
struct FuzzFolder {
    FuzzFolder()
        : path((std::filesystem::temp_directory_path() / ("tw-contact-fuzz-" + std::to_string(getpid()))).string())
    {
        std::filesystem::create_directories(path);
        setenv(platform::AddressBook::directoryEnvironmentVariable, path.c_str(), 1);
        platform::Log::setObserver([](std::string_view) {});
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::shared_ptr<platform::AddressBook> fuzzAddressBook()
{
    static const FuzzFolder folder;
    auto book = platform::AddressBook::create(folder.path);
    return book ? *book : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto book = fuzzAddressBook();
    if (!book)
        std::abort();
    auto response = JSONDeserializer::deserializer().deserializeAsDictionary(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!response)
        return 0;
    // Both a bare contact dictionary and a click response that holds one.
    const platform::Value* nested = response->find("contact");
    auto contact = AdwickContact::create(nested ? *nested : *response);
    contact->saveToAddressBook();
    if (contact->organization() && !contact->organization()->empty()) {
        auto again = AdwickContact::createWithAddressBookEntryForOrganization(*contact->organization());
        if (!again) {
            std::fprintf(stderr, "a saved contact is not found again under its organization\n");
            std::abort();
        }
        (void)AdwickContact::deleteContact(*contact->organization(), *book);
    }
    return 0;
}
