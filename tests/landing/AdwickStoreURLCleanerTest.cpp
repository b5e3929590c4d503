/*
 * Tests a cleaner for store links in two parts. A table drives the three static checks: whether a
 * URL is a store URL, whether it might redirect, and what it looks like rebuilt. The follow tests
 * create a cleaner with a recording delegate and run the main loop until a URL is reported. The
 * delegate records the URL, opens it through the shared Application and drops the cleaner it
 * holds. The test reads the opened URLs back from the Application's system URL handler and the
 * sandbox server's request log.
 */
#include "ads/landing/AdwickStoreURLCleaner.h"

#include "SandboxScope.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemURLHandler.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace platform;

namespace {

// Parses a literal URL and records a test failure naming the text if it does not parse, so a typo
// in a case shows up at its source rather than as a later mismatch.
URL url(const char* text)
{
    auto parsed = URL::parse(text);
    EXPECT_TRUE(parsed) << text;
    // Falls back to a fixed parsable URL so the table loop can go on to its other checks after a
    // bad entry.
    return parsed.value_or(*URL::parse("http://invalid.test/"));
}

TEST(AdwickStoreURLCleanerTest, RecognisesAndRebuildsStoreLinks)
{
    struct Case {
        const char* url;
        bool store;
        bool mightRedirect;
        const char* rebuilt;
    } cases[] = {
        {"http://apps.store.test/app/soundpad/id1001?mt=8", true, false, "http://apps.store.test/app/soundpad/id1001?mt=8"},
        {"https://buy.store.test/app/x/id2?a=1&b=2", true, false, "http://apps.store.test/app/x/id2?a=1&b=2"},
        {"http://ax.apps.store.test/app/y/id3", true, false, "http://apps.store.test/app/y/id3"},
        {"http://AX.BUY.store.test/z", true, false, "http://apps.store.test/z"},
        {"http://click.affiliate.test/click?offer=7", true, true, "http://apps.store.test/click?offer=7"},
        {"itms://apps.store.test/app/w/id4", true, false, "http://apps.store.test/app/w/id4"},
        {"itms://elsewhere.test/app/w/id4", true, true, "http://apps.store.test/app/w/id4"},
        {"http://www.demo.test/apps.store.test", false, true, "http://apps.store.test/apps.store.test"},
        {"http://apps.store.test.evil.test/", false, true, "http://apps.store.test/"},
        {"http://xax.apps.store.test/", false, true, "http://apps.store.test/"},
    };
    for (const auto& c : cases) {
        URL source = url(c.url);
        EXPECT_EQ(AdwickStoreURLCleaner::isStoreURL(source), c.store) << c.url;
        EXPECT_EQ(AdwickStoreURLCleaner::storeURLMightHaveRedirects(source), c.mightRedirect) << c.url;
        EXPECT_EQ(AdwickStoreURLCleaner::cleanStoreURLWithURL(source).absoluteString(), c.rebuilt) << c.url;
    }
}

class RecordingCleanerDelegate : public AdwickStoreURLCleanerDelegate {
public:
    std::vector<std::string> generated;
    std::shared_ptr<AdwickStoreURLCleaner> cleaner;
    // Checks that the reporting cleaner is the one this delegate holds, then releases it from
    // inside its own callback. This covers a cleaner being destroyed while it notifies its
    // delegate.
    void cleanerDidGenerateURL(AdwickStoreURLCleaner& reporter, const URL& generatedURL) override
    {
        EXPECT_EQ(&reporter, cleaner.get());
        generated.push_back(generatedURL.absoluteString());
        Application::shared().openURL(generatedURL);
        cleaner.reset();
    }
};

class AdwickStoreURLCleanerFollowTest : public ::testing::Test {
protected:
    void SetUp() override { Application::shared().resetForTesting(); }
    void TearDown() override { Application::shared().resetForTesting(); }
    std::vector<std::string> opened() const
    {
        std::vector<std::string> urls;
        for (const auto& u : Application::shared().systemURLHandler()->openedURLs())
            urls.push_back(u.absoluteString());
        return urls;
    }
    void follow(const URL& link)
    {
        // Replaces any earlier cleaner. The delegate owns the new one, so a report that resets it
        // leaves the test with a null pointer.
        delegate->cleaner = AdwickStoreURLCleaner::create(link, delegate);
    }

    testing_support::SandboxScope sandbox;
    std::shared_ptr<RecordingCleanerDelegate> delegate = std::make_shared<RecordingCleanerDelegate>();
};

// A host already on the store is expected to be opened during create, with no network request and
// no delegate report.
TEST_F(AdwickStoreURLCleanerFollowTest, AStoreHostOpensAtOnceRebuilt)
{
    follow(url("https://ax.buy.store.test/app/soundpad/id1001"));
    EXPECT_EQ(opened(), std::vector<std::string>{"http://apps.store.test/app/soundpad/id1001"});
    // The cleaner is still alive here because the delegate was never called and so never released
    // it.
    EXPECT_FALSE(delegate->cleaner->isFollowing());
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(delegate->generated.empty());
    // An always-true matcher makes this check that the server log holds no entries at all.
    EXPECT_TRUE(sandbox.server().requestLog().entriesMatching([](const auto&) { return true; }).empty());
}

// The affiliate link redirects twice, and the report is the middle hop rebuilt on the final host.
// The delegate has opened the same URL and released the cleaner.
TEST_F(AdwickStoreURLCleanerFollowTest, ATwoHopChainReportsTheMiddleAddressRebuilt)
{
    follow(url("http://click.affiliate.test/click?offer=1001"));
    // runUntil returns whether the condition became true within the 20-second limit, so a hang
    // fails the assertion instead of blocking the test.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate->generated.empty(); }, 20));
    // click.affiliate.test -> ax.apps.store.test -> apps.store.test
    EXPECT_EQ(delegate->generated, std::vector<std::string>{"http://apps.store.test/app/soundpad/id1001?mt=8&partner=tw"});
    EXPECT_EQ(opened(), delegate->generated);
    EXPECT_FALSE(delegate->cleaner);
}

TEST_F(AdwickStoreURLCleanerFollowTest, AChainWithoutRedirectGivesTheLinkRebuilt)
{
    follow(url("itms://www.demo.test/page1.html"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate->generated.empty(); }, 20));
    // The store scheme is not loadable: the failure hands the link back unchanged.
    EXPECT_EQ(delegate->generated, std::vector<std::string>{"itms://www.demo.test/page1.html"});

    // Clears the earlier report so the next wait cannot be satisfied by it. follow then replaces
    // the cleaner with a new one.
    delegate->generated.clear();
    follow(url("http://click.affiliate.test/elsewhere"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate->generated.empty(); }, 20));
    EXPECT_EQ(delegate->generated, std::vector<std::string>{"http://apps.store.test/elsewhere"});
}

TEST_F(AdwickStoreURLCleanerFollowTest, ARedirectLoopEndsWithTheLinkUnchanged)
{
    httplib::Server loop;
    // Answers every request for /loop with a 302 back to /loop, so redirects never end.
    loop.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop", 302); });
    // Binds to a free loopback port and returns its number, which goes into the link.
    int port = loop.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { loop.listen_after_bind(); });
    std::string link = "http://127.0.0.1:" + std::to_string(port) + "/loop";
    follow(url(link.c_str()));
    bool reported = RunLoop::main().runUntil([&] { return !delegate->generated.empty(); }, 20);
    // Stops and joins the server before any assertion can return early. Destroying a joinable
    // std::thread would terminate the process.
    loop.stop();
    serving.join();
    ASSERT_TRUE(reported);
    EXPECT_EQ(delegate->generated, std::vector<std::string>{link});
}

TEST_F(AdwickStoreURLCleanerFollowTest, ACancelledCleanerReportsNothingAndLeavesNothingRunning)
{
    // A 5-second delay on /click keeps the cleaner following long enough to release it mid-load.
    sandbox.server().faults().set("/click", sandbox::FaultSwitches::Fault::fromQuery("delay=5"));
    follow(url("http://click.affiliate.test/click?offer=9"));
    EXPECT_TRUE(delegate->cleaner->isFollowing());
    // The weak pointer shows that the delegate held the only strong reference, so resetting it
    // destroys the cleaner.
    std::weak_ptr<AdwickStoreURLCleaner> weak = delegate->cleaner;
    delegate->cleaner.reset();
    EXPECT_TRUE(weak.expired());
    // Runs the loop for 0.3 seconds so that any late callback from the destroyed cleaner would
    // show up as a report or an opened URL.
    RunLoop::main().runFor(0.3);
    EXPECT_TRUE(delegate->generated.empty());
    EXPECT_TRUE(opened().empty());
}

}  // namespace
