/*
 * Tests AdwickURLDownload against the sandbox server, checking both the callbacks and the requests
 * the server saw. makeDownload wires each download's success and failure callbacks into the
 * fixture's shared Recorder, and each test then runs the main run loop until a call lands. The
 * callbacks capture the recorder weakly and cancel the download after recording. Several tests
 * drop their own pointer to the download at once, relying on a loading download to keep itself
 * alive until it reports.
 */
#include "ads/core/AdwickURLDownload.h"

#include "AdsTestEnvironment.h"
#include "SandboxScope.h"
#include "platform/core/Device.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Records every callback; the downloads in these tests use it as delegate.
struct Recorder {
    // Calls in arrival order; tests compare against a one-element vector, so a second callback for
    // the same download fails them.
    std::vector<std::string> calls;
    std::optional<int> errorCode;
    std::string body;
};

class AdwickURLDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::AdsTestEnvironment::shared(); }

    // The callbacks hold only a weak_ptr, so resetting or replacing `recorder` leaves them with
    // nothing to write to rather than keeping the old one alive.
    std::shared_ptr<AdwickURLDownload> makeDownload()
    {
        auto download = AdwickURLDownload::create();
        download->setDelegate(recorder);
        std::weak_ptr<Recorder> weak = recorder;
        download->setSuccessSelector([weak](AdwickURLDownload& d) {
            if (auto r = weak.lock()) {
                r->calls.push_back("success");
                r->body = d.data();
            }
            d.cancel();
        });
        download->setFailureSelector([weak](AdwickURLDownload& d) {
            if (auto r = weak.lock()) {
                r->calls.push_back("failure");
                r->errorCode = d.error()->code();
            }
            d.cancel();
        });
        return download;
    }
    // Runs the main loop until the first call is recorded or 15 seconds pass; false on timeout,
    // which callers assert on.
    bool waitForCallback() { return RunLoop::main().runUntil([&] { return !recorder->calls.empty(); }, 15.0); }
    void settle() { RunLoop::main().runFor(0.3); }  // real time: let anything late arrive

    testing_support::SandboxScope sandbox;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

}  // namespace

TEST(AdwickURLDownloadUserAgentTest, FormatsTheDeviceFacts)
{
    // The expected string shows the version's dots turned into underscores ("3.1.2" to "3_1_2")
    // and the locale lowercased ("en_US" to "en_us").
    EXPECT_EQ(AdwickURLDownload::formatUserAgent("iPhone", "iPhone OS", "3.1.2", "iPhone1,2", "en_US"),
              "Mozilla/5.0 (iPhone; U; CPU iPhone OS 3_1_2 like Mac OS X; HW iPhone1,2; en_us) AppleWebKit/525.18.1 "
              "(KHTML, like Gecko) (Adwick-SDK-20090609)");
}

TEST_F(AdwickURLDownloadTest, LoadsTrimmedURLWithTheHeaders)
{
    auto download = makeDownload();
    download->setIdentifier("back");
    // Leading spaces and the trailing newline are stripped before the request; targetURL reports
    // the trimmed address.
    download->loadContentsOfURLAtString("  http://static.adwick.test/static/iphone/browser/back.png\n");
    EXPECT_EQ(download->targetURL(), "http://static.adwick.test/static/iphone/browser/back.png");
    download.reset();  // the download keeps itself alive while loading
    ASSERT_TRUE(waitForCallback());
    settle();
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"success"});
    // A PNG file's signature carries "PNG" in bytes 1 to 3, so this checks the served image came
    // through unaltered.
    EXPECT_EQ(recorder->body.substr(1, 3), "PNG");
    auto requests = sandbox.requestsTo("/static/iphone/browser/back.png");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].host, "static.adwick.test");
}

// Schemes are case-insensitive, and the trimmed white space is Unicode's, as
// addresses copied from a page may carry no-break or ideographic spaces.
TEST_F(AdwickURLDownloadTest, AcceptsAnyCaseOfSchemeAndTrimsUnicodeSpace)
{
    const std::string path = "/static/iphone/browser/back.png";
    // The scheme's case is kept as written in targetURL; only the surrounding white space is
    // removed.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP://static.adwick.test" + path, "HTTP://static.adwick.test" + path},
        {"Http://static.adwick.test" + path, "Http://static.adwick.test" + path},
        {"\u00A0\u3000http://static.adwick.test" + path + "\u2028\u00A0", "http://static.adwick.test" + path},
    };
    for (const auto& [address, target] : cases) {
        SCOPED_TRACE(address);
        // A fresh recorder per case, so waitForCallback waits for this case's call instead of
        // returning at once on the previous one.
        recorder = std::make_shared<Recorder>();
        auto download = makeDownload();
        download->loadContentsOfURLAtString(address);
        EXPECT_EQ(download->targetURL(), target);
        download.reset();
        ASSERT_TRUE(waitForCallback());
        EXPECT_EQ(recorder->calls, std::vector<std::string> {"success"});
    }
    // One request per case: three addresses, three requests to the same path.
    EXPECT_EQ(sandbox.requestsTo(path).size(), 3u);
}

TEST_F(AdwickURLDownloadTest, PostsTheBody)
{
    auto download = makeDownload();
    // Passing a body makes the download send a POST carrying it.
    download->loadContentsOfURLAtString("http://clicks.adwick.test/click?id=1", std::string("{\"interactions\":[]}"));
    ASSERT_TRUE(waitForCallback());
    auto requests = sandbox.requestsTo("/click");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "{\"interactions\":[]}");
}

TEST_F(AdwickURLDownloadTest, FailuresGiveExactlyOneCallbackWithTheirCode)
{
    // The truncate fault cuts the image's body short, which must surface as ConnectionFailed
    // rather than an HTTP status failure.
    sandbox.server().faults().set("/static/iphone/img/url.png", sandbox::FaultSwitches::Fault::fromQuery("truncate=1"));
    struct Case {
        const char* url;
        int code;
    } cases[] = {
        {"http://www.demo.test/missing-page", AdwickURLDownload::HTTPStatusFailure},
        {"http://static.adwick.test/static/iphone/img/url.png", AdwickURLDownload::ConnectionFailed},
        {"ftp://www.demo.test/file", AdwickURLDownload::ConnectionCreationFailed},
        {"file:///etc/passwd", AdwickURLDownload::ConnectionCreationFailed},
        {"javascript:alert(document.cookie)", AdwickURLDownload::ConnectionCreationFailed},
        {"data:text/plain;base64,SGVsbG8=", AdwickURLDownload::ConnectionCreationFailed},
        {"adwick-custom://www.demo.test/file", AdwickURLDownload::ConnectionCreationFailed},
        {"http:///no-host", AdwickURLDownload::ConnectionCreationFailed},
        {"not a url at all", AdwickURLDownload::ConnectionCreationFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // errorCode is not reset here; each failure callback overwrites it.
        recorder->calls.clear();
        // The returned pointer is a temporary, dropped at once; the download must live on by
        // itself to report.
        makeDownload()->loadContentsOfURLAtString(c.url);
        ASSERT_TRUE(waitForCallback());
        // Gives a duplicate callback time to arrive before the exactly-one check.
        settle();
        EXPECT_EQ(recorder->calls, std::vector<std::string> {"failure"});
        EXPECT_EQ(recorder->errorCode, c.code);
    }
}

TEST_F(AdwickURLDownloadTest, BodyBeyondTheLimitFailsInsteadOfExhaustingMemory)
{
    sandbox.server().faults().set("/static/iphone/img/url.png", sandbox::FaultSwitches::Fault::fromQuery("huge=1"));
    makeDownload()->loadContentsOfURLAtString("http://static.adwick.test/static/iphone/img/url.png");
    ASSERT_TRUE(waitForCallback());
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"failure"});
    EXPECT_EQ(recorder->errorCode, AdwickURLDownload::ConnectionFailed);
}

TEST_F(AdwickURLDownloadTest, CancelledDownloadSendsNothing)
{
    // The delay keeps the response from arriving before cancel runs.
    sandbox.server().faults().set("/slow", sandbox::FaultSwitches::Fault::fromQuery("delay=0.3"));
    auto download = makeDownload();
    download->loadContentsOfURLAtString("http://www.demo.test/slow");
    download->cancel();
    // Longer than the 0.3-second delay, so a late response would have had time to be reported.
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(AdwickURLDownloadTest, GoneDelegateHearsNothing)
{
    auto download = makeDownload();
    download->loadContentsOfURLAtString("http://static.adwick.test/static/iphone/browser/back.png");
    // With the recorder gone, the callbacks' weak lock fails and they only cancel.
    recorder.reset();
    RunLoop::main().runFor(1.0);
    SUCCEED();  // no crash and no call into a destroyed delegate (the sanitizer build checks)
}

TEST_F(AdwickURLDownloadTest, DescriptionNamesIdentifierAndURL)
{
    auto download = makeDownload();
    download->setIdentifier("fr");
    download->loadContentsOfURLAtString("http://www.demo.test/");
    EXPECT_NE(download->description().find(" identifier:fr url:http://www.demo.test/>"), std::string::npos);
    download->cancel();
}
