/*
 * Tests the address book from end to end on a temporary folder. A record is built in memory,
 * added, saved as one .vcf file, and then read back through a second AddressBook opened on the
 * same folder. The helpers build organization cards, filter the book by organization, list the
 * folder's file names in sorted order and build string multi-values. The tests cover field round
 * trips with text full of separators, several removals and an add saved as one change, foreign
 * cards and unreadable files, the default folder, kills during a save, journal recovery, invalid
 * UTF-8, size caps, and leftover temporary files.
 */
#include "platform/contacts/AddressBook.h"

#include "TemporaryDirectory.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/UTF8.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using Property = AddressBookRecord::MultiValueProperty;

namespace {

// The explicit length of 16 is needed because the bytes contain NULs. A std::string built from a
// plain const char* would stop at the first one. setImageData accepts these bytes as a picture.
const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// On failure this records a non-fatal expectation with the error text and returns null. Callers
// dereference the result without checking, so they depend on that expectation passing.
std::shared_ptr<AddressBook> open(const std::string& directory)
{
    auto book = AddressBook::create(directory);
    EXPECT_TRUE(book) << (book ? "" : book.error().description());
    return book ? *book : nullptr;
}

// The note is set only when it is non-empty, so the default leaves note() unset. The kill test
// depends on this when it reads note().value_or("").
std::shared_ptr<AddressBookRecord> organizationCard(std::string_view name, std::string_view note = "")
{
    auto record = AddressBookRecord::createPerson();
    record->setKind(AddressBookRecord::Kind::Organization);
    record->setOrganization(name);
    if (!note.empty())
        record->setNote(note);
    return record;
}

// Matches the organization exactly and scans every person, so the number of cards found shows
// whether a card was duplicated or lost.
std::vector<std::shared_ptr<AddressBookRecord>> cardsOf(const AddressBook& book, std::string_view organization)
{
    std::vector<std::shared_ptr<AddressBookRecord>> found;
    for (const auto& person : book.allPeople()) {
        if (person->organization() == organization)
            found.push_back(person);
    }
    return found;
}

// Sorting removes directory_iterator's unspecified order, so results can be compared to a vector.
// Dot-named files are listed too, which lets tests notice a leftover journal or temporary file.
std::vector<std::string> filesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Entries keep their given order, and the round-trip test compares stored and reread entries index
// by index.
MultiValue strings(std::vector<std::pair<std::string, std::string>> entries)
{
    MultiValue value(MultiValue::Type::String);
    for (auto& [label, text] : entries)
        EXPECT_TRUE(value.addValueAndLabel(Value(text), label));
    return value;
}

// Each test gets its own temporary folder. TearDown clears the log observer, because the observer
// lambdas capture a vector local to the test.
class AddressBookTest : public ::testing::Test {
protected:
    void TearDown() override { Log::setObserver(nullptr); }
    testing_support::TemporaryDirectory folder;
};

}  // namespace

TEST_F(AddressBookTest, EveryFieldSurvivesASaveAndARead)
{
    // The label holds semicolon, comma, colon, newline, quote and backslash, all of which would
    // break a parameter if written bare.
    std::string hostileLabel = "a;b,c:d\nnext \"line\" \\";
    // A 200 KiB note forces many folded lines. Its tail is text that would end the card early if
    // the writer did not escape it.
    auto record = organizationCard("Café Ünïcode, Inc; \"Best\"", std::string(200 * 1024, 'n') + "\nEND:VCARD\n\\;,");
    // The empty label and the one-character value "0" check edge entries, and the third label is
    // the hostile one.
    record->setValue(Property::Phone, strings({{"work", "555-0142"}, {"fax", "555-0143"}, {hostileLabel, "+1 (555) 0100"}, {"", "0"}}));
    record->setValue(Property::Email, strings({{"work", "service@garage.test"}}));
    record->setValue(Property::URL, strings({{"home page", "http://www.demo.test/a,b;c?d=e"}}));
    MultiValue addresses(MultiValue::Type::Dictionary);
    Value address = Value::dictionary({{"Street", "1 Test Road; Suite 5, back"}, {"City", "Testville"}, {"ZIP", "99999"},
                                       {"Country", "Demoland"}, {"CountryCode", "dl"}, {"Odd;key=\"x\"", "y\nz"}});
    EXPECT_TRUE(addresses.addValueAndLabel(address, "work"));
    EXPECT_TRUE(addresses.addValueAndLabel(Value::dictionary({{"City", "Elsewhere"}, {"Number", 12}}), "home"));
    // A plain string is refused by a Dictionary multi-value, so the addresses keep exactly two
    // entries.
    EXPECT_FALSE(addresses.addValueAndLabel(Value("not an address"), "x"));
    record->setValue(Property::Address, addresses);
    EXPECT_TRUE(record->setImageData(png));
    // This refusal leaves the earlier picture in place, as the check that imageData() still equals
    // png shows.
    EXPECT_FALSE(record->setImageData("<html>not a picture</html>"));

    auto book = open(folder.path());
    ASSERT_TRUE(book->addRecord(record));
    // Adding the same record a second time fails.
    EXPECT_FALSE(book->addRecord(record));
    EXPECT_TRUE(book->hasUnsavedChanges());
    ASSERT_TRUE(book->save());
    EXPECT_FALSE(book->hasUnsavedChanges());
    // After the save the folder holds exactly one card named after the uid, with no journal or
    // temporary file left.
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string> {record->uid() + ".vcf"});

    auto reread = open(folder.path());
    auto people = reread->allPeople();
    ASSERT_EQ(people.size(), 1u);
    const auto& card = *people[0];
    EXPECT_EQ(card.kind(), AddressBookRecord::Kind::Organization);
    EXPECT_EQ(card.uid(), record->uid());
    EXPECT_EQ(card.organization(), record->organization());
    EXPECT_EQ(card.note(), record->note());
    EXPECT_EQ(card.imageData(), png);
    // Equal labels and values at each index mean the entry order was kept, not only the set of
    // entries.
    for (auto property : {Property::Phone, Property::Email, Property::URL, Property::Address}) {
        auto expected = record->value(property).entries();
        auto actual = card.value(property).entries();
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].label, expected[i].label);
            EXPECT_EQ(actual[i].value, expected[i].value);
        }
    }
    EXPECT_EQ(card.value(Property::Phone).entries()[2].label, hostileLabel);
    // The whole dictionary compares equal, so CountryCode and the odd key survive even though the
    // ADR line has no slot for them.
    EXPECT_EQ(card.value(Property::Address).entries()[0].value, address);

    std::string text = *FileManager::readFile(folder.file(record->uid() + ".vcf"));
    // Erasing each CRLF followed by a space joins folded lines back together, so the searches
    // below see whole logical lines. Searching again from the start handles several folds in a
    // row.
    for (size_t fold; (fold = text.find("\r\n ")) != std::string::npos;)
        text.erase(fold, 3);
    EXPECT_TRUE(text.starts_with("BEGIN:VCARD\r\nVERSION:4.0\r\n"));
    EXPECT_NE(text.find("\r\nKIND:org\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nUID:" + record->uid() + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nTEL;TYPE=work:555-0142\r\n"), std::string::npos);
    // ADR components are post office box, extended address, street, city, region, code and
    // country. This gives two empty fields, the street with its ; and , escaped, Testville, an
    // empty region, 99999 and Demoland.
    EXPECT_NE(text.find("ADR;TYPE=work:;;1 Test Road\\; Suite 5\\, back;Testville;;99999;Demoland\r\n"), std::string::npos) << text;
}

TEST_F(AddressBookTest, ReplacingCardsIsOneChange)
{
    {
        auto book = open(folder.path());
        book->addRecord(organizationCard("Acme", "first"));
        book->addRecord(organizationCard("Acme", "second"));
        book->addRecord(organizationCard("Other"));
        ASSERT_TRUE(book->save());
    }
    auto book = open(folder.path());
    for (const auto& old : cardsOf(*book, "Acme"))
        EXPECT_TRUE(book->removeRecord(old));
    // A fresh card with the same organization is a different record, so removing it fails.
    EXPECT_FALSE(book->removeRecord(organizationCard("Acme")));
    auto replacement = organizationCard("Acme", "third");
    book->addRecord(replacement);
    // Trace: 3 files before the save. Removing the two Acme cards and adding one leaves 3 - 2 + 1
    // = 2 files after it.
    EXPECT_EQ(filesIn(folder.path()).size(), 3u) << "nothing changes on disk before the save";
    ASSERT_TRUE(book->save());

    auto reread = open(folder.path());
    auto acme = cardsOf(*reread, "Acme");
    ASSERT_EQ(acme.size(), 1u);
    EXPECT_EQ(acme[0]->note(), "third");
    EXPECT_EQ(cardsOf(*reread, "Other").size(), 1u);
    EXPECT_EQ(filesIn(folder.path()).size(), 2u);
}

TEST_F(AddressBookTest, CardsOfOtherProgramsAreKeptAndUnreadableOnesLeftAlone)
{
    // A version 3.0 card with LF line ends, a two-part ORG, a grouped TEL with an X-LABEL in the
    // same group, and a base64 PHOTO. The test expects the photo to decode to the same bytes as
    // png.
    std::string foreign = "BEGIN:VCARD\nVERSION:3.0\nFN:Jane\nN:Doe;Jane;;;\nORG:Widgets;Sales\nBDAY:1990-01-01\n"
                          "item1.TEL;TYPE=CELL:123\nitem1.X-LABEL:mine\nPHOTO;ENCODING=b;TYPE=PNG:"
        + std::string("iVBORw0KGgoAAAANSUhEUg==") + "\nEND:VCARD\n";
    ASSERT_TRUE(FileManager::writeAtomically(folder.file("jane.vcf"), foreign));
    // Has no END line, so it can't be parsed.
    std::string broken = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:half a card";
    ASSERT_TRUE(FileManager::writeAtomically(folder.file("broken.vcf"), broken));
    ASSERT_TRUE(FileManager::writeAtomically(folder.file("notes.txt"), std::string_view("not a card")));
    ASSERT_EQ(::mkfifo(folder.file("pipe.vcf").c_str(), 0644), 0);  // reading it would wait forever
    // A .vcf name that is a symlink to a file outside the folder; the checks below expect it to
    // yield no card.
    std::filesystem::create_symlink("/etc/hostname", folder.file("link.vcf"));
    std::vector<std::string> logged;
    Log::setObserver([&](std::string_view line) { logged.emplace_back(line); });

    auto book = open(folder.path());
    // Of all the .vcf names, only jane.vcf becomes a card. The fifo, the symlink and the .txt file
    // are passed over.
    ASSERT_EQ(book->allPeople().size(), 1u);
    auto jane = book->allPeople()[0];
    EXPECT_EQ(jane->kind(), AddressBookRecord::Kind::Person);
    EXPECT_EQ(jane->organization(), "Widgets");
    // The label comes from the TYPE parameter, not from the grouped X-LABEL.
    EXPECT_EQ(jane->value(Property::Phone).entries()[0].label, "CELL");
    EXPECT_EQ(jane->imageData(), png);
    // Exactly one log line, naming the broken card, so the skipped non-card files are not logged.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("broken.vcf"), std::string::npos);

    jane->setValue(Property::Phone, strings({{"work", "456"}}));
    jane->setOrganization("Gadgets");
    book->addRecord(organizationCard("New"));
    ASSERT_TRUE(book->save());

    // A card that could not be read is left byte for byte as it was.
    EXPECT_EQ(*FileManager::readFile(folder.file("broken.vcf")), broken);
    std::string rewritten = *FileManager::readFile(folder.file("jane.vcf"));
    // Properties the record does not model (N, BDAY, FN) are kept. ORG keeps its second component
    // and only the first is replaced. The photo is rewritten as a version 4.0 data URI.
    for (const char* kept : {"\r\nN:Doe;Jane;;;\r\n", "\r\nBDAY:1990-01-01\r\n", "\r\nORG:Gadgets;Sales\r\n", "\r\nFN:Jane\r\n",
                             "\r\nPHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==\r\n"})
        EXPECT_NE(rewritten.find(kept), std::string::npos) << kept << " in\n" << rewritten;
    // Replacing the phone numbers also drops the X-LABEL in their group.
    EXPECT_EQ(rewritten.find("X-LABEL"), std::string::npos) << "the old number's label went with it";
    auto reread = open(folder.path());
    EXPECT_EQ(reread->allPeople().size(), 2u);
    EXPECT_EQ(cardsOf(*reread, "Gadgets").at(0)->imageData(), png);
}

TEST_F(AddressBookTest, FolderComesFromTheEnvironment)
{
    const char* saved = std::getenv(AddressBook::directoryEnvironmentVariable);
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string previous = saved ? saved : "";
    ::setenv(AddressBook::directoryEnvironmentVariable, "/some/where", 1);
    // Precedence: the variable named by directoryEnvironmentVariable wins. Without it the folder
    // is under XDG_DATA_HOME, and without that it is under HOME/.local/share.
    EXPECT_EQ(AddressBook::defaultDirectory(), "/some/where");
    ::unsetenv(AddressBook::directoryEnvironmentVariable);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(AddressBook::defaultDirectory(), "/data/tarnwick-phone/contacts");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(AddressBook::defaultDirectory(), "/home/u/.local/share/tarnwick-phone/contacts");
    if (saved)
        ::setenv(AddressBook::directoryEnvironmentVariable, previous.c_str(), 1);
}

// A child process replaces the organization's card and is killed at step N
// of its save, for every N until a save runs to its end. After each kill the
// folder holds only whole cards, and the book read from it has the old card
// or the new one: never both, never neither.
TEST_F(AddressBookTest, AKillDuringSaveLeavesTheOldBookOrTheNew)
{
    // Counts how many kills left the old cards and how many left the new one. The closing checks
    // require more than one of each.
    int sawOld = 0;
    int sawNew = 0;
    bool completed = false;
    // Stops at the first step number the save never reaches, because the child then exits
    // normally. The limit of 100 keeps the loop bounded.
    for (int killAt = 1; killAt < 100 && !completed; ++killAt) {
        // A fresh folder each time, so every kill starts from the same two old Acme cards and the
        // bystander.
        testing_support::TemporaryDirectory run;
        {
            auto book = open(run.path());
            book->addRecord(organizationCard("Acme", "old"));
            book->addRecord(organizationCard("Acme", "older"));
            book->addRecord(organizationCard("Bystander"));
            ASSERT_TRUE(book->save());
        }
        // The child does the save, so SIGKILL ends only the child and the parent can inspect what
        // is left on disk.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child reports through exit codes: 2 if the book can't be created, 3 if the save
            // fails. _exit skips the forked copy's exit handlers, and the parent accepts only exit
            // status 0.
            auto book = AddressBook::create(run.path());
            if (!book)
                ::_exit(2);
            (*book)->setSaveStepObserverForTesting([killAt](int step) {
                if (step == killAt)
                    ::raise(SIGKILL);
            });
            for (const auto& person : (*book)->allPeople()) {
                if (person->organization() == "Acme")
                    (*book)->removeRecord(person);
            }
            auto replacement = organizationCard("Acme", "new");
            // A 300-digit number makes the new card's line long enough to fold.
            replacement->setValue(Property::Phone, strings({{"work", std::string(300, '5')}}));
            (*book)->addRecord(replacement);
            ::_exit((*book)->save() ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A normal exit means the save ran every step, so the loop ends after this pass.
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            completed = true;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }

        // No .vcf file may be half written at any kill point.
        for (const auto& name : filesIn(run.path())) {
            if (name.ends_with(".vcf")) {
                auto text = FileManager::readFile(run.file(name));
                EXPECT_TRUE(text && VCard::parse(*text)) << "torn card " << name << " after a kill at step " << killAt;
            }
        }
        // Opening the folder recovers from whatever the killed save left behind before the checks
        // below run.
        auto book = open(run.path());
        auto acme = cardsOf(*book, "Acme");
        std::vector<std::string> notes;
        for (const auto& card : acme)
            notes.push_back(card->note().value_or(""));
        std::sort(notes.begin(), notes.end());
        // After sorting, the notes must be exactly {"new"} or exactly {"old", "older"}. Any mix is
        // a failure.
        if (notes == std::vector<std::string> {"new"})
            ++sawNew;
        else if (notes == std::vector<std::string> {"old", "older"})
            ++sawOld;
        else
            ADD_FAILURE() << "a kill at step " << killAt << " left " << testing::PrintToString(notes);
        EXPECT_EQ(cardsOf(*book, "Bystander").size(), 1u);
        // Only .vcf names remain, so opening removed any journal or pending file.
        for (const auto& name : filesIn(run.path()))
            EXPECT_TRUE(name.ends_with(".vcf")) << name << " left behind after a kill at step " << killAt;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(sawOld, 1);
    EXPECT_GT(sawNew, 1);
}

TEST_F(AddressBookTest, ADamagedJournalUndoesTheSave)
{
    auto book = open(folder.path());
    book->addRecord(organizationCard("Kept"));
    ASSERT_TRUE(book->save());
    // A pending file as an interrupted save might leave it, with a truncated card inside.
    ASSERT_TRUE(FileManager::writeAtomically(folder.file(".tw-pending-x.vcf-1"), std::string_view("BEGIN:VCARD")));
    // A journal whose one entry names a path outside the folder.
    ASSERT_TRUE(FileManager::writeAtomically(folder.file(".tw-save-journal"), std::string_view("remove ../../etc/passwd\n")));
    std::vector<std::string> logged;
    Log::setObserver([&](std::string_view line) { logged.emplace_back(line); });
    // The test expects the save to be undone: the Kept card stays, the pending file and journal
    // are gone, and one line is logged.
    auto reread = open(folder.path());
    EXPECT_EQ(cardsOf(*reread, "Kept").size(), 1u);
    EXPECT_EQ(filesIn(folder.path()).size(), 1u);
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(AddressBookTest, TextThatIsNotUTF8IsStoredWithReplacementCharacters)
{
    // These bytes are not valid UTF-8.
    const std::string lone = "\xED\xB0\x80";  // what a JSON "\udc00" leaves
    const std::string fffd = "\xEF\xBF\xBD";
    auto book = open(folder.path());
    // The note holds a lone byte that the test expects to read back as the replacement character.
    auto record = organizationCard("Lone " + lone + " Garage", "note \xC3 cut");
    ASSERT_TRUE(record->setValue(Property::Phone, strings({{"desk" + lone, "555" + lone}})));
    book->addRecord(record);
    ASSERT_TRUE(book->save());

    auto files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1u);
    auto text = FileManager::readFile(folder.file(files[0]));
    ASSERT_TRUE(text);
    // Both setters accept the invalid text, yet the saved file is entirely valid UTF-8.
    EXPECT_TRUE(UTF8::isValid(*text)) << *text;

    auto reread = open(folder.path());
    ASSERT_EQ(reread->allPeople().size(), 1u);
    auto card = reread->allPeople()[0];
    EXPECT_EQ(card->organization(), "Lone " + fffd + " Garage");
    // organizationAsStored applies the same replacement, so a caller can work out what will be
    // stored before saving.
    EXPECT_EQ(card->organization(), AddressBookRecord::organizationAsStored("Lone " + lone + " Garage"));
    EXPECT_EQ(card->note(), "note " + fffd + " cut");
    auto phones = card->value(Property::Phone);
    ASSERT_EQ(phones.count(), 1u);
    EXPECT_EQ(phones.entries()[0].label, "desk" + fffd);
    EXPECT_EQ(phones.entries()[0].value.asString(), "555" + fffd);

    // The writer itself refuses a value that was set raw.
    VCard raw;
    // Fields in order: group, name, parameters, value. Pushing the property straight onto the card
    // bypasses the record setters and their replacement.
    raw.properties().push_back({"", "NOTE", {}, "raw " + lone});
    EXPECT_FALSE(raw.serialize());
}

// Every field at its cap, each made of characters that take the most room
// once escaped, and a picture at its cap: the card still reads back.
TEST_F(AddressBookTest, ACardHoldsAtMostWhatCanBeReadBack)
{
    // The value is three times the cap, so the reread size of exactly maximumTextSize shows it was
    // cut to the cap.
    std::string wide(3 * AddressBookRecord::maximumTextSize, ';');  // escaped, each takes two bytes
    // The note is four times its cap in commas, each of which also takes two bytes once escaped.
    auto record = organizationCard(wide, std::string(AddressBookRecord::maximumNoteSize * 4, ','));
    MultiValue phones(MultiValue::Type::String);
    // Thirty entries, more than the cap. The exact reread count of maximumEntries means extra
    // entries are dropped.
    for (int n = 0; n < 30; ++n)
        ASSERT_TRUE(phones.addValueAndLabel(Value(std::to_string(n) + wide), std::to_string(n) + std::string(wide.size(), '"')));
    ASSERT_TRUE(record->setValue(Property::Phone, phones));
    ASSERT_TRUE(record->setValue(Property::Email, phones));
    ASSERT_TRUE(record->setValue(Property::URL, phones));
    MultiValue addresses(MultiValue::Type::Dictionary);
    for (int n = 0; n < 25; ++n) {
        std::vector<std::pair<std::string, Value>> members;
        // Every known address key gets a value at the cap, plus 12 extra keys. On reread only 7 +
        // maximumExtraAddressFields members are expected.
        for (auto key : AddressBookRecord::addressKeys)
            members.emplace_back(std::string(key), Value(wide));
        for (int k = 0; k < 12; ++k)
            members.emplace_back(std::to_string(k) + wide, Value(wide));
        ASSERT_TRUE(addresses.addValueAndLabel(Value::dictionary(std::move(members)), std::to_string(n) + wide));
    }
    ASSERT_TRUE(record->setValue(Property::Address, addresses));
    // Exactly maximumImageSize bytes, starting with the png bytes so setImageData accepts them.
    std::string picture = png + std::string(AddressBookRecord::maximumImageSize - png.size(), '\xFF');
    ASSERT_TRUE(record->setImageData(picture));

    auto book = open(folder.path());
    book->addRecord(record);
    auto saved = book->save();
    ASSERT_TRUE(saved) << saved.error().description();
    auto files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1u);
    // Well inside the read limit, so what another program adds still fits.
    EXPECT_LE(std::filesystem::file_size(folder.file(files[0])), 10u * 1024 * 1024);

    auto reread = open(folder.path());
    ASSERT_EQ(reread->allPeople().size(), 1u);
    auto card = reread->allPeople()[0];
    EXPECT_EQ(card->organization()->size(), AddressBookRecord::maximumTextSize);
    EXPECT_EQ(card->note()->size(), AddressBookRecord::maximumNoteSize);
    auto readPhones = card->value(Property::Phone);
    ASSERT_EQ(readPhones.count(), AddressBookRecord::maximumEntries);
    EXPECT_EQ(readPhones.entries()[0].value.asString().size(), AddressBookRecord::maximumTextSize);
    EXPECT_EQ(readPhones.entries()[0].label.size(), AddressBookRecord::maximumTextSize);
    auto readAddresses = card->value(Property::Address);
    ASSERT_EQ(readAddresses.count(), AddressBookRecord::maximumEntries);
    EXPECT_EQ(readAddresses.entries()[0].value.entries().size(), 7 + AddressBookRecord::maximumExtraAddressFields);
    EXPECT_EQ(card->imageData(), picture);
}

TEST_F(AddressBookTest, ACardOverTheReadLimitIsRefusedAndNothingIsWritten)
{
    // A card of another program keeps what this layer does not model; a
    // picture added to one near the read limit would take it past.
    std::string big(AddressBook::maximumCardSize - AddressBookRecord::maximumImageSize, 'x');
    std::string text = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:big\r\nFN:Big\r\nX-ONE:" + big + "\r\nEND:VCARD\r\n";
    ASSERT_TRUE(FileManager::writeAtomically(folder.file("big.vcf"), text));
    auto book = open(folder.path());
    ASSERT_EQ(book->allPeople().size(), 1u);
    auto record = book->allPeople()[0];
    // The picture is accepted when it is set; the size limit is enforced at save time.
    ASSERT_TRUE(record->setImageData(png + std::string(AddressBookRecord::maximumImageSize - png.size(), '\0')));
    auto saved = book->save();
    // The save fails with an error containing "larger than".
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().description().find("larger than"), std::string::npos) << saved.error().description();
    // The refused save writes nothing, and the file keeps its old contents.
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string> {"big.vcf"});
    EXPECT_EQ(FileManager::readFile(folder.file("big.vcf")).value(), text);
    // The change stays pending after the failed save.
    EXPECT_TRUE(book->hasUnsavedChanges());
}

TEST_F(AddressBookTest, OpeningRemovesTheTemporaryFileOfAnInterruptedJournalWrite)
{
    // The journal is written atomically: its temporary file is named after
    // the writing process. One of a process that has ended is left over.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The stale name uses the pid of a child that has already been reaped. The live name uses this
    // process's own pid.
    std::string stale = ".tmp-" + std::to_string(child) + "-12345";
    std::string live = ".tmp-" + std::to_string(::getpid()) + "-67890";
    for (const auto& name : {stale, live}) {
        FILE* f = std::fopen(folder.file(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Both files get the same journal-like content, so only the pid in the name sets them
        // apart.
        std::fputs("tarnwick address book journal 1\n", f);
        std::fclose(f);
    }
    auto book = open(folder.path());
    // Opening removes only the file of the ended process and keeps the one whose writer is still
    // running.
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string> {live});
}
