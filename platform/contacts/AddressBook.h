#pragma once

#include "platform/contacts/AddressBookRecord.h"
#include "platform/core/ErrorOr.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The phone's address book: a folder of vCard files, one card per file named
// "<UID>.vcf" (the "vdir" layout that command-line contact tools and CardDAV
// synchronisers read). Changes (add, remove, edits of records) stay in
// memory until save(), which applies all of them or none: see
// docs/contacts.md for the order of writes that makes a crash at any moment
// leave the old book or the new one.
class AddressBook {
public:
    static constexpr std::string_view errorDomain = "AddressBookErrorDomain";
    // Replaces the whole folder (tests, sandboxed runs).
    static constexpr const char* directoryEnvironmentVariable = "TW_CONTACTS_DIR";
    static constexpr std::string_view platformName = "tarnwick-phone";
    static constexpr size_t maximumCardSize = 16 * 1024 * 1024;

    // $TW_CONTACTS_DIR, else $XDG_DATA_HOME/tarnwick-phone/contacts (XDG_DATA_HOME
    // defaulting to ~/.local/share).
    static std::string defaultDirectory();

    // Creates the folder if needed, finishes or undoes a save that a crash
    // interrupted, and reads every card. A card that cannot be read is logged
    // and left alone: never listed, rewritten or removed.
    static ErrorOr<std::shared_ptr<AddressBook>> create(std::string directory = defaultDirectory());

    const std::string& directory() const { return directory_; }
    // Every person and organization, saved or not yet saved.
    std::vector<std::shared_ptr<AddressBookRecord>> allPeople() const;
    // False when the record is already in the book.
    bool addRecord(const std::shared_ptr<AddressBookRecord>&);
    // False when the record is not in the book.
    bool removeRecord(const std::shared_ptr<AddressBookRecord>&);
    bool hasUnsavedChanges() const;
    ErrorOrVoid save();

    // Tests: called before each step of a save that touches the disk, with
    // the step's number from 1, so a test can stop the process at any step.
    void setSaveStepObserverForTesting(std::function<void(int step)> observer) { stepObserver_ = std::move(observer); }

    static constexpr std::string_view journalName = ".tw-save-journal";
    static constexpr std::string_view pendingPrefix = ".tw-pending-";

private:
    explicit AddressBook(std::string directory) : directory_(std::move(directory)) {}
    ErrorOrVoid recover();
    void load();
    std::string fileNameFor(const AddressBookRecord&, const std::set<std::string>& taken) const;
    void step();
    bool needsWriting(const AddressBookRecord&) const;

    std::string directory_;
    std::vector<std::shared_ptr<AddressBookRecord>> records_;  // the book as it will be saved
    std::set<std::string> savedFiles_;                          // our readable cards on disk
    std::set<std::string> unreadableFiles_;
    std::vector<std::shared_ptr<AddressBookRecord>> removed_;   // saved records to delete
    std::set<const AddressBookRecord*> loaded_;                 // records whose card is on disk
    std::function<void(int)> stepObserver_;
    int stepNumber_ = 0;
    bool stale_ = false;
};

}  // namespace platform
