/*
 * Exercises FileManager on real temporary folders: creating directories, writing atomically
 * through a temporary file that is then renamed, reading, attributes and path helpers. Tests that
 * need a resource limit, an ignored signal or a SIGKILL partway through a write fork a child, so
 * only the child is affected. The parent then checks that the target file and the folder listing
 * are as they were. setWriteStepObserverForTesting lets the child die at a chosen step of
 * writeAtomically.
 */
#include "platform/core/FileManager.h"

#include "TemporaryDirectory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

TEST(FileManagerTest, CreatesIntermediatesWritesAndReads)
{
    testing_support::TemporaryDirectory dir;
    std::string folder = dir.file("a/b/c");
    // Without intermediates the missing parents a and b make creation fail; with them the whole
    // chain is made.
    ASSERT_FALSE(FileManager::createDirectory(folder, false));
    ASSERT_TRUE(FileManager::createDirectory(folder, true));
    EXPECT_TRUE(FileManager::createDirectory(folder, true));  // existing is fine with intermediates
    // Without intermediates, a folder that already exists counts as a failure.
    EXPECT_FALSE(FileManager::createDirectory(folder, false));

    std::string file = folder + "/data.bin";
    // The string_view carries its length, so the seven bytes include the NUL and what follows it,
    // and the round trip shows nothing is cut there.
    ASSERT_TRUE(FileManager::writeAtomically(file, std::string_view("one\0two", 7)));
    auto read = FileManager::readFile(file);
    ASSERT_FALSE(read.isError());
    EXPECT_EQ(read.value(), std::string("one\0two", 7));
    EXPECT_TRUE(FileManager::fileExists(file));
    EXPECT_EQ(FileManager::attributesOfItem(file)->size, 7u);

    auto missing = FileManager::readFile(dir.file("nope"));
    ASSERT_TRUE(missing.isError());
    EXPECT_EQ(missing.error().domain(), "POSIXErrorDomain");
    // Errors carry the errno value negated, so a missing file gives a negative code.
    EXPECT_LT(missing.error().code(), 0);
    // A second argument of 3, below the file's 7 bytes, makes the read an error.
    EXPECT_TRUE(FileManager::readFile(file, 3).isError());
}

// A file-size limit fails the write part-way whoever runs the test (root
// too), so it is set in a child of its own; the child ignores SIGXFSZ so the
// write reports EFBIG instead of killing it.
TEST(FileManagerTest, FailedWriteLeavesTheOldFileIntact)
{
    testing_support::TemporaryDirectory dir;
    std::string file = dir.file("keep.txt");
    ASSERT_TRUE(FileManager::writeAtomically(file, std::string_view("original")));
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The 20-byte replacement passes the 4-byte limit, so the write into the temporary fails
        // partway with EFBIG.
        struct rlimit limit {4, 4};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        auto written = FileManager::writeAtomically(file, std::string_view("a longer replacement"));
        if (!written.isError())
            ::_exit(11);
        ::_exit(written.error().code() == -EFBIG ? 0 : 12);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: the write succeeded, 12: another error";
    // The parent reads the target after the child's failed write and must still find the first
    // content.
    EXPECT_EQ(FileManager::readFile(file).value(), "original");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> {"keep.txt"});  // the part-written temporary is gone
}

TEST(FileManagerTest, FailedRenameLeavesTheOldFileIntactAndNoTemporary)
{
    testing_support::TemporaryDirectory dir;
    // A directory in the way makes the final rename fail whatever our rights.
    std::string target = dir.file("occupied");
    ASSERT_TRUE(FileManager::createDirectory(target + "/inside", true));
    EXPECT_FALSE(FileManager::writeAtomically(target, std::string_view("data")));
    EXPECT_TRUE(FileManager::attributesOfItem(target)->isDirectory);
    // Only "occupied" may remain, so the temporary made before the failing rename must have been
    // removed.
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// The temporary file must not grow with the target's name, or names near the
// 255-byte limit could never be stored.
namespace {

// Counts observer calls; only the forked child installs the observer, so only the child's copy
// ever changes.
int writesBeforeKill = 0;

}  // namespace

// A writer killed between creating its temporary and renaming it leaves the
// temporary behind; the next write into that folder removes it, and only
// temporaries of processes that are gone.
TEST(FileManagerTest, AWriteRemovesTheTemporariesOfKilledWriters)
{
    testing_support::TemporaryDirectory directory;
    pid_t child = ::fork();
    if (child == 0) {
        // SIGKILL allows no cleanup, so the temporary stays on disk just as it would after a
        // crash.
        FileManager::setWriteStepObserverForTesting([] {
            if (++writesBeforeKill == 3)  // the temporary holds the bytes, not yet renamed
                ::raise(SIGKILL);
        });
        (void)FileManager::writeAtomically(directory.file("target"), std::string_view("new"));
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Dying by the signal shows the child never reached _exit(0).
    ASSERT_TRUE(WIFSIGNALED(status));

    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Temporaries are named ".tmp-PID-...", so the dead child's pid picks out its leftover.
    std::string killed = ".tmp-" + std::to_string(child);
    auto before = leftovers();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_TRUE(before[0].starts_with(killed + "-")) << before[0];

    // A live writer's temporary (ours) and names that only look alike stay.
    std::string ours = ".tmp-" + std::to_string(::getpid()) + "-7";
    // Written as plain files so they are present during the next write: this live process's
    // temporary name, the dead pid without the trailing part, a pid that is not a number, and a
    // name without the leading dot.
    for (std::string name : {ours, std::string(".tmp-") + std::to_string(child), std::string(".tmp-x-1"), std::string("tmp-1-1")})
        ASSERT_FALSE(FileManager::writeAtomically(directory.file(name), std::string_view("keep")).isError());
    // This later write into the same folder is what removes the dead writer's temporary.
    ASSERT_FALSE(FileManager::writeAtomically(directory.file("target"), std::string_view("new")).isError());
    std::vector<std::string> kept {".tmp-" + std::to_string(child), ".tmp-x-1", ours, "target", "tmp-1-1"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(leftovers(), kept);
}

TEST(FileManagerTest, WritesNamesUpToTheFileNameLimit)
{
    testing_support::TemporaryDirectory dir;
    // Each length is written twice, so the second write replaces an existing file of that long
    // name.
    for (size_t length : {240u, 255u}) {
        std::string file = dir.file(std::string(length, 'n'));
        ASSERT_TRUE(FileManager::writeAtomically(file, std::string_view("data"))) << length;
        EXPECT_EQ(FileManager::readFile(file).value(), "data");
        ASSERT_TRUE(FileManager::writeAtomically(file, std::string_view("again")));
        EXPECT_EQ(FileManager::readFile(file).value(), "again");
    }
    // Just the two targets remain and no temporaries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(FileManagerTest, AttributesDoNotFollowLinksAndModificationDateCanBeSet)
{
    testing_support::TemporaryDirectory dir;
    std::string file = dir.file("f");
    ASSERT_TRUE(FileManager::writeAtomically(file, std::string_view("x")));
    ASSERT_TRUE(FileManager::setModificationDate(file, Date(1234567890.5)));
    EXPECT_NEAR(FileManager::attributesOfItem(file)->modificationDate.timeIntervalSince1970(), 1234567890.5, 1e-3);

    std::string link = dir.file("link");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    // The link's own attributes are reported, not those of the file it points to.
    auto attributes = FileManager::attributesOfItem(link);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->isSymbolicLink);
    EXPECT_FALSE(FileManager::attributesOfItem(dir.file("absent")));
}

TEST(FileManagerTest, PathComponents)
{
    struct Case {
        const char* directory;
        const char* component;
        const char* joined;
    } cases[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"", "b", "b"}};
    for (const auto& c : cases)
        EXPECT_EQ(FileManager::appendingPathComponent(c.directory, c.component), c.joined);
    EXPECT_EQ(FileManager::lastPathComponent("/x/y.txt"), "y.txt");
    EXPECT_EQ(FileManager::deletingLastPathComponent("/x/y.txt"), "/x");
    // Removing the last component of a top-level path leaves "/" rather than an empty string.
    EXPECT_EQ(FileManager::deletingLastPathComponent("/y"), "/");
}
