/*
 * Tests for AdwickContact, which maps a parsed dictionary onto an organization card in the address
 * book under contactsFolder and reads such a card back by organization name. Each test builds a
 * dictionary with parse or Value::dictionary, passes it to AdwickContact::create, then calls
 * addToAddressBook or saveToAddressBook. It then checks the saved cards through the ContactsTest
 * fixture's cardsOf and logLinesContaining. The cases cover replacing older organization cards
 * while person cards stay, a failed save leaving the older card in place, dropping values of the
 * wrong type, and text the card format cannot hold as given. They also cover the picture fetched
 * later and saved with a second save, and the size caps a card enforces.
 */
#include "ads/landing/AdwickContact.h"

#include "ContactsTestSupport.h"
#include "json/JSONDeserializer.h"
#include "platform/core/FileManager.h"
#include "platform/core/UTF8.h"

#include <filesystem>

#include <csignal>
#include <sys/resource.h>

using namespace platform;
using Property = AddressBookRecord::MultiValueProperty;

namespace {

// Parses JSON that must be an object. On failure it records a test failure naming the input and
// returns an empty Value, so the caller keeps running and its own checks fail.
Value parse(std::string_view json)
{
    auto value = JSONDeserializer::deserializer().deserializeAsDictionary(std::string(json));
    EXPECT_TRUE(value) << json;
    return value ? *value : Value();
}

// Shared sample contact. Tests find its card by "Demo Garage", and the phone labels are compared
// in this order, work before fax, so the card must keep insertion order.
const char* garage = R"({
    "organization": "Demo Garage",
    "phonenums": {"work": "555-0142", "fax": "555-0143"},
    "emails": {"work": "service@garage.demo.test"},
    "addresses": {"work": {"Street": "1 Test Road", "City": "Testville", "ZIP": "99999", "Country": "Demoland", "CountryCode": "dl"}},
    "links": {"home page": "http://www.demo.test/"},
    "note": "Open Monday to Saturday, 8 to 6."
})";

// Flattens a multi-value into label and text pairs in entry order. A value that is not a string is
// shown by its description, so a wrong-typed value fails an equality check instead of reading as
// empty.
std::vector<std::pair<std::string, std::string>> labelled(const MultiValue& multiValue)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : multiValue.entries())
        entries.emplace_back(entry.label, entry.value.isString() ? entry.value.string() : entry.value.description());
    return entries;
}

class AdwickContactTest : public testing_support::ContactsTest {
protected:
    // Writes a card straight through a second AddressBook on the same folder, bypassing
    // AdwickContact. The note "older" lets later checks tell this card from the one AdwickContact
    // writes.
    void saveOlderCard(std::string_view organization, AddressBookRecord::Kind kind = AddressBookRecord::Kind::Organization)
    {
        // Dereferences the result of create without a check, so an address book that cannot be
        // opened is not handled here.
        auto book = *AddressBook::create(contactsFolder.path());
        auto record = AddressBookRecord::createPerson();
        record->setKind(kind);
        record->setOrganization(organization);
        record->setNote("older");
        book->addRecord(record);
        // An ASSERT inside a void helper only returns from the helper; the calling test carries on
        // after a failed save.
        ASSERT_TRUE(book->save());
    }
};

}  // namespace

TEST_F(AdwickContactTest, MapsTheDictionaryOntoAnOrganizationCardAndBack)
{
    Value dictionary = parse(garage);
    auto contact = AdwickContact::create(dictionary);
    // Uses saveToAddressBook, while the other tests use addToAddressBook; both must produce the
    // same single card.
    contact->saveToAddressBook();

    auto cards = cardsOf("Demo Garage");
    ASSERT_EQ(cards.size(), 1u);
    const auto& card = *cards[0];
    EXPECT_EQ(card.kind(), AddressBookRecord::Kind::Organization);
    EXPECT_EQ(labelled(card.value(Property::Phone)), (std::vector<std::pair<std::string, std::string>> {{"work", "555-0142"}, {"fax", "555-0143"}}));
    EXPECT_EQ(labelled(card.value(Property::Email)), (std::vector<std::pair<std::string, std::string>> {{"work", "service@garage.demo.test"}}));
    EXPECT_EQ(labelled(card.value(Property::URL)), (std::vector<std::pair<std::string, std::string>> {{"home page", "http://www.demo.test/"}}));
    EXPECT_EQ(card.note(), "Open Monday to Saturday, 8 to 6.");
    // Exactly one "Added contact" line, so one save logs once.
    EXPECT_EQ(logLinesContaining("Added contact"), std::vector<std::string> {"Added contact Demo Garage to the address book."});

    // Reads the card back by name. Comparing each part with the original dictionary's sub-value
    // requires the mapping to be lossless for these labels and address keys, CountryCode included.
    auto back = AdwickContact::createWithAddressBookEntryForOrganization("Demo Garage");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->organization(), "Demo Garage");
    EXPECT_EQ(back->phoneNumbers(), *dictionary.find("phonenums"));
    EXPECT_EQ(back->emailAddresses(), *dictionary.find("emails"));
    EXPECT_EQ(back->addresses(), *dictionary.find("addresses"));
    EXPECT_EQ(back->links(), *dictionary.find("links"));
    EXPECT_EQ(back->note(), "Open Monday to Saturday, 8 to 6.");
    // A name with no card yields no contact rather than an empty one.
    EXPECT_FALSE(AdwickContact::createWithAddressBookEntryForOrganization("Nobody"));

    // Removal reports true while a card exists and false once none is left.
    EXPECT_TRUE(back->removeFromAddressBook());
    EXPECT_TRUE(cardsOf("Demo Garage").empty());
    EXPECT_FALSE(back->removeFromAddressBook());
}

TEST_F(AdwickContactTest, OnlyAnOrganizationGivesANameOnlyCard)
{
    // A dictionary holding only an organization still yields a card, with no phones, emails,
    // links, addresses, note or image.
    AdwickContact::create(parse(R"({"organization": "Bare"})"))->addToAddressBook();
    auto cards = cardsOf("Bare");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->kind(), AddressBookRecord::Kind::Organization);
    for (auto property : {Property::Phone, Property::Email, Property::URL, Property::Address})
        EXPECT_EQ(cards[0]->value(property).count(), 0u);
    EXPECT_FALSE(cards[0]->note());
    EXPECT_FALSE(cards[0]->imageData());

    // A missing organization and an empty one both add nothing, so the folder still holds just the
    // "Bare" card.
    AdwickContact::create(parse(R"({"note": "no name"})"))->addToAddressBook();
    AdwickContact::create(parse(R"({"organization": ""})"))->addToAddressBook();
    EXPECT_EQ(AddressBook::create(contactsFolder.path()).value()->allPeople().size(), 1u);
}

TEST_F(AdwickContactTest, ReplacesEveryOlderCardOfTheOrganization)
{
    // Two organization cards, one person card of the same organization and one organization whose
    // name merely starts the same. Matching is by exact name and kind.
    saveOlderCard("Demo Garage");
    saveOlderCard("Demo Garage");
    saveOlderCard("Demo Garage", AddressBookRecord::Kind::Person);  // a person working there stays
    saveOlderCard("Demo Garage Annex");

    AdwickContact::create(parse(garage))->addToAddressBook();

    // One log line per replaced card. The two older organization cards give two lines; the person
    // card and the "Annex" card give none.
    EXPECT_EQ(logLinesContaining("already in the address book"),
              std::vector<std::string>(2, "Address Demo Garage is already in the address book.  Erasing the old entry before adding the new one."));
    auto cards = cardsOf("Demo Garage");
    // The new organization card plus the surviving person card.
    ASSERT_EQ(cards.size(), 2u);
    int organizations = 0;
    for (const auto& card : cards) {
        if (card->kind() == AddressBookRecord::Kind::Organization) {
            ++organizations;
            EXPECT_EQ(card->note(), "Open Monday to Saturday, 8 to 6.");
        }
    }
    EXPECT_EQ(organizations, 1);
    EXPECT_EQ(cardsOf("Demo Garage Annex").size(), 1u);
}

// Removing the older cards and adding the new one is one save: when it
// fails, the older card is still there.
TEST_F(AdwickContactTest, AFailedSaveKeepsTheOlderCard)
{
    saveOlderCard("Demo Garage");
    // Ignoring SIGXFSZ makes a write past the file size limit fail with an error instead of ending
    // the test process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered, so the saved limit can be restored afterwards.
    rlimit small = saved;
    small.rlim_cur = 64;  // no card fits: every write of one fails
    ::setrlimit(RLIMIT_FSIZE, &small);
    AdwickContact::create(parse(garage))->addToAddressBook();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    auto cards = cardsOf("Demo Garage");
    ASSERT_EQ(cards.size(), 1u);
    // The note "older" shows the surviving card is the one written before the failed add.
    EXPECT_EQ(cards[0]->note(), "older");
    EXPECT_TRUE(logLinesContaining("Added contact").empty());
    // The error line is the fixed prefix, two spaces, then the error text; one failed save logs it
    // once.
    auto errors = logLinesContaining("Error removing old contact Demo Garage from the address book:  ");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(AdwickContactTest, ValuesOfTheWrongTypeAreLeftOut)
{
    struct Case {
        const char* input;
        std::vector<std::pair<std::string, std::string>> phones;
        size_t addresses;
    } cases[] = {
        {R"({"organization": "T", "phonenums": ["555"], "addresses": "1 Road"})", {}, 0},
        {R"({"organization": "T", "phonenums": {"work": 555, "home": null, "cell": "555-1"}, "addresses": {"a": "str", "b": {"City": 3, "Street": "x"}}})",
         {{"cell", "555-1"}}, 1},
        {R"({"organization": "T", "phonenums": {"work": {"nested": "555"}}, "emails": 7, "links": true, "note": 12, "image": []})", {}, 0},
    };
    // Every case uses the organization "T". Each add replaces the previous case's card, which is
    // why exactly one card is expected each time.
    for (const auto& c : cases) {
        auto contact = AdwickContact::create(parse(c.input));
        contact->addToAddressBook();
        auto cards = cardsOf("T");
        ASSERT_EQ(cards.size(), 1u) << c.input;
        EXPECT_EQ(labelled(cards[0]->value(Property::Phone)), c.phones) << c.input;
        EXPECT_EQ(cards[0]->value(Property::Address).count(), c.addresses) << c.input;
        // An image value that is not a string leaves no image location.
        EXPECT_FALSE(contact->imageLocation());
    }
    // Only a string organization is taken; a number, an array or null gives none.
    for (const char* json : {R"({"organization": 42})", R"({"organization": ["A"]})", R"({"organization": null})"}) {
        auto contact = AdwickContact::create(parse(json));
        EXPECT_FALSE(contact->organization()) << json;
    }
    // A Value that is not a dictionary gives a contact with no organization, not a crash.
    EXPECT_FALSE(AdwickContact::create(Value("not a dictionary"))->organization());
}

TEST_F(AdwickContactTest, AwkwardTextIsCarriedExactly)
{
    // Non-ASCII text plus semicolon, comma, double quote and backslash, characters that carry
    // meaning in card text.
    std::string name = "Ünïcødé 東京; \"Quoted\", Inc.\\";
    // The label holds a line break and the separators, so labels must be escaped as well as
    // values.
    std::string label = "line\nbreak; semi, comma: colon";
    std::string note(AddressBookRecord::maximumNoteSize - 64, 'n');  // the largest note a card takes, near enough
    // Text shaped like card boundary lines, placed at the end of a note close to the size cap. If
    // it were not escaped it could end the card early and start another.
    note += "\r\nEND:VCARD\nBEGIN:VCARD\n";
    Value dictionary = Value::dictionary({{"organization", name},
                                          {"phonenums", Value::dictionary({{label, "+1;2,3:4"}})},
                                          {"addresses", Value::dictionary({{label, Value::dictionary({{"Street", "a;b,c\nd"}, {"Odd key:;", "v"}})}})},
                                          {"note", note}});
    AdwickContact::create(dictionary)->addToAddressBook();
    auto back = AdwickContact::createWithAddressBookEntryForOrganization(name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->phoneNumbers(), Value::dictionary({{label, "+1;2,3:4"}}));
    EXPECT_EQ(back->addresses(), *dictionary.find("addresses"));
    std::string expectedNote = note;
    // Only the one CRLF in the note is rewritten; every other break is already a bare LF. The card
    // stores a line break without preserving which form it had.
    expectedNote.replace(expectedNote.find("\r\n"), 2, "\n");  // a line break is a line break
    EXPECT_EQ(back->note(), expectedNote);
    // The boundary-like text in the note did not split the file into a second card.
    EXPECT_EQ(AddressBook::create(contactsFolder.path()).value()->allPeople().size(), 1u);
}

TEST_F(AdwickContactTest, ThePictureIsSavedWithASecondSave)
{
    // Points the image at the sandbox static host, so the picture comes from the test server's
    // files.
    Value dictionary = parse(garage).with("image", Value(std::string(staticHost) + "/static/iphone/img/contact.png"));
    // The weak pointer shows whether the contact outlives the local scope. The pending picture
    // download keeps it alive until the second save.
    std::weak_ptr<AdwickContact> weakContact;
    {
        auto contact = AdwickContact::create(dictionary);
        weakContact = contact;
        contact->addToAddressBook();
    }
    auto first = cardsOf("Demo Garage");
    ASSERT_EQ(first.size(), 1u);
    // The first save happens at once and carries no picture.
    EXPECT_FALSE(first[0]->imageData()) << "saved at once without the picture";
    ASSERT_FALSE(weakContact.expired()) << "the contact waits for its picture";

    // The contact is released only once the picture has been fetched and the second save is done,
    // so its expiry is the completion signal.
    ASSERT_TRUE(waitFor([&] { return weakContact.expired(); }));
    auto cards = cardsOf("Demo Garage");
    ASSERT_EQ(cards.size(), 1u);
    // The expected bytes are the file the sandbox serves for that path.
    auto picture = FileManager::readFile(std::string(TW_SOURCE_DIR) + "/sandbox/data/static/iphone/img/contact.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(cards[0]->imageData(), *picture);
    // Two adds, the second replacing the first card, so one "already in the address book" line and
    // a single card.
    EXPECT_EQ(logLinesContaining("Added contact").size(), 2u);
    EXPECT_EQ(logLinesContaining("already in the address book").size(), 1u);
    // The picture is fetched once.
    EXPECT_EQ(sandbox.requestsTo("/static/iphone/img/contact.png").size(), 1u);
}

TEST_F(AdwickContactTest, APictureThatIsNoPictureLeavesTheCardAsItIs)
{
    struct Case {
        std::string location;
        bool fetched;
    } cases[] = {
        {std::string(staticHost) + "/static/iphone/canvas.html", true},  // not an image
        {std::string(staticHost) + "/static/iphone/missing.png", true},  // 404
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://static.adwick.test/static/iphone/img/contact.png", false},
        {"not a url at all", false},
    };
    for (const auto& c : cases) {
        std::weak_ptr<AdwickContact> weakContact;
        {
            auto contact = AdwickContact::create(parse(garage).with("image", Value(c.location)));
            weakContact = contact;
            contact->addToAddressBook();
        }
        // A contact waiting on a fetch is still alive after the scope ends; one that fetches
        // nothing is already gone.
        EXPECT_EQ(weakContact.expired(), !c.fetched) << c.location;
        ASSERT_TRUE(waitFor([&] { return weakContact.expired(); })) << c.location;
        auto cards = cardsOf("Demo Garage");
        ASSERT_EQ(cards.size(), 1u) << c.location;
        // Whatever the location gave back, the first card stands unchanged: no image, same note.
        EXPECT_FALSE(cards[0]->imageData()) << c.location;
        EXPECT_EQ(cards[0]->note(), "Open Monday to Saturday, 8 to 6.") << c.location;
    }
}

// A card cannot keep a NUL or a lone carriage return; such a name must still
// find, replace and delete the card it saved, not pile up copies.
TEST_F(AdwickContactTest, ANameTheCardCannotKeepExactlyStillFindsItsCard)
{
    // Five names the card cannot store as given, the last three times the text cap. Each must
    // still round-trip for lookup, replacement and deletion.
    for (std::string name : {std::string("Nul\0Byte", 8), std::string("Carriage\rReturn"), std::string("Bell\a"), std::string("Lone \xED\xB0\x80"),
             std::string(3 * AddressBookRecord::maximumTextSize, 'L')}) {
        // Only the first 40 characters go into the trace, so the long name does not flood failure
        // messages.
        SCOPED_TRACE(name.substr(0, 40));
        // Two adds under the same name; the second must replace the first, not sit beside it.
        AdwickContact::create(Value::dictionary({{"organization", name}, {"note", "first"}}))->addToAddressBook();
        AdwickContact::create(Value::dictionary({{"organization", name}, {"note", "second"}}))->addToAddressBook();
        auto back = AdwickContact::createWithAddressBookEntryForOrganization(name);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->note(), "second");
        auto book = *AddressBook::create(contactsFolder.path());
        EXPECT_EQ(book->allPeople().size(), 1u);
        // deleteContact takes the book explicitly and reports whether it removed a card.
        EXPECT_TRUE(AdwickContact::deleteContact(name, *book));
        EXPECT_FALSE(AdwickContact::createWithAddressBookEntryForOrganization(name));
    }
}

// A contact from an ad may hold a lone surrogate (valid JSON) and more than a
// card can take: it is stored once, as UTF-8 within the caps, reads back, and
// a second Add replaces it instead of writing another copy.
TEST_F(AdwickContactTest, AHostileContactIsStoredOnceWithinTheCaps)
{
    // Lone surrogate escapes in the organization, the note and every phone label.
    std::string json = R"({"organization": "Lone \udc00 Garage", "note": "n\ud800", "phonenums": {)";
    // 80 phone entries of 128 KiB each, about 10 MiB of text in all, far past every per-entry,
    // per-field and per-card cap.
    std::string value(128 * 1024, ';');
    for (int n = 0; n < 80; ++n)
        json += (n ? ",\"" : "\"") + std::to_string(n) + "\\udc00\": \"" + value + "\"";
    json += "}}";
    Value dictionary = parse(json);
    ASSERT_TRUE(dictionary.isDictionary());
    // Two rounds: the second add must replace the first card, so the folder still holds a single
    // file.
    for (int round = 0; round < 2; ++round) {
        AdwickContact::create(dictionary)->addToAddressBook();
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(contactsFolder.path()))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u) << "round " << round;
        auto text = FileManager::readFile(files[0]);
        ASSERT_TRUE(text);
        EXPECT_TRUE(UTF8::isValid(*text));
        // The written file stays valid UTF-8 and within maximumCardSize despite the input's size.
        EXPECT_LE(text->size(), AddressBook::maximumCardSize);
    }
    // The stored name is the converted form the test expects, not the raw escape.
    auto cards = cardsOf("Lone \xEF\xBF\xBD Garage");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->note(), "n\xEF\xBF\xBD");
    auto phones = cards[0]->value(Property::Phone);
    // Entries past maximumEntries are dropped, and the first entry's value is cut to
    // maximumTextSize.
    ASSERT_EQ(phones.count(), AddressBookRecord::maximumEntries);
    EXPECT_EQ(phones.entries()[0].label, "0\xEF\xBF\xBD");
    EXPECT_EQ(phones.entries()[0].value.asString(), value.substr(0, AddressBookRecord::maximumTextSize));
    // Looking up by the original, unconverted name still finds the card.
    EXPECT_TRUE(AdwickContact::createWithAddressBookEntryForOrganization(dictionary.find("organization")->string()));
}
