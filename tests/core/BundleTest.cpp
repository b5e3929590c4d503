/*
 * Checks how Bundle finds resources, reads its info dictionary and picks a bundle folder from an
 * executable's location. Each test builds real files in its own TemporaryDirectory with
 * FileManager, so no case sees another's files. Lookups go through a bundle made by Bundle::create
 * on that folder. Path choice is tested through the static helpers alone.
 */
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"

#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(BundleTest, ResourcesByExactNameAndTypeAndTheInfoDictionary)
{
    testing_support::TemporaryDirectory dir;
    // Only the files' names and types matter to the lookups below; their bytes are never compared.
    ASSERT_TRUE(FileManager::writeAtomically(dir.file("yeah.wav"), std::string_view("RIFF")));
    ASSERT_TRUE(FileManager::writeAtomically(dir.file("rocks.wav"), std::string_view("RIFF")));
    // Old-style text property list with one quoted value and one bare value, so both spellings
    // must come back as strings.
    ASSERT_TRUE(FileManager::writeAtomically(dir.file("Info.plist"), std::string_view(
        "{\n  CFBundleDisplayName = \"Sound Board\";\n  CFBundleName = SoundBoard;\n  CFBundleIdentifier = \"com.tarnwick.soundboard\";\n}\n")));
    auto bundle = Bundle::create(dir.path());
    EXPECT_EQ(bundle->pathForResource("yeah", "wav"), dir.file("yeah.wav"));
    // A wrong type, a wrong case, a parent-directory escape and an empty name each give no path,
    // so matching is exact and cannot leave the bundle folder.
    EXPECT_FALSE(bundle->pathForResource("rocks", "aif"));
    EXPECT_FALSE(bundle->pathForResource("Yeah", "wav"));
    EXPECT_FALSE(bundle->pathForResource("../yeah", "wav"));
    EXPECT_FALSE(bundle->pathForResource("", "wav"));
    EXPECT_EQ(bundle->stringForInfoKey("CFBundleDisplayName"), "Sound Board");
    EXPECT_EQ(bundle->stringForInfoKey("CFBundleName"), "SoundBoard");
    EXPECT_EQ(bundle->bundleIdentifier(), "com.tarnwick.soundboard");
}

TEST(BundleTest, MissingOrUnreadableInfoGivesAnEmptyDictionary)
{
    // Three cases: no file at all (the empty view skips the write), text that does not parse, and
    // text that parses to an array instead of a dictionary; each must still give an empty
    // dictionary and no identifier.
    for (std::string_view info : {std::string_view(), std::string_view("{ broken"), std::string_view("(\"an\", \"array\")")}) {
        testing_support::TemporaryDirectory dir;
        if (!info.empty()) {
            ASSERT_TRUE(FileManager::writeAtomically(dir.file("Info.plist"), info));
        }
        auto bundle = Bundle::create(dir.path());
        EXPECT_TRUE(bundle->infoDictionary().isDictionary());
        EXPECT_EQ(bundle->infoDictionary().size(), 0u);
        EXPECT_FALSE(bundle->bundleIdentifier());
    }
}

// A program finds its bundle beside itself in a build tree and under
// PREFIX/share/NAME once installed, wherever the prefix is.
TEST(BundleTest, DefaultBundleOfABuiltAndOfAnInstalledProgram)
{
    testing_support::TemporaryDirectory dir;
    ASSERT_FALSE(FileManager::createDirectory(dir.file("build/resources"), true).isError());
    ASSERT_FALSE(FileManager::createDirectory(dir.file("prefix/bin"), true).isError());
    ASSERT_FALSE(FileManager::createDirectory(dir.file("prefix/share/tool"), true).isError());
    // A resources folder beside the executable wins; otherwise prefix/bin/tool maps to
    // prefix/share/tool, using the executable's own name.
    EXPECT_EQ(Bundle::defaultPathForExecutable(dir.file("build/tool")), dir.file("build/resources"));
    EXPECT_EQ(Bundle::defaultPathForExecutable(dir.file("prefix/bin/tool")), dir.file("prefix/share/tool"));
    EXPECT_EQ(Bundle::installedDataDirectory(dir.file("prefix/bin/tool")), dir.file("prefix/share/tool"));
    // Neither: the folder beside it, which names the problem in any error.
    EXPECT_EQ(Bundle::defaultPathForExecutable(dir.file("prefix/bin/other")), dir.file("prefix/bin/resources"));
    EXPECT_FALSE(Bundle::installedDataDirectory(dir.file("prefix/bin/other")));
    // A bare name has no directory to climb from, so there is no installed data directory.
    EXPECT_FALSE(Bundle::installedDataDirectory("tool"));
}
