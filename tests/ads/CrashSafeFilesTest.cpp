// Every file the ad client keeps between runs survives the process being
// killed (kill -9) at any step of writing it: a child process replaces the
// file and is killed at step N of FileManager::writeAtomically, for every N
// until a write runs to its end; a fresh child then starts and reads the file
// through the store's own reading path, and must find the old contents or
// the new ones, whole. The address book's save has the same test of its own
// (tests/contacts/AddressBookTest.cpp, AKillDuringSaveLeavesTheOldBookOrTheNew).

#include "AdsTestEnvironment.h"

#include "ads/core/AdwickLocationManager.h"
#include "ads/services/AdwickImageCache.h"
#include "ads/services/AdwickLocalizer.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Read by the observer in the child; the parent never sets the observer.
int killAtStep = 0;
int stepsTaken = 0;

void killAtChosenStep()
{
    if (++stepsTaken == killAtStep)
        ::raise(SIGKILL);
}

struct CrashSafeStore {
    const char* name;
    // Replaces the store's file with generation 1 or 2 of its contents.
    std::function<void(int generation)> write;
    // The generation a freshly started process reads, 0 for none.
    std::function<int()> read;
};

// What a child ended with: its exit code, or -signal when it was killed.
int runChild(const std::function<int()>& body)
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());  // no exit handlers: they belong to the parent
    if (child < 0)
        return -1000;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1000;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

std::string padded(const std::string& text) { return text + std::string(20000, text.back()); }

std::vector<CrashSafeStore> stores(const std::string& defaultsPath)
{
    return {
        {"defaults",
         [defaultsPath](int generation) {
             UserDefaults::create(defaultsPath)->setObject("generation", Value(padded("g" + std::to_string(generation))));
         },
         [defaultsPath] {
             auto value = UserDefaults::create(defaultsPath)->stringForKey("generation");
             return value == padded("g1") ? 1 : value == padded("g2") ? 2 : 0;
         }},
        {"image cache",
         [](int generation) {
             auto image = Image::filled(64, 64, generation == 1 ? Color(1, 0, 0) : Color(0, 0, 1));
             AdwickImageCache::sharedCache().storeImage(*image, "crash-safe.png");
         },
         [] {
             auto image = AdwickImageCache::sharedCache().fetchImageNamed("crash-safe.png");
             if (!image || image->pixelWidth() != 64)
                 return 0;
             Color corner = image->pixelAt(63, 63);
             return corner.red > 0.9f ? 1 : corner.blue > 0.9f ? 2 : 0;
         }},
        {"strings table",
         // What the localizer writes when the table's download succeeds.
         [](int generation) {
             std::string table = "{\n  Cancel = \"Annuler " + std::to_string(generation) + "\";\n  Padding = \"" +
                 std::string(20000, 'p') + "\";\n}\n";
             (void)FileManager::writeAtomically(AdwickLocalizer::stringsPathForLanguage("fr"), table);
         },
         [] {
             std::string cancel = AdwickLocalizer::sharedLocalizer().localizedStringForKey("Cancel");
             return cancel == "Annuler 1" ? 1 : cancel == "Annuler 2" ? 2 : 0;
         }},
        {"location cache",
         [](int generation) {
             auto& manager = AdwickLocationManager::sharedManager();
             manager.setLocationString(generation == 1 ? "51.500000,-0.120000" : "48.850000,2.350000");
             manager.writeLocationStringToCache();
         },
         [] {
             const auto& location = AdwickLocationManager::sharedManager().locationString();
             return location == "51.500000,-0.120000" ? 1 : location == "48.850000,2.350000" ? 2 : 0;
         }},
    };
}

}  // namespace

TEST(CrashSafeFilesTest, AKillAtAnyWriteStepLeavesTheOldFileOrTheNew)
{
    testing_support::AdsTestEnvironment::shared();
    testing_support::TemporaryDirectory directory;
    for (const auto& store : stores(directory.file("defaults.plist"))) {
        SCOPED_TRACE(store.name);
        int killPoints = 0;
        int sawOld = 0;
        int sawNew = 0;
        bool completed = false;
        for (int killAt = 1; killAt < 50 && !completed; ++killAt) {
            ASSERT_EQ(runChild([&] { store.write(1); return 0; }), 0);
            ASSERT_EQ(runChild([&] { return store.read(); }), 1) << "the first generation does not read back";

            int ended = runChild([&] {
                killAtStep = killAt;
                FileManager::setWriteStepObserverForTesting(killAtChosenStep);
                store.write(2);
                return 0;
            });
            if (ended == 0) {
                completed = true;
            } else {
                ASSERT_EQ(ended, -SIGKILL) << "step " << killAt;
                ++killPoints;
            }
            int read = runChild([&] { return store.read(); });
            if (completed) {
                EXPECT_EQ(read, 2) << "a finished write does not read back";
            } else {
                EXPECT_TRUE(read == 1 || read == 2) << "after a kill at step " << killAt << " the next start read " << read;
                sawOld += read == 1;
                sawNew += read == 2;
            }
        }
        EXPECT_TRUE(completed);
        // Killed before the file is replaced and after it.
        EXPECT_GE(killPoints, 4);
        EXPECT_GT(sawOld, 0);
        EXPECT_GT(sawNew, 0);
        std::printf("%s: %d kill points, old file %d times, new file %d times\n", store.name, killPoints, sawOld, sawNew);
    }
}
