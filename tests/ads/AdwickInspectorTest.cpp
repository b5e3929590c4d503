/*
 * Drives real banners against the sandbox ad server and checks the events the inspector streams to
 * an InspectorEvents listener. The fixture opens a visible window. startBanner queues a catalog
 * answer, attaches a banner and waits until the test host is told of an ad or a failure. The
 * helpers then compare the stream's request, download and click events with the sandbox's request
 * log in both directions, and check that every event's JSON line is well formed. Tests cover each
 * ad form end to end, each injected fault on the ad request, a hostile answer body, and the case
 * with no observer.
 */
#include "AdTestSupport.h"
#include "InspectorTestSupport.h"

#include "ads/core/AdwickController.h"
#include "ads/core/AdwickURLDownload.h"
#include "ads/core/AdwickViewInternal.h"
#include "ads/views/AdwickSingleAdView.h"
#include "platform/core/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemURLHandler.h"
#include "platform/ui/Window.h"
#include "sandbox/FaultSwitches.h"

using namespace platform;
using namespace adstest;
using Kind = AdwickInspectorEvent::Kind;

namespace {

// The query of a logged request as the server decoded it: keys and values in order.
std::vector<std::pair<std::string, std::string>> decodedQuery(const std::string& query)
{
    // Splits on '&', then on the first '=' of each pair. A pair with no '=' gets an empty value,
    // so "a=1&b" gives (a,1) and (b,""). A piece that fails to unescape becomes "?" rather than
    // stopping the comparison.
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t equals = pair.find('=');
        std::string key = pair.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        pairs.emplace_back(URL::percentUnescape(key).value_or("?"), URL::percentUnescape(value).value_or("?"));
        // Steps past the '&'. After the last pair, start reaches or passes the end, so a trailing
        // '&' adds no empty pair and an empty query yields none.
        start = end + 1;
    }
    return pairs;
}

class AdwickInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called for its effect of setting up the shared ads environment before the application is
        // reset.
        testing_support::AdsTestEnvironment::shared();
        Application::shared().resetForTesting();
        window = Window::create(Screen::mainScreen().bounds());
        window->setHidden(false);
    }
    void TearDown() override
    {
        // The banner is released before the window that holds it. The application is reset again
        // so the next test starts from the same state.
        banner.reset();
        window.reset();
        Application::shared().resetForTesting();
    }

    // A banner whose first ad is `name`, on screen; waits for the ad's fate.
    void startBanner(const std::string& name)
    {
        // An empty name leaves the catalog as it is, for a test that has queued its own raw
        // answer.
        if (!name.empty()) {
            EXPECT_TRUE(sandbox.server().catalog().serveNext(name));
        }
        banner = AdwickView::requestAdWithDelegate(host);
        banner->setFrame(Rect(0, 432, 320, 48));
        window->addSubview(banner);
        // Returns once the host has either received an ad or failed. A timed-out wait is a
        // non-fatal expectation, so the caller's own checks still run.
        EXPECT_TRUE(waitFor([&] { return host->received + host->failed > 0; }));
    }
    std::shared_ptr<AdwickController> controller() const { return controllerOf(banner); }
    std::shared_ptr<AdwickSingleAdView> shownView() const { return displayedAdView(*banner); }
    // The stream's requests: the ad request, every download and the click report.
    std::vector<const AdwickInspectorEvent*> requestEvents() const
    {
        std::vector<const AdwickInspectorEvent*> found;
        for (const auto& event : events->events) {
            // These three kinds stand for network requests, so only they are matched with the log.
            if (event.kind() == Kind::Request || event.kind() == Kind::Download || event.kind() == Kind::Click)
                found.push_back(&event);
        }
        return found;
    }
    static bool sameRequest(const AdwickInspectorEvent& event, const sandbox::RequestLog::Entry& entry)
    {
        auto url = URL::parse(event.field("url") ? event.field("url")->string() : "");
        // Requests match on host, path and the whole query string; scheme, port and method are not
        // compared here.
        return url && url->host() == entry.host && url->path() == entry.path && url->query().value_or("") == entry.query;
    }
    // Every request the sandbox logged is in the stream with the same
    // parameters (and body), and the stream tells of no request the sandbox never had.
    void expectStreamMatchesRequestLog()
    {
        auto logged = sandbox.server().requestLog().entries();
        ASSERT_FALSE(logged.empty());
        auto streamed = requestEvents();
        for (const auto& entry : logged) {
            SCOPED_TRACE(entry.method + " " + entry.host + entry.path + "?" + entry.query);
            const AdwickInspectorEvent* match = nullptr;
            // Counting matches catches a request told twice as well as one not told at all.
            int matches = 0;
            for (const auto* event : streamed) {
                if (sameRequest(*event, entry)) {
                    match = event;
                    ++matches;
                }
            }
            ASSERT_TRUE(match) << "a logged request the stream does not have";
            EXPECT_EQ(matches, 1) << "told as more than one request";
            // Only the ad request carries its parameters as a params field. They are compared in
            // order with the query as the server decoded it.
            if (match->kind() == Kind::Request) {
                std::vector<std::pair<std::string, std::string>> params;
                for (const auto& param : match->field("params")->entries())
                    params.emplace_back(param.key.string(), param.value.string());
                EXPECT_EQ(params, decodedQuery(entry.query));
            }
            if (match->kind() == Kind::Click) {
                EXPECT_EQ(match->field("method")->string(), entry.method);
                // Only a POST click has a body to compare.
                if (entry.method == "POST") {
                    EXPECT_EQ(match->field("body")->string(), entry.body);
                }
            }
        }
        // The reverse check: every streamed request must appear in the log.
        for (const auto* event : streamed) {
            bool logged_ = std::any_of(logged.begin(), logged.end(), [&](const auto& entry) { return sameRequest(*event, entry); });
            EXPECT_TRUE(logged_) << "the stream has a request the sandbox never had: " << event->jsonLine();
        }
    }
    void expectEveryLineWellFormed()
    {
        for (const auto& event : events->events)
            EXPECT_TRUE(isStreamLine(event.jsonLine()));
    }
    const std::vector<URL>& openedURLs() { return Application::shared().systemURLHandler()->openedURLs(); }

    // Members are built in this order before SetUp runs, so the listener exists before any banner
    // and hears every event of the test.
    testing_support::ManualClockScope clock;
    testing_support::SandboxScope sandbox;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::shared_ptr<AdwickView> banner;
    std::shared_ptr<Window> window;
    std::shared_ptr<InspectorEvents> events = InspectorEvents::listen();
};

// One ad of each form from request to display (and, where the landing page
// makes no request of its own, to its click), against the sandbox's log.
TEST_F(AdwickInspectorTest, TheStreamOfEachFormMatchesTheSandboxRequestLog)
{
    // pixels is how many pixel downloads the ad must make. landingPage is the page kind the
    // Landing event must name after the click.
    struct Row {
        const char* input;
        const char* form;
        int medium;
        int pixels;
        const char* landingPage;  // clicked when set
    };
    const Row rows[] = {
        {"11-video-text", "text", AdwickAd::TextAd, 0, "outside"},
        {"06-store-banner", "image banner", AdwickAd::ImageBanner, 2, "store"},
        {"09-url-flex", "flex", AdwickAd::TextAd, 0, nullptr},
        {"08-url-search", "search", AdwickAd::SearchAd, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        // The log, the events and the host are reset for each row, so each row's checks see only
        // its own ad's traffic.
        sandbox.server().requestLog().clear();
        events->events.clear();
        host = std::make_shared<TestHost>();
        startBanner(row.input);
        ASSERT_EQ(host->received, 1);
        auto shown = shownView();
        ASSERT_TRUE(shown);
        // The ad's inspector number is the key that picks this ad's events out of the stream.
        const uint64_t ad = shown->ad()->inspectorNumber();
        // Rendering the screen draws the ad, so a Drawn event can be checked for it below.
        Compositor(2).renderScreen();
        if (row.landingPage) {
            // Two interaction entries, so the Click event's data must show exactly two.
            Value data = Value::dictionary({{"interactions", Value::array({"0,10,20,0.100000", "1,10,20,0.200000"})}});
            controller()->clickWithData(*shown, data);
            // The click counts as done once a Landing event for this ad arrives.
            ASSERT_TRUE(waitFor([&] { return !events->ofKind(Kind::Landing, ad).empty(); }));
        }
        // Waits for exactly the row's number of pixel downloads. The image banner needs 2; the
        // other rows need 0, which holds at once.
        ASSERT_TRUE(waitFor([&] {
            auto pixelDownloads = 0;
            for (const auto* download : events->ofKind(Kind::Download, ad))
                pixelDownloads += download->field("purpose")->asString() == "pixel";
            return pixelDownloads == row.pixels;
        }));
        settle();

        auto responses = events->ofKind(Kind::Response, ad);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0]->field("form")->asString(), row.form);
        EXPECT_EQ(responses[0]->field("medium")->asInteger(), row.medium);
        EXPECT_EQ(responses[0]->field("status")->asInteger(), 200);
        auto served = sandbox.server().catalog().find(row.input);
        ASSERT_TRUE(served);
        // The body field holds the answer byte for byte, and the bytes field holds its length.
        EXPECT_EQ(responses[0]->field("body")->asString(), served->json) << "the answer as received";
        EXPECT_EQ(size_t(responses[0]->field("bytes")->asInteger()), served->json.size());
        EXPECT_EQ(events->ofKind(Kind::Request, ad).size(), 1u);
        EXPECT_EQ(events->ofKind(Kind::Drawn, ad).size(), 1u);
        EXPECT_EQ(events->ofKind(Kind::Pixel, ad).size(), size_t(row.pixels));
        // The message after << is streamed only when the expectation fails. Only then is the
        // vector non-empty, so the [0] is reached only then.
        EXPECT_TRUE(events->ofKind(Kind::Failure).empty()) << events->ofKind(Kind::Failure)[0]->jsonLine();

        // The states in order, each with its name.
        std::vector<std::string> states;
        for (const auto* state : events->ofKind(Kind::State, ad))
            states.push_back(state->field("name")->string());
        ASSERT_GE(states.size(), 3u);
        // The first state must be loadingBrowserIcons; requestSent and loaded need only appear
        // somewhere in the list.
        EXPECT_EQ(states[0], "loadingBrowserIcons");
        EXPECT_NE(std::find(states.begin(), states.end(), "requestSent"), states.end());
        EXPECT_NE(std::find(states.begin(), states.end(), "loaded"), states.end());
        // Drawn comes after loaded.
        auto loadedAt = std::find_if(events->events.begin(), events->events.end(), [&](const auto& event) {
            // Found by the numeric state field rather than its name, so this also ties the state
            // number to AdwickAd::Loaded.
            return event.ad() == ad && event.kind() == Kind::State && event.field("state")->asInteger() == AdwickAd::Loaded;
        });
        auto drawnAt = std::find_if(events->events.begin(), events->events.end(),
                                    [&](const auto& event) { return event.ad() == ad && event.kind() == Kind::Drawn; });
        // Both iterators come from the same vector, so comparing them orders the two events by
        // their position in the stream.
        EXPECT_LT(loadedAt, drawnAt);

        if (row.landingPage) {
            auto clicks = events->ofKind(Kind::Click, ad);
            ASSERT_EQ(clicks.size(), 1u);
            // The two interactions sent with the click arrive in its data field.
            EXPECT_EQ(clicks[0]->field("data")->find("interactions")->size(), 2u);
            auto answers = events->ofKind(Kind::ClickResponse, ad);
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0]->field("status")->asInteger(), 200);
            auto landings = events->ofKind(Kind::Landing, ad);
            EXPECT_EQ(landings[0]->field("page")->asString(), row.landingPage);
            EXPECT_FALSE(landings[0]->field("reason")->asString().empty());
            EXPECT_TRUE(landings[0]->field("destination")->isString());
        }
        expectStreamMatchesRequestLog();
        expectEveryLineWellFormed();
        // Removed and released so the next row starts with no banner on screen.
        banner->removeFromSuperview();
        banner.reset();
    }
}

// Every fault the sandbox can inject into the ad request shows in the stream
// as the failure it causes, with its error's domain and code.
TEST_F(AdwickInspectorTest, EachSandboxFaultIsAFailureRow)
{
    // A row whose stage is nullptr expects the ad to load with no failure. Any other row expects
    // exactly one Failure event with that stage, domain and code.
    struct Row {
        const char* input;  // the fault switch
        const char* stage;  // nullptr: the ad still loads
        std::string_view domain;
        int code;
    };
    // truncate, huge and reset all reach the client as a failed connection, and a 500 has its own
    // HTTP-status code. garbage gets through the download but is refused in AdwickAd's domain as
    // an answer that is not an object.
    const Row rows[] = {
        {"status=500", "request", AdwickURLDownload::errorDomain, AdwickURLDownload::HTTPStatusFailure},
        {"truncate=1", "request", AdwickURLDownload::errorDomain, AdwickURLDownload::ConnectionFailed},
        {"garbage=1", "request", AdwickAd::errorDomain, AdwickAd::AnswerNotAnObject},
        {"huge=1", "request", AdwickURLDownload::errorDomain, AdwickURLDownload::ConnectionFailed},
        {"reset=1", "request", AdwickURLDownload::errorDomain, AdwickURLDownload::ConnectionFailed},
        // A delay under the time-out only makes the answer late.
        {"delay=1", nullptr, {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        events->events.clear();
        // The fault applies only to the ad request path and is cleared again at the end of each
        // row.
        sandbox.server().faults().set("/ad_source.php", sandbox::FaultSwitches::Fault::fromQuery(row.input));
        host = std::make_shared<TestHost>();
        // startBanner has already waited for the ad's fate, so the failure or the response is in
        // the stream by now.
        startBanner("01-url-text");
        auto failures = events->ofKind(Kind::Failure);
        if (!row.stage) {
            EXPECT_EQ(host->received, 1);
            EXPECT_TRUE(failures.empty());
            ASSERT_EQ(events->ofKind(Kind::Response).size(), 1u);
        } else {
            EXPECT_EQ(host->failed, 1);
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0]->field("stage")->asString(), row.stage);
            EXPECT_EQ(failures[0]->field("domain")->asString(), row.domain);
            EXPECT_EQ(failures[0]->field("code")->asInteger(), row.code);
            EXPECT_FALSE(failures[0]->field("message")->asString().empty());
            auto states = events->ofKind(Kind::State);
            ASSERT_FALSE(states.empty());
            // The last State event of a failed load is named failed.
            EXPECT_EQ(states.back()->field("name")->asString(), "failed");
        }
        expectEveryLineWellFormed();
        sandbox.server().faults().clearAll();
        banner.reset();
    }
}

// Whatever the ad server sends (bytes that are not UTF-8, control
// characters, escapes of lone surrogates), the stream stays valid JSON lines.
TEST_F(AdwickInspectorTest, HostileAnswersStayValidLines)
{
    // The answer is JSON in form but carries escapes and bytes in its values and in a key that the
    // stream must re-encode.
    std::string answer = "{\"text\": \"caf\xC3\xA9 \\ud800 \\u0001\", \"6\": \"url\", \"jsonp_url\": \"http://clicks.adwick.test/\xFF\xFE\","
                         " \"204\": \"/static/iphone/ads/\x80.png\", \"\xC0\xAF\": [1e308, \"\\n\"]}";
    // Queued as raw text instead of a catalog name, which is why startBanner gets an empty name.
    sandbox.server().catalog().serveNextAnswer(answer);
    startBanner("");
    settle();
    auto responses = events->ofKind(Kind::Response);
    ASSERT_EQ(responses.size(), 1u);
    // The byte count is of the answer exactly as it was sent.
    EXPECT_EQ(responses[0]->field("bytes")->asInteger(), long(answer.size()));
    // The answer must lead to at least one Failure event; which one is not pinned.
    EXPECT_FALSE(events->ofKind(Kind::Failure).empty());
    expectEveryLineWellFormed();
}

// Nobody listening: the ad client builds no event.
TEST_F(AdwickInspectorTest, NothingIsRecordedWithoutAnObserver)
{
    // With the fixture's listener removed, isListening is false. The banner still loads, and the
    // listener's list must stay empty.
    AdwickInspector::shared().removeObserver(*events);
    EXPECT_FALSE(AdwickInspector::isListening());
    startBanner("01-url-text");
    EXPECT_EQ(host->received, 1);
    EXPECT_TRUE(events->events.empty());
}

}  // namespace
