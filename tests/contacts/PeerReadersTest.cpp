/*
 * Checks that cards written by AddressBook are read correctly by outside readers: a Python script
 * using vobject, and the khard command. SetUp saves two organization cards, one plain and one full
 * of separators and with a long note, and each test then runs a reader over the folder. run
 * executes a shell command under a 60-second timeout, gathers stdout and stderr, and appends
 * "(failed)" when the command exits non-zero. A test skips when its reader is absent; the
 * lone-surrogate test skips only if both are.
 */
#include "platform/contacts/AddressBook.h"

#include "TemporaryDirectory.h"
#include "platform/core/FileManager.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace platform;
using Property = AddressBookRecord::MultiValueProperty;

// Other programs read the folder: Python's vobject and the khard command.
// Each check runs when that reader is installed and is skipped otherwise.
namespace {

// Merging stderr into stdout and marking a non-zero exit means empty output signals a silent
// success.
std::string run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(("timeout 60 " + command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        if (::pclose(pipe) != 0)
            output += "\n(failed)";
    }
    return output;
}

// Tries the absolute path first, then python3 on PATH. An import that prints nothing counts as
// installed, because a failed import leaves an error and "(failed)".
std::optional<std::string> pythonWithVobject()
{
    for (std::string python : {"/usr/bin/python3", "python3"}) {
        if (run(python + " -c 'import vobject'").empty())
            return python;
    }
    return std::nullopt;
}

// khard with a configuration that names the folder as its only address book.
std::string khardCommand(const std::string& folder, const testing_support::TemporaryDirectory& configuration)
{
    // The configuration defines one address book at the folder. The editor settings use the true
    // command, so no editor waits for input.
    std::string config = "[addressbooks]\n[[test]]\npath = " + folder + "/\n[general]\ndefault_action = list\neditor = true\nmerge_editor = true\n";
    EXPECT_TRUE(FileManager::writeAtomically(configuration.file("khard.conf"), config));
    return "khard -c " + configuration.file("khard.conf");
}

// Unlike the helper in AddressBookTest, this one ignores whether each add succeeded.
MultiValue strings(std::vector<std::pair<std::string, std::string>> entries)
{
    MultiValue value(MultiValue::Type::String);
    for (auto& [label, text] : entries)
        (void)value.addValueAndLabel(Value(text), label);
    return value;
}

class PeerReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto book = *AddressBook::create(folder.path());
        auto garage = AddressBookRecord::createPerson();
        garage->setKind(AddressBookRecord::Kind::Organization);
        garage->setOrganization("Demo Garage");
        garage->setValue(Property::Phone, strings({{"work", "555-0142"}, {"fax", "555-0143"}}));
        garage->setValue(Property::Email, strings({{"work", "service@garage.demo.test"}}));
        garage->setValue(Property::URL, strings({{"home page", "http://www.demo.test/"}}));
        MultiValue addresses(MultiValue::Type::Dictionary);
        (void)addresses.addValueAndLabel(
            Value::dictionary({{"Street", "1 Test Road"}, {"City", "Testville"}, {"ZIP", "99999"}, {"Country", "Demoland"}}), "work");
        garage->setValue(Property::Address, addresses);
        garage->setNote("Open Monday to Saturday, 8 to 6.");
        book->addRecord(garage);

        auto odd = AddressBookRecord::createPerson();
        odd->setKind(AddressBookRecord::Kind::Organization);
        // The second card puts separators in the organization, a label and the note. The note is
        // long enough that its line is folded.
        odd->setOrganization("Café, Zürich; \"Ltd\"");
        odd->setValue(Property::Phone, strings({{"desk;1,a:b", "+41 44 000"}}));
        odd->setNote("line one\nline two \\ end; more, " + std::string(300, 'x'));
        book->addRecord(odd);
        ASSERT_TRUE(book->save());
    }

    testing_support::TemporaryDirectory folder;
};

}  // namespace

TEST_F(PeerReadersTest, PythonVobjectReadsEveryCard)
{
    auto python = pythonWithVobject();
    if (!python)
        GTEST_SKIP() << "python3 with vobject is not installed";
    // Prints one JSON row per card with kind, first ORG component, typed tel, email and url
    // entries, address parts and note. Rows are sorted by organization, because file names come
    // from uids and their order is not fixed.
    std::string script = R"(
import glob, json, sys, vobject
rows = []
for path in sorted(glob.glob(sys.argv[1] + '/*.vcf')):
    card = vobject.readOne(open(path, encoding='utf-8').read())
    row = [card.kind.value, card.org.value[0]]
    for name in ('tel', 'email', 'url'):
        for item in card.contents.get(name, []):
            row.append([name, ','.join(item.params.get('TYPE', [])), item.value])
    for item in card.contents.get('adr', []):
        a = item.value
        row.append(['adr', ','.join(item.params.get('TYPE', [])), a.street, a.city, a.code, a.country])
    row.append(card.note.value)
    rows.append(row)
for row in sorted(rows, key=lambda r: r[1]):
    print(json.dumps(row))
)";
    ASSERT_TRUE(FileManager::writeAtomically(folder.file("read.py.txt"), script));
    std::string output = run(*python + " " + folder.file("read.py.txt") + " " + folder.path());
    EXPECT_EQ(output,
              "[\"org\", \"Caf\\u00e9, Z\\u00fcrich; \\\"Ltd\\\"\", [\"tel\", \"desk;1,a:b\", \"+41 44 000\"], \"line one\\nline two \\\\ end; more, "
                  + std::string(300, 'x') + "\"]\n"
                  "[\"org\", \"Demo Garage\", [\"tel\", \"work\", \"555-0142\"], [\"tel\", \"fax\", \"555-0143\"], "
                  "[\"email\", \"work\", \"service@garage.demo.test\"], [\"url\", \"home page\", \"http://www.demo.test/\"], "
                  "[\"adr\", \"work\", \"1 Test Road\", \"Testville\", \"99999\", \"Demoland\"], \"Open Monday to Saturday, 8 to 6.\"]\n");
}

TEST_F(PeerReadersTest, KhardListsEveryCard)
{
    // khard counts as installed only if its version output contains "version".
    if (run("khard --version").find("version") == std::string::npos)
        GTEST_SKIP() << "khard is not installed";
    testing_support::TemporaryDirectory configuration;
    std::string khard = khardCommand(folder.path(), configuration);
    std::string phones = run(khard + " phone --parsable");
    // Parsable output is tab-separated: number, organization, label.
    for (const char* line : {"555-0142\tDemo Garage\twork\n", "555-0143\tDemo Garage\tfax\n", "+41 44 000\tCafé, Zürich; \"Ltd\"\tdesk;1,a:b\n"})
        EXPECT_NE(phones.find(line), std::string::npos) << line << " in\n" << phones;
    std::string emails = run(khard + " email --parsable");
    EXPECT_NE(emails.find("service@garage.demo.test\tDemo Garage\twork\n"), std::string::npos) << emails;
    std::string shown = run(khard + " show 'Demo Garage'");
    // show prints the address as separate lines, so street, ZIP with city, and country are each
    // searched for.
    for (const char* field : {"Kind: organisation", "Organisation: Demo Garage", "Webpage: http://www.demo.test/", "    work:",
                              "1 Test Road\n", "99999 Testville\n", "Demoland\n", "Note: Open Monday to Saturday, 8 to 6."})
        EXPECT_NE(shown.find(field), std::string::npos) << field << " in\n" << shown;
}

// What a JSON "\udc00" leaves in a name or a label is written as U+FFFD, so
// both readers take the card and every other card of the folder.
TEST_F(PeerReadersTest, ACardFromALoneSurrogateIsReadByBoth)
{
    // The card is saved beside SetUp's two, so each reader must also get through the other cards.
    const std::string lone = "\xED\xB0\x80";
    {
        auto book = *AddressBook::create(folder.path());
        auto record = AddressBookRecord::createPerson();
        record->setKind(AddressBookRecord::Kind::Organization);
        record->setOrganization("Lone " + lone + " Garage");
        record->setValue(Property::Phone, strings({{"desk" + lone, "555-0199"}}));
        book->addRecord(record);
        ASSERT_TRUE(book->save());
    }
    bool ranOne = false;
    if (auto python = pythonWithVobject()) {
        ranOne = true;
        std::string script = "import glob, sys, vobject\n"
                             "for path in sorted(glob.glob(sys.argv[1] + '/*.vcf')):\n"
                             "    card = vobject.readOne(open(path, encoding='utf-8').read())\n"
                             "    print(card.org.value[0])\n";
        ASSERT_TRUE(FileManager::writeAtomically(folder.file("read.py.txt"), script));
        std::string output = run(*python + " " + folder.file("read.py.txt") + " " + folder.path());
        // The printed organization has the replacement bytes, U+FFFD in UTF-8, in place of the
        // lone surrogate.
        EXPECT_NE(output.find("Lone \xEF\xBF\xBD Garage\n"), std::string::npos) << output;
        EXPECT_NE(output.find("Demo Garage\n"), std::string::npos) << output;
        // No "(failed)" means the script ran through every card without error.
        EXPECT_EQ(output.find("(failed)"), std::string::npos) << output;
    }
    if (run("khard --version").find("version") != std::string::npos) {
        ranOne = true;
        testing_support::TemporaryDirectory configuration;
        std::string phones = run(khardCommand(folder.path(), configuration) + " phone --parsable");
        EXPECT_NE(phones.find("555-0199\tLone \xEF\xBF\xBD Garage\tdesk\xEF\xBF\xBD\n"), std::string::npos) << phones;
        EXPECT_NE(phones.find("555-0142\tDemo Garage\twork\n"), std::string::npos) << phones;
    }
    // Skips only when neither reader is installed, so whichever one is present still checks the
    // card.
    if (!ranOne)
        GTEST_SKIP() << "neither python3 with vobject nor khard is installed";
}
