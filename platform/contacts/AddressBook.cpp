/*
 * Keeps a folder of vCard files in step with an in-memory list of records and makes each save all
 * or nothing through a journal. save() locks the folder, finishes any interrupted save through
 * recover(), writes each changed card to a pending file and syncs, then writes a journal of
 * renames and removals atomically. Once the journal exists, applyJournal() moves pending files
 * onto card names, unlinks removed cards and deletes the journal, and each of its steps can be
 * repeated. recover() also runs at creation, applying a valid journal, dropping a damaged one and
 * deleting leftover pending files. savedFiles_, loaded_ and removed_ describe the disk and change
 * only after a save has fully applied.
 */
#include "platform/contacts/AddressBook.h"

#include "platform/core/ASCII.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/URL.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Must be the exact first line of a journal, or parseJournal() treats the whole journal as
// damaged.
constexpr std::string_view journalHeader = "tarnwick address book journal 1";

// An unset variable and an empty one both come back as an empty string.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Holds the folder's lock: two processes saving at once would interleave
// their journals.
class FolderLock {
public:
    // Uses flock on a descriptor of the directory itself and retries only when a signal interrupts
    // the wait; callers check fd() for a failed open. Closing the descriptor in the destructor
    // releases the lock.
    explicit FolderLock(const std::string& directory) : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// fsync on the directory makes the creations, renames and unlinks inside it durable; errno is
// saved before close() can change it.
ErrorOrVoid syncFolder(const std::string& directory)
{
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FileManager::posixError(errno, "cannot open " + directory);
    int result = ::fsync(fd);
    int code = errno;
    ::close(fd);
    if (result != 0)
        return FileManager::posixError(code, "cannot sync " + directory);
    return {};
}

// Rejects ".", "..", and any name with a slash or a NUL, so a name can only point at an entry
// directly inside the folder.
bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Needs at least one character before a ".vcf" suffix, in any case, and no leading dot: "A.VCF"
// passes, while ".vcf" and ".x.vcf" fail. Hidden files such as the journal and pending files are
// therefore never cards.
bool isCardFileName(std::string_view name)
{
    if (!isPlainFileName(name) || name.front() == '.' || name.size() <= 4)
        return false;
    return ASCII::lowercased(name.substr(name.size() - 4)) == ".vcf";
}

// The names in the folder; a folder that cannot be listed is an error.
ErrorOr<std::vector<std::string>> listFolder(const std::string& directory)
{
    // errno is cleared first because readdir returns null both at the end and on error, and only
    // errno tells the two apart. The names are sorted so that load and recovery visit files in a
    // fixed order.
    DIR* folder = ::opendir(directory.c_str());
    if (!folder)
        return FileManager::posixError(errno, "cannot list " + directory);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    int code = errno;
    ::closedir(folder);
    if (code)
        return FileManager::posixError(code, "cannot list " + directory);
    std::sort(names.begin(), names.end());
    return names;
}

// Renames run before removals when applied; each rename moves a pending file onto its card name.
struct Journal {
    std::vector<std::pair<std::string, std::string>> renames;  // pending name, card name
    std::vector<std::string> removals;
};

// Percent-escaping keeps a space or a newline inside a file name from splitting a journal line or
// a word.
std::string escapeName(std::string_view name)
{
    return URL::percentEscape(name, URL::allowedInQueryComponent());
}

// One line per entry, each ended by a newline, which parseJournal() requires even on the last
// line.
std::string journalText(const Journal& journal)
{
    std::string text = std::string(journalHeader) + "\n";
    for (const auto& [pending, card] : journal.renames)
        text += "rename " + escapeName(pending) + " " + escapeName(card) + "\n";
    for (const auto& name : journal.removals)
        text += "remove " + escapeName(name) + "\n";
    return text;
}

// Returns nothing for any damage: empty text, a wrong header, an unknown line, an unterminated
// line, a word that does not unescape, a rename whose source lacks the pending prefix, or any
// target that is not a card name. Because names are checked here, a journal can only rename
// pending files onto cards and remove cards inside the folder.
std::optional<Journal> parseJournal(std::string_view text)
{
    Journal journal;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;  // written whole or not at all: a missing line end is damage
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            if (line != journalHeader)
                return std::nullopt;
            first = false;
            continue;
        }
        auto unescapeWord = [&](std::string_view word) { return URL::percentUnescape(word, URL::Decoding::Bytes); };
        if (line.starts_with("rename ")) {
            // 7 is the length of both "rename " and "remove "; the first space splits the pending
            // name from the card name.
            std::string_view words = line.substr(7);
            size_t space = words.find(' ');
            if (space == std::string_view::npos)
                return std::nullopt;
            auto pending = unescapeWord(words.substr(0, space));
            auto card = unescapeWord(words.substr(space + 1));
            if (!pending || !card || !isPlainFileName(*pending) || !pending->starts_with(AddressBook::pendingPrefix) || !isCardFileName(*card))
                return std::nullopt;
            journal.renames.emplace_back(*pending, *card);
        } else if (line.starts_with("remove ")) {
            auto name = unescapeWord(line.substr(7));
            if (!name || !isCardFileName(*name))
                return std::nullopt;
            journal.removals.push_back(*name);
        } else {
            return std::nullopt;
        }
    }
    // Text that never reached a header line counts as damaged.
    if (first)
        return std::nullopt;
    return journal;
}

// Writes a pending card: create, write, sync. The observer runs halfway so
// a test can stop the process with half a file on disk.
ErrorOrVoid writePendingFile(const std::string& path, std::string_view contents, const std::function<void()>& halfway)
{
    // O_EXCL refuses a file that already exists, so a pending name is never written into twice;
    // 0644 is further reduced by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return FileManager::posixError(errno, "cannot write " + path);
    // Example: 10 bytes go out as 5, then the observer, then 5; the observer and the second half
    // run only if the first half succeeded.
    size_t half = contents.size() / 2;
    int code = FileManager::writeAll(fd, contents.substr(0, half));
    if (!code)
        halfway();
    if (!code)
        code = FileManager::writeAll(fd, contents.substr(half));
    if (!code && ::fsync(fd) != 0)
        code = errno;
    // The first error wins: a close() failure is reported only when nothing failed before it.
    if (::close(fd) != 0 && !code)
        code = errno;
    if (code)
        return FileManager::posixError(code, "cannot write " + path);
    return {};
}

// Carries a committed save through: cards into place first, then the
// removals, then the journal goes. Every step may be repeated after a crash.
ErrorOrVoid applyJournal(const std::string& directory, const Journal& journal, const std::function<void()>& step)
{
    for (const auto& [pending, card] : journal.renames) {
        step();
        std::string from = FileManager::appendingPathComponent(directory, pending);
        // A missing source counts as done, because a repeat after a crash finds the file already
        // moved; any other error stops the apply with the journal still in place.
        if (::rename(from.c_str(), FileManager::appendingPathComponent(directory, card).c_str()) != 0 && errno != ENOENT)
            return FileManager::posixError(errno, "cannot save " + card);
    }
    // The renamed cards are made durable before any removal, so no old card is gone from disk
    // while its replacements might still be missing.
    step();
    if (auto synced = syncFolder(directory); !synced)
        return synced;
    for (const auto& name : journal.removals) {
        step();
        // ENOENT again means an earlier run already removed the card.
        if (::unlink(FileManager::appendingPathComponent(directory, name).c_str()) != 0 && errno != ENOENT)
            return FileManager::posixError(errno, "cannot remove " + name);
    }
    step();
    if (auto synced = syncFolder(directory); !synced)
        return synced;
    // The journal goes last: while it exists, the next recover() runs every step again.
    step();
    std::string journalPath = FileManager::appendingPathComponent(directory, AddressBook::journalName);
    if (::unlink(journalPath.c_str()) != 0 && errno != ENOENT)
        return FileManager::posixError(errno, "cannot remove " + journalPath);
    return syncFolder(directory);
}

}  // namespace

// A relative XDG_DATA_HOME is ignored as if it were unset, and with no HOME either the base
// becomes /tmp/.local/share. Example: HOME=/home/u and no overrides gives /home/u/.local/share,
// then platformName, then "contacts".
std::string AddressBook::defaultDirectory()
{
    if (auto override = environment(directoryEnvironmentVariable); !override.empty())
        return override;
    std::string base = environment("XDG_DATA_HOME");
    if (base.empty() || base.front() != '/') {
        std::string home = environment("HOME");
        base = FileManager::appendingPathComponent(home.empty() ? "/tmp" : home, ".local/share");
    }
    return FileManager::appendingPathComponent(FileManager::appendingPathComponent(base, platformName), "contacts");
}

ErrorOr<std::shared_ptr<AddressBook>> AddressBook::create(std::string directory)
{
    // An empty path is refused here, before any folder is created.
    if (directory.empty())
        return Error(std::string(errorDomain), -1, "no address book folder");
    if (auto created = FileManager::createDirectory(directory, true); !created)
        return created.error();
    std::shared_ptr<AddressBook> book(new AddressBook(std::move(directory)));
    // Held until create() returns, so recovery and loading both see the folder with no other save
    // running.
    FolderLock lock(book->directory_);
    if (lock.fd() < 0)
        return FileManager::posixError(errno, "cannot open " + book->directory_);
    if (auto recovered = book->recover(); !recovered)
        return recovered.error();
    book->load();
    return book;
}

// Counts the steps of one save; save() resets the count to 0, so the observer sees numbers from 1.
void AddressBook::step()
{
    ++stepNumber_;
    if (stepObserver_)
        stepObserver_(stepNumber_);
}

// The caller holds the folder lock. A journal that parses is carried through with an observer that
// does nothing; a damaged one is logged and unlinked without being applied.
ErrorOrVoid AddressBook::recover()
{
    std::string journalPath = FileManager::appendingPathComponent(directory_, journalName);
    if (FileManager::fileExists(journalPath)) {
        // Read with the card size limit, and a read failure stops recovery.
        auto text = FileManager::readFile(journalPath, maximumCardSize);
        if (!text)
            return text.error();
        auto journal = parseJournal(*text);
        if (journal) {
            // The journal was complete when it appeared: carry the save through.
            if (auto applied = applyJournal(directory_, *journal, [] {}); !applied)
                return applied;
        } else {
            Log::write("Address book: ignored a damaged save journal in " + directory_);
            if (::unlink(journalPath.c_str()) != 0 && errno != ENOENT)
                return FileManager::posixError(errno, "cannot remove " + journalPath);
        }
    }
    // Pending cards without a journal belong to a save that never committed.
    auto names = listFolder(directory_);
    if (!names)
        return names.error();
    bool removedAny = false;
    for (const auto& name : *names) {
        // Every pending file is unlinked whoever wrote it, which is why this runs only under the
        // folder lock; the folder is synced only when something was actually removed.
        if (name.starts_with(pendingPrefix))
            removedAny = ::unlink(FileManager::appendingPathComponent(directory_, name).c_str()) == 0 || removedAny;
    }
    // A journal whose atomic write was cut short leaves that write's own
    // temporary file (".tmp-PID-N") behind; the writer is gone.
    FileManager::removeStaleTemporaries(directory_);
    if (removedAny)
        return syncFolder(directory_);
    return {};
}

// A folder that cannot be listed leaves the book empty and logged, with no error returned.
// Unreadable cards go into unreadableFiles_, so their names stay reserved and save() never writes
// over them.
void AddressBook::load()
{
    auto listed = listFolder(directory_);
    if (!listed) {
        Log::write("Address book: " + listed.error().localizedDescription());
        return;
    }
    std::vector<std::string> names;
    for (auto& name : *listed) {
        // Regular files only: a FIFO named like a card would block the read.
        struct stat status;
        // lstat does not follow links, so a symlink named like a card is not regular and is
        // skipped.
        if (isCardFileName(name) && ::lstat(FileManager::appendingPathComponent(directory_, name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
            names.push_back(std::move(name));
    }
    for (auto& name : names) {
        auto text = FileManager::readFile(FileManager::appendingPathComponent(directory_, name), maximumCardSize);
        auto card = text ? VCard::parse(*text) : ErrorOr<VCard>(text.error());
        if (!card) {
            Log::write("Address book: skipped unreadable card " + name + ": " + card.error().localizedDescription());
            unreadableFiles_.insert(std::move(name));
            continue;
        }
        auto record = AddressBookRecord::fromCard(std::move(*card), name);
        // Loaded records are tracked by address, so a record object stays "on disk" only while
        // that same object lives in the book.
        loaded_.insert(record.get());
        savedFiles_.insert(std::move(name));
        records_.push_back(std::move(record));
    }
}

// Keeps only records of type Person, in the book's order, with added records at the end.
std::vector<std::shared_ptr<AddressBookRecord>> AddressBook::allPeople() const
{
    std::vector<std::shared_ptr<AddressBookRecord>> people;
    for (const auto& record : records_) {
        if (record->recordType() == AddressBookRecord::RecordType::Person)
            people.push_back(record);
    }
    return people;
}

// Re-adding a removed record takes it out of removed_, so removing and adding it again before
// save() keeps its card on disk.
bool AddressBook::addRecord(const std::shared_ptr<AddressBookRecord>& record)
{
    if (!record || std::find(records_.begin(), records_.end(), record) != records_.end())
        return false;
    std::erase(removed_, record);
    records_.push_back(record);
    return true;
}

// Only a record whose card is on disk is queued for deletion; one added since the last save simply
// disappears.
bool AddressBook::removeRecord(const std::shared_ptr<AddressBookRecord>& record)
{
    auto found = std::find(records_.begin(), records_.end(), record);
    if (found == records_.end())
        return false;
    records_.erase(found);
    if (loaded_.count(record.get()))
        removed_.push_back(record);
    return true;
}

// A record is written when it has been edited or when it has no card on disk yet.
bool AddressBook::needsWriting(const AddressBookRecord& record) const
{
    return record.isModified() || !loaded_.count(&record);
}

bool AddressBook::hasUnsavedChanges() const
{
    return !removed_.empty() || std::any_of(records_.begin(), records_.end(), [&](const auto& r) { return needsWriting(*r); });
}

// The UID becomes the file name only if it has 1 to 200 characters, all letters, digits, '-', '_',
// '.' or '@', and does not start with a dot; otherwise a fresh UID is made. A name taken in this
// save or already present on disk gets 8 characters of another UID added, so "abc.vcf" becomes
// "abc-" plus 8 characters plus ".vcf".
std::string AddressBook::fileNameFor(const AddressBookRecord& record, const std::set<std::string>& taken) const
{
    const std::string& uid = record.uid();
    bool usable = !uid.empty() && uid.size() <= 200 && uid.front() != '.'
        && std::all_of(uid.begin(), uid.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '@';
           });
    std::string base = usable ? uid : AddressBookRecord::makeUID();
    std::string name = base + ".vcf";
    while (taken.count(name) || FileManager::attributesOfItem(FileManager::appendingPathComponent(directory_, name)))
        name = base + "-" + AddressBookRecord::makeUID().substr(0, 8) + ".vcf";
    return name;
}

ErrorOrVoid AddressBook::save()
{
    // After a failed apply the in-memory sets may not match the disk, so every later save is
    // refused.
    if (stale_)
        return Error(std::string(errorDomain), -2, "an earlier save failed half way: open the address book again");
    FolderLock lock(directory_);
    if (lock.fd() < 0)
        return FileManager::posixError(errno, "cannot open " + directory_);
    // A save of another process may have been cut short since we read the folder.
    if (auto recovered = recover(); !recovered)
        return recovered;
    // Reset after recovery, whose applyJournal has an empty observer. Example: two cards take
    // steps 1 to 4, the folder sync is step 5, the journal is step 6 and its sync is step 7.
    stepNumber_ = 0;

    struct Write {
        std::shared_ptr<AddressBookRecord> record;
        std::string pendingName;
        std::string cardName;
    };
    std::vector<Write> writes;
    // Starts from known cards plus unreadable ones, so a new card never lands on a file this book
    // cannot read.
    std::set<std::string> taken = savedFiles_;
    taken.insert(unreadableFiles_.begin(), unreadableFiles_.end());
    for (const auto& record : records_) {
        if (!needsWriting(*record))
            continue;
        // A record keeps its file only if it came from disk and that file is still one of ours;
        // otherwise it gets a new name.
        bool ownsItsFile = loaded_.count(record.get()) && savedFiles_.count(record->fileName());
        std::string cardName = ownsItsFile ? record->fileName() : fileNameFor(*record, taken);
        taken.insert(cardName);
        writes.push_back({record, std::string(pendingPrefix) + AddressBookRecord::makeUID(), cardName});
    }
    Journal journal;
    // Only removed records whose files are still our cards go into the journal.
    for (const auto& record : removed_) {
        if (savedFiles_.count(record->fileName()))
            journal.removals.push_back(record->fileName());
    }
    // With nothing to write or remove, removed_ (records whose files are already gone) is simply
    // cleared and no disk step runs.
    if (writes.empty() && journal.removals.empty()) {
        removed_.clear();
        return {};
    }

    // Undoes a save before its commit point: unlinks every planned pending file, including ones
    // not yet created, whose unlink just fails, and passes the error on.
    auto abandon = [&](ErrorOrVoid failure) {
        for (const auto& write : writes)
            ::unlink(FileManager::appendingPathComponent(directory_, write.pendingName).c_str());
        return failure;
    };
    // Every card is made before the first byte is written: a card that could
    // not be read back (not UTF-8, over the read limit) refuses the save.
    std::vector<std::string> texts;
    // Serializing everything before any disk step means a card that cannot be written stops the
    // save with no pending file created.
    for (const auto& write : writes) {
        auto text = write.record->cardForWriting().serialize();
        if (!text)
            return Error(std::string(errorDomain), -3, "cannot write the card " + write.cardName + ": " + text.error().localizedDescription());
        if (text->size() > maximumCardSize)
            return Error(std::string(errorDomain), -3, "cannot write the card " + write.cardName + ": it is larger than the 16 MiB a card may take");
        texts.push_back(std::move(*text));
    }
    for (size_t n = 0; n < writes.size(); ++n) {
        const auto& write = writes[n];
        // Each card takes two steps: one before the file is created and one halfway through its
        // bytes.
        step();
        auto written = writePendingFile(FileManager::appendingPathComponent(directory_, write.pendingName), texts[n], [this] { step(); });
        if (!written)
            return abandon(written);
        journal.renames.emplace_back(write.pendingName, write.cardName);
    }
    step();
    if (auto synced = syncFolder(directory_); !synced)
        return abandon(synced);
    // The journal's arrival is the moment the new book exists: from here on a
    // crash is finished by the next reader instead of undone.
    step();
    std::string journalPath = FileManager::appendingPathComponent(directory_, journalName);
    // The journal appears whole or not at all, which is why recover() can trust any journal that
    // parses.
    if (auto committed = FileManager::writeAtomically(journalPath, journalText(journal)); !committed)
        return abandon(committed);
    step();
    // If the journal's sync fails, it is unlinked too, so the save counts as undone along with its
    // pending files.
    if (auto synced = syncFolder(directory_); !synced) {
        ::unlink(journalPath.c_str());
        return abandon(synced);
    }

    // Run with the same step counter, so a test can stop the process between any two rename or
    // unlink calls.
    if (auto applied = applyJournal(directory_, journal, [this] { step(); }); !applied) {
        // Whoever opens the folder next finishes the save; until then this
        // book no longer knows what is on disk.
        stale_ = true;
        return applied;
    }

    // Bookkeeping happens only after every step succeeded: removed cards leave savedFiles_,
    // removed records leave loaded_, and each written record now owns its card and counts as
    // unmodified.
    for (const auto& name : journal.removals)
        savedFiles_.erase(name);
    for (const auto& record : removed_)
        loaded_.erase(record.get());
    removed_.clear();
    for (const auto& write : writes) {
        write.record->setFileName(write.cardName);
        write.record->setModified(false);
        loaded_.insert(write.record.get());
        savedFiles_.insert(write.cardName);
    }
    return {};
}

}  // namespace platform
