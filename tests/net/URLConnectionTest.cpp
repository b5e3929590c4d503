/*
 * Tests URLConnection against the suite's sandbox server, which the fixture installs as proxy for
 * each test, and against a small raw socket server. Most tests call load, which creates a
 * connection with a RecordingDelegate and runs the main loop until the delegate sees a finish or a
 * failure. Assertions read the ordered delegate events, the response, the body and the server's
 * request log. Fault switches on the sandbox server add delays, truncation, endless bodies, forced
 * statuses and resets, and each test clears them in SetUp and TearDown.
 */
#include "NetTestSupport.h"

#include "platform/net/URLError.h"

using namespace nettest;
using platform::RunLoop;
using platform::URLConnection;
using platform::URLError;
using platform::URLRequest;

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// A loopback server that is not HTTP at all: it answers every connection
// with fixed bytes (nothing, or garbage) and then resets or closes it.
class RawServer {
public:
    // Binds to port 0 on loopback, the zero-initialised address, so the kernel picks a free port,
    // which getsockname then reads back. The thread serves one connection at a time. It reads
    // once, sends the fixed reply, and on reset sets a zero linger so close sends a reset rather
    // than an orderly close. accept fails, and the thread returns, only once the destructor shuts
    // the listener down.
    RawServer(std::string reply, bool reset)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, reply = std::move(reply), reset] {
            for (;;) {
                int connection = accept(listener_, nullptr, nullptr);
                if (connection < 0)
                    return;
                char request[4096];
                [[maybe_unused]] auto received = recv(connection, request, sizeof request, 0);
                if (!reply.empty())
                    [[maybe_unused]] auto sent = send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
                if (reset) {
                    linger hard {1, 0};
                    setsockopt(connection, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                }
                close(connection);
            }
        });
    }
    // shutdown must come before join: it wakes the blocked accept with an error so the thread can
    // leave its loop. Joining first would hang.
    ~RawServer()
    {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

class URLConnectionTest : public SandboxTest {
protected:
    // Returns the method and body of the latest logged request for the path, or "(none)". A
    // request with no body shows as "GET " with a trailing space.
    static std::string lastBodyFor(const std::string& path)
    {
        auto entries = server().requestLog().entriesMatching([&](const auto& e) { return e.path == path; });
        return entries.empty() ? "(none)" : entries.back().method + " " + entries.back().body;
    }
};

// A plain page yields exactly one response, one or more data callbacks, which the delegate merges
// into one "data" event, and a finish. The connection ends in the Finished state.
TEST_F(URLConnectionTest, DeliversResponseDataAndFinishInOrder)
{
    auto result = load("http://www.demo.test/page1.html");
    EXPECT_EQ(result.delegate->events, (std::vector<std::string> {"response 200", "data", "finish"}));
    EXPECT_EQ(result.delegate->response->url().absoluteString(), "http://www.demo.test/page1.html");
    EXPECT_EQ(result.delegate->response->mimeType(), "text/html");
    EXPECT_NE(result.delegate->body.find("<title>A Quiet Page</title>"), std::string::npos);
    EXPECT_EQ(result.connection->state(), URLConnection::State::Finished);
}

// 404, a fault-forced 503 and a 502 for an unknown host each arrive as a response followed by a
// finish, with exactly one ending and no failure.
TEST_F(URLConnectionTest, ErrorStatusesArriveAsResponsesNotFailures)
{
    server().faults().set("/page2.html", sandbox::FaultSwitches::Fault::fromQuery("status=503"));
    for (auto [url, status] : {std::pair {"http://www.demo.test/missing", 404}, {"http://www.demo.test/page2.html", 503},
             {"http://static.adwick.test/static/iphone/i18n/20090609/it.strings", 404}, {"http://nowhere.test/", 502}}) {
        SCOPED_TRACE(url);
        auto result = load(url);
        ASSERT_TRUE(result.delegate->response);
        EXPECT_EQ(result.delegate->response->statusCode(), status);
        EXPECT_EQ(result.delegate->events.back(), "finish");
        EXPECT_EQ(result.delegate->endings, 1);
    }
}

// Each hop is reported to willSendRequest with its 302. currentRequest ends on the last host while
// originalRequest keeps the first.
TEST_F(URLConnectionTest, RedirectsAreShownHopByHop)
{
    auto result = load("http://click.affiliate.test/click?offer=1001");
    EXPECT_EQ(result.delegate->redirects,
        (std::vector<std::string> {
            "http://click.affiliate.test/click?offer=1001 -> http://ax.apps.store.test/app/soundpad/id1001?mt=8&partner=tw",
            "http://ax.apps.store.test/app/soundpad/id1001?mt=8&partner=tw -> http://apps.store.test/app/soundpad/id1001?mt=8&partner=tw",
        }));
    EXPECT_EQ(result.delegate->events,
        (std::vector<std::string> {"redirect 302", "redirect 302", "response 200", "data", "finish"}));
    EXPECT_EQ(result.delegate->response->url().host(), "apps.store.test");
    EXPECT_EQ(result.connection->currentRequest().url()->host(), "apps.store.test");
    EXPECT_EQ(result.connection->originalRequest().url()->host(), "click.affiliate.test");
}

// When the delegate declines, the 302 itself becomes the response, carrying its Location header,
// and the log shows the target was never requested.
TEST_F(URLConnectionTest, DeclinedRedirectDeliversTheRedirectItself)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->stopAtRedirect = true;
    auto result = load(URLRequest::fromString("http://click.affiliate.test/click?offer=7"), delegate);
    EXPECT_EQ(delegate->events, (std::vector<std::string> {"redirect 302", "response 302", "finish"}));
    EXPECT_EQ(delegate->response->valueForHTTPHeaderField("location"),
        "http://ax.apps.store.test/app/soundpad/id7?mt=8&partner=tw");
    // Any request for the declined target would have path ending "/id7" and this query, so a count
    // of zero means it was never sent.
    EXPECT_EQ(server().requestLog().entriesMatching([](const auto& e) { return e.query == "mt=8&partner=tw" && e.path.ends_with("/id7"); }).size(), 0u);
}

TEST_F(URLConnectionTest, PostSendsTheBodyWithoutAContentType)
{
    URLRequest request = URLRequest::fromString("http://clicks.adwick.test/click/08-url-search");
    request.setHTTPMethod("POST");
    request.setHTTPBody(R"({"interactions":[],"query":"jazz piano"})");
    request.setValueForHTTPHeaderField("unit-test", "USER-AGENT");
    auto result = load(request);
    // The server echoes a redirect built from the posted query; the log then shows that the body
    // arrived as sent.
    EXPECT_EQ(result.delegate->body, R"({"redirect_url": "http://www.demo.test/search?q=jazz%20piano"})" "\n");
    EXPECT_EQ(lastBodyFor("/click/08-url-search"), R"(POST {"interactions":[],"query":"jazz piano"})");
}

TEST_F(URLConnectionTest, APostWithoutABodySendsAnEmptyOneNotStandardInput)
{
    // Standard input holds text for the length of the load; it must not leak
    // onto the wire.
    int pipeEnds[2];
    // Fills a pipe with 19 bytes and closes the write end, then makes the pipe the process's
    // standard input. Any read of input during the load would find this text.
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "from standard input", 19), 19);
    close(pipeEnds[1]);
    int savedInput = dup(0);
    // Standard input now refers to the pipe, so the original read end can be closed; descriptor 0
    // keeps the pipe open.
    dup2(pipeEnds[0], 0);
    close(pipeEnds[0]);

    URLRequest post = URLRequest::fromString("http://clicks.adwick.test/click/08-url-search");
    post.setHTTPMethod("POST");
    auto result = load(post);

    // Restores standard input before the assertions so a failure cannot leave it redirected.
    dup2(savedInput, 0);
    close(savedInput);
    EXPECT_EQ(result.delegate->events.back(), "finish");
    // "POST " with nothing after it means an empty body went on the wire, not the pipe's text.
    EXPECT_EQ(lastBodyFor("/click/08-url-search"), "POST ");
}

TEST_F(URLConnectionTest, ABodyOnAnyMethodIsReadSoTheNextRequestOnTheConnectionIsIntact)
{
    // One at a time, so that the GET reuses the DELETE's connection.
    URLRequest remove = URLRequest::fromString("http://clicks.adwick.test/click/08-url-search");
    remove.setHTTPMethod("DELETE");
    // The body is itself a valid-looking request. If the server left it unread on a kept-alive
    // connection, it would parse it as a second request for /not-a-request.
    remove.setHTTPBody("GET /not-a-request HTTP/1.1\r\n\r\n");
    load(remove);
    EXPECT_EQ(lastBodyFor("/click/08-url-search"), "DELETE GET /not-a-request HTTP/1.1\r\n\r\n");

    auto page = load("http://www.demo.test/page1.html");
    ASSERT_TRUE(page.delegate->response);
    EXPECT_EQ(page.delegate->response->statusCode(), 200);
    EXPECT_NE(page.delegate->body.find("<title>A Quiet Page</title>"), std::string::npos);
    // No log entry for /not-a-request means the DELETE body was consumed as a body.
    EXPECT_TRUE(server().requestLog().entriesMatching([](const auto& e) { return e.path == "/not-a-request"; }).empty());
}

TEST_F(URLConnectionTest, ReusedTransfersCarryNothingOverFromTheLastRequest)
{
    // One at a time, so that each load reuses the transfer handle of the one
    // before: a method, a body or "no body" must not leak into the next load.
    URLRequest post = URLRequest::fromString("http://clicks.adwick.test/click/08-url-search");
    post.setHTTPMethod("POST");
    post.setHTTPBody(R"({"interactions":[]})");
    load(post);
    // A GET on the handle the POST used must log an empty body and the GET method.
    load("http://clicks.adwick.test/click/08-url-search");
    EXPECT_EQ(lastBodyFor("/click/08-url-search"), "GET ");

    URLRequest head = URLRequest::fromString("http://www.demo.test/page1.html");
    head.setHTTPMethod("HEAD");
    auto headResult = load(head);
    // HEAD gets no data event; the following GET on the same handle must still receive a full
    // body.
    EXPECT_EQ(headResult.delegate->events, (std::vector<std::string> {"response 200", "finish"}));
    auto get = load("http://www.demo.test/page1.html");
    EXPECT_NE(get.delegate->body.find("<title>A Quiet Page</title>"), std::string::npos);
    EXPECT_EQ(lastBodyFor("/page1.html"), "GET ");
}

TEST_F(URLConnectionTest, FailuresCarryTheMatchingCodeOnce)
{
    // A port that was just listened on and is now closed.
    int closedPort = [] {
        auto other = sandbox::SandboxServer::start({});
        return other->port();
    }();
    server().faults().set("/hang", sandbox::FaultSwitches::Fault::fromQuery("delay=30"));
    server().faults().set("/cut", sandbox::FaultSwitches::Fault::fromQuery("truncate=1"));
    server().faults().set("/endless", sandbox::FaultSwitches::Fault::fromQuery("huge=1"));

    struct Case {
        std::string url;
        double timeout;
        size_t maximumBodySize;
        int code;
    };
    // Each row gives a URL, the timeout in seconds, the body size limit and the expected URLError
    // code. /hang waits 30 seconds against a 0.3-second timeout. canvas.html is held to 100 bytes
    // and the endless body to 1 << 20, that is 1,048,576 bytes. ftp, file and tel are unsupported
    // schemes, and a space in the host or an empty host is a bad URL.
    const Case cases[] = {
        {"http://www.demo.test/hang", 0.3, URLRequest::defaultMaximumBodySize, URLError::TimedOut},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", 5, URLRequest::defaultMaximumBodySize, URLError::CannotConnectToHost},
        {"http://www.demo.test/cut", 5, URLRequest::defaultMaximumBodySize, URLError::NetworkConnectionLost},
        {"http://static.adwick.test/static/iphone/canvas.html", 5, 100, URLError::DataLengthExceedsMaximum},
        {"http://www.demo.test/endless", 5, 1 << 20, URLError::DataLengthExceedsMaximum},
        {"ftp://www.demo.test/file", 5, URLRequest::defaultMaximumBodySize, URLError::UnsupportedURL},
        {"file:///etc/hostname", 5, URLRequest::defaultMaximumBodySize, URLError::UnsupportedURL},
        {"tel:555-0123", 5, URLRequest::defaultMaximumBodySize, URLError::UnsupportedURL},
        {"http://bad host/", 5, URLRequest::defaultMaximumBodySize, URLError::BadURL},
        {"http:///no-host", 5, URLRequest::defaultMaximumBodySize, URLError::BadURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        URLRequest request = URLRequest::fromString(c.url);
        request.setTimeoutInterval(c.timeout);
        request.setMaximumBodySize(c.maximumBodySize);
        auto result = load(request);
        ASSERT_TRUE(result.delegate->error);
        EXPECT_EQ(result.delegate->error->domain(), URLError::domain);
        EXPECT_EQ(result.delegate->error->code(), c.code);
        EXPECT_EQ(result.delegate->endings, 1);
        EXPECT_EQ(result.connection->state(), URLConnection::State::Failed);
        // Nothing follows the failure, even when the loop runs on.
        RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(result.delegate->endings, 1);
    }
}

TEST_F(URLConnectionTest, ServersThatAreNotHTTPFailOnce)
{
    struct Case {
        const char* name;
        std::string reply;
        bool reset;
        int code;
    };
    // No reply with a reset, and no reply with a close, both count as a lost connection. A line
    // that is not a status line is a bad server response. A header promising 100 bytes followed by
    // 4 bytes and a reset is a lost connection.
    const Case cases[] = {
        {"reset at once", "", true, URLError::NetworkConnectionLost},
        {"closed without a word", "", false, URLError::NetworkConnectionLost},
        {"garbage instead of a status line", "\x01\x02 not http at all\r\n\r\n", false, URLError::BadServerResponse},
        {"head then reset mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf", true, URLError::NetworkConnectionLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer raw(c.reply, c.reset);
        auto result = load(raw.url());
        ASSERT_TRUE(result.delegate->error);
        EXPECT_EQ(result.delegate->error->code(), c.code);
        EXPECT_EQ(result.delegate->endings, 1);
    }
}

TEST_F(URLConnectionTest, NothingArrivesAfterCancel)
{
    server().faults().set("/endless", sandbox::FaultSwitches::Fault::fromQuery("huge=1"));
    auto endless = std::make_shared<RecordingDelegate>();
    // Cancels from inside the first data callback, so no later callback may follow within the same
    // delivery.
    endless->onData = [](URLConnection& connection) { connection.cancel(); };
    auto cancelledInCallback = URLConnection::create(URLRequest::fromString("http://www.demo.test/endless"), endless);

    server().faults().set("/hang", sandbox::FaultSwitches::Fault::fromQuery("delay=30"));
    auto waiting = std::make_shared<RecordingDelegate>();
    auto cancelledWhileWaiting = URLConnection::create(URLRequest::fromString("http://www.demo.test/hang"), waiting);
    auto beforeStart = std::make_shared<RecordingDelegate>();
    auto cancelledAtOnce = URLConnection::create(URLRequest::fromString("http://www.demo.test/"), beforeStart);
    // Cancelled before the loop ever runs; its delegate must never hear anything.
    cancelledAtOnce->cancel();

    // Waits for the endless body to start, which is when the in-callback cancel has happened.
    RunLoop::main().runUntil([&] { return !endless->body.empty(); }, 10);
    cancelledWhileWaiting->cancel();
    // A later load on the same loop finishing shows the loop has moved on.
    auto sentinel = load("http://www.demo.test/page1.html");
    EXPECT_EQ(sentinel.delegate->events.back(), "finish");
    RunLoop::main().runUntil([] { return false; }, 0.2);

    // Only a response and data, with no finish or failure, were recorded after the cancel.
    EXPECT_EQ(endless->events, (std::vector<std::string> {"response 404", "data"}));
    // The cap is 512 << 10, that is 524,288 bytes.
    EXPECT_LE(endless->body.size(), size_t(512) << 10);
    EXPECT_TRUE(waiting->events.empty());
    EXPECT_TRUE(beforeStart->events.empty());
    EXPECT_EQ(cancelledInCallback->state(), URLConnection::State::Cancelled);
}

TEST_F(URLConnectionTest, AHundredLoadsInFlightAllFinish)
{
    constexpr int count = 100;
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    std::vector<std::shared_ptr<URLConnection>> connections;
    for (int i = 0; i < count; ++i) {
        delegates.push_back(std::make_shared<RecordingDelegate>());
        connections.push_back(URLConnection::create(
            URLRequest::fromString("http://ads.adwick.test/ad_source.php?s=load" + std::to_string(i)), delegates.back()));
    }
    RunLoop::main().runUntil(
        [&] { return std::all_of(delegates.begin(), delegates.end(), [](const auto& d) { return d->ended(); }); }, 30);
    for (const auto& delegate : delegates) {
        ASSERT_EQ(delegate->events.back(), "finish");
        EXPECT_EQ(delegate->body.front(), '{');
        EXPECT_NE(delegate->body.find("\"jsonp_url\""), std::string::npos);
    }
    EXPECT_EQ(server().requestLog().entriesMatching([](const auto& e) { return e.query.starts_with("s=load"); }).size(), size_t(count));
}

// A server that resets every connection once it has read the request: a
// request safe to repeat is sent once more (the reused connection may just
// have been closed), a posted one only once, and each fails once with the
// connection lost, even with many idle connections in the pool to resend on.
TEST_F(URLConnectionTest, AResetConnectionResendsAGetOnceAndAPostNever)
{
    // Eight concurrent page loads leave several idle kept-alive connections in the pool before the
    // resetting requests start.
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    std::vector<std::shared_ptr<URLConnection>> connections;
    for (int i = 0; i < 8; ++i) {
        delegates.push_back(std::make_shared<RecordingDelegate>());
        connections.push_back(URLConnection::create(URLRequest::fromString("http://www.demo.test/page1.html"), delegates.back()));
    }
    RunLoop::main().runUntil(
        [&] { return std::all_of(delegates.begin(), delegates.end(), [](const auto& d) { return d->ended(); }); }, 20);

    server().faults().set("/reset", sandbox::FaultSwitches::Fault::fromQuery("reset=1"));
    auto requestsToReset = [] {
        return server().requestLog().entriesMatching([](const auto& entry) { return entry.path == "/reset"; }).size();
    };
    URLRequest post = URLRequest::fromString("http://www.demo.test/reset");
    post.setHTTPMethod("POST");
    post.setHTTPBody(std::string(R"({"interactions":[]})"));
    // The first try goes on a pooled connection, unless the pool has just
    // been emptied; only then is a GET sent once.
    struct Case {
        URLRequest request;
        size_t leastSent;
        size_t mostSent;
    };
    // The GET may be sent once or twice because it may be repeated after a reset; the POST exactly
    // once. Both end in a single NetworkConnectionLost failure with no response.
    const Case cases[] = {{URLRequest::fromString("http://www.demo.test/reset"), 1, 2}, {post, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.httpMethod());
        // Counts are taken relative to the log before each load, since the log keeps entries from
        // earlier loads.
        size_t before = requestsToReset();
        auto result = load(c.request);
        EXPECT_EQ(result.delegate->events, (std::vector<std::string> {"fail " + std::to_string(URLError::NetworkConnectionLost)}));
        EXPECT_GE(requestsToReset() - before, c.leastSent);
        EXPECT_LE(requestsToReset() - before, c.mostSent);
    }
}

TEST_F(URLConnectionTest, SandboxModeKeepsTheURLButSpeaksPlainHTTP)
{
    // An https URL with a fragment is sent to the sandbox over plain HTTP, and the response still
    // reports the URL as given.
    auto result = load("https://www.demo.test/page2.html#top");
    ASSERT_EQ(result.delegate->events.back(), "finish");
    EXPECT_EQ(result.delegate->response->url().absoluteString(), "https://www.demo.test/page2.html#top");
    EXPECT_NE(result.delegate->body.find("Another Page"), std::string::npos);

    using platform::SandboxMode;
    EXPECT_EQ(SandboxMode::proxyURL(), "http://" + server().address());
    // Sandbox hosts match regardless of case and of a trailing dot. example.com gets no proxy, and
    // neither does "attest", which ends in the same letters as ".test" but not on a label
    // boundary.
    EXPECT_EQ(SandboxMode::proxyFor(*platform::URL::parse("http://ADS.adwick.TEST./x")), SandboxMode::proxyURL());
    EXPECT_EQ(SandboxMode::proxyFor(*platform::URL::parse("http://example.com/")), std::nullopt);
    EXPECT_EQ(SandboxMode::proxyFor(*platform::URL::parse("http://attest/")), std::nullopt);

    // Clearing the proxy only affects the rest of this test, because SetUp installs the address
    // again for the next one.
    SandboxMode::setProxyAddress(std::nullopt);
    EXPECT_EQ(SandboxMode::proxyFor(*platform::URL::parse("http://www.demo.test/")), std::nullopt);
    auto reachedSandbox = [] { return server().requestLog().entriesMatching([](const auto& e) { return e.path == "/page2.html"; }).size(); };
    size_t before = reachedSandbox();
    URLRequest request = URLRequest::fromString("http://www.demo.test/page2.html");
    request.setTimeoutInterval(2);
    auto direct = load(request);
    // Without the sandbox the reserved domain leads nowhere.
    EXPECT_TRUE(direct.delegate->error);
    // The unchanged log count shows the direct load never passed through the sandbox server.
    EXPECT_EQ(reachedSandbox(), before);
}

TEST_F(URLConnectionTest, ADelegateThatGoesAwayStopsTheLoad)
{
    server().faults().set("/endless", sandbox::FaultSwitches::Fault::fromQuery("huge=1"));
    auto delegate = std::make_shared<RecordingDelegate>();
    // Releasing the test's only reference to the delegate must end the load as Cancelled within 10
    // seconds. The connection therefore does not keep its delegate alive.
    auto connection = URLConnection::create(URLRequest::fromString("http://www.demo.test/endless"), delegate);
    delegate.reset();
    RunLoop::main().runUntil([&] { return connection->state() != URLConnection::State::Loading; }, 10);
    EXPECT_EQ(connection->state(), URLConnection::State::Cancelled);
}

}  // namespace
