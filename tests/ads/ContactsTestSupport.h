#pragma once

#include "AdsTestEnvironment.h"
#include "ManualClockScope.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include "ads/services/AdwickLocalizer.h"
#include "platform/contacts/AddressBook.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemURLHandler.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/ControlStyle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// The call and contact actions on a manual clock, with the sandbox network,
// an address book in a fresh folder, the log and the system's openURL
// recorded.
class ContactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AdsTestEnvironment::shared();
        ::setenv(platform::AddressBook::directoryEnvironmentVariable, contactsFolder.path().c_str(), 1);
        platform::Log::setObserver([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logged.emplace_back(line);
        });
        platform::Application::shared().setSystemURLHandler(urlHandler);
    }
    void TearDown() override
    {
        platform::RunLoop::main().runFor(2.0);  // let dismissals finish
        platform::Log::setObserver(nullptr);
        platform::Application::shared().setSystemURLHandler(nullptr);
        platform::Application::shared().resetForTesting();
        ::unsetenv(platform::AddressBook::directoryEnvironmentVariable);
    }

    std::vector<std::string> log()
    {
        std::lock_guard lock(logMutex);
        return logged;
    }
    std::vector<std::string> logLinesContaining(std::string_view text)
    {
        std::vector<std::string> found;
        for (const auto& line : log()) {
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

    std::vector<std::shared_ptr<platform::AddressBookRecord>> cardsOf(std::string_view organization)
    {
        std::vector<std::shared_ptr<platform::AddressBookRecord>> found;
        auto book = platform::AddressBook::create(contactsFolder.path());
        EXPECT_TRUE(book);
        for (const auto& person : (*book)->allPeople()) {
            if (person->organization() == organization)
                found.push_back(person);
        }
        return found;
    }

    // Taps a button of a shown alert as a finger would.
    void pressButton(platform::AlertView& alert, int index)
    {
        platform::RunLoop::main().runFor(platform::ControlStyle::PresentDuration);
        auto button = alert.buttonAtIndex(index);
        ASSERT_TRUE(button);
        platform::Point center = button->convertPointToView(button->bounds().center(), nullptr);
        platform::Application::shared().handleTouch(platform::TouchPhase::Began, center);
        platform::Application::shared().handleTouch(platform::TouchPhase::Ended, center);
        platform::RunLoop::main().runFor(1.0);
    }

    // The ad client's texts in French from here on (the localizer reads its
    // table once per process, and ctest gives each test a process).
    static void useFrenchTexts()
    {
        (void)platform::FileManager::writeAtomically(AdwickLocalizer::stringsPathForLanguage("fr"), std::string_view(
            "\"Cancel\" = \"Annuler\";\n\"Call %@?\" = \"Appeler le %@ ?\";\n\"Call\" = \"Appeler\";\n"
            "\"Add %@ to your Address Book?\" = \"Ajouter %@ à vos contacts ?\";\n\"Add\" = \"Ajouter\";\n"));
    }

    // Real time: downloads run on the network thread.
    bool waitFor(const std::function<bool()>& condition) { return platform::RunLoop::main().runUntil(condition, 15.0); }

    static constexpr const char* staticHost = "http://static.adwick.test";
    static constexpr const char* trackingHost = "http://clicks.adwick.test";

    ManualClockScope clockScope;
    SandboxScope sandbox;
    TemporaryDirectory contactsFolder;
    std::shared_ptr<platform::SystemURLHandler> urlHandler = platform::SystemURLHandler::create();
    std::mutex logMutex;
    std::vector<std::string> logged;
};

}  // namespace testing_support
