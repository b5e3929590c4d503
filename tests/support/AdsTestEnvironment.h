#pragma once

#include "ManualClockScope.h"
#include "TemporaryDirectory.h"

#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

#include <cstdlib>
#include <memory>

namespace testing_support {

// The ad client's services are process-wide and fix their paths on first
// use, so the whole test process shares one container and one bundle.
class AdsTestEnvironment {
public:
    // Destroyed at exit, which removes the container with everything in it.
    static AdsTestEnvironment& shared()
    {
        static AdsTestEnvironment environment;
        return environment;
    }

    const std::string& containerPath() const { return container_.path(); }
    std::string documentsPath() const { return container_.path() + "/Documents"; }

private:
    AdsTestEnvironment()
    {
        ::setenv("TW_CONTAINER_DIR", container_.path().c_str(), 1);
        std::string bundle = container_.path() + "/bundle";
        (void)platform::FileManager::createDirectory(bundle, true);
        (void)platform::FileManager::writeAtomically(bundle + "/Info.plist", std::string_view(
            "{\n  CFBundleName = SoundBoard;\n  CFBundleIdentifier = \"com.tarnwick.soundboard.tests\";\n}\n"));
        platform::Bundle::setMainBundlePath(bundle);
        // The ad client's texts are asked for in French unless a test says otherwise.
        platform::UserDefaults::standard().setObject("AppleLanguages", platform::Value::array({"fr", "en"}));
        platform::UserDefaults::standard().setObject("AppleLocale", platform::Value("fr_FR"));
    }

    TemporaryDirectory container_;
};

}  // namespace testing_support
