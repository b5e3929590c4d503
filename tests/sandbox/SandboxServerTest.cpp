/*
 * Runs the sandbox server and checks it end to end over HTTP. It covers ad rotation and test
 * picks, static files, click and suggestion answers, demo pages, the request log, and the fault
 * and next-ad controls under /_sandbox/. It also covers refusals of bad requests, start errors,
 * and stopping with connections in several states. Most tests load URLs through the SandboxTest
 * fixture's load and read the delegate's response, body or error. RawClient and exchange speak raw
 * TCP to the server's port instead, for connection states and malformed requests that a URL load
 * cannot produce.
 */
#include "NetTestSupport.h"

#include "json/JSONDeserializer.h"
#include "platform/net/URLError.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nettest;
using platform::URLRequest;
using platform::Value;

namespace {

// A plain TCP client, so a test can leave a connection in any state.
class RawClient {
public:
    // Connects to loopback at once; a failed connect only leaves connected_ false, so tests check
    // connected() before using the client.
    explicit RawClient(int port)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // A receive that would wait for good fails the test instead.
        timeval limit {10, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(socket_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE; the result is ignored, so
    // tests judge only by what they receive.
    void send(std::string_view bytes) { [[maybe_unused]] auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads until `text` has arrived; false when the connection ends first.
    bool receiveUntil(std::string_view text)
    {
        char buffer[4096];
        // received_ keeps everything read so far, so text that arrived in an earlier read already
        // counts, and a match may span two reads.
        while (received_.find(text) == std::string::npos) {
            auto count = ::recv(socket_, buffer, sizeof buffer, 0);
            // After the ten-second receive limit, recv also returns a negative count, so a stalled
            // server gives false as well.
            if (count <= 0)
                return false;
            received_.append(buffer, size_t(count));
        }
        return true;
    }
    // Reads until the connection ends: 0 for an orderly end, else the errno.
    int receiveError()
    {
        char buffer[4096];
        for (;;) {
            auto count = ::recv(socket_, buffer, sizeof buffer, 0);
            if (count == 0)
                return 0;
            // When the receive limit runs out, this returns the timeout errno and not ECONNRESET,
            // so a silent server still fails a reset check.
            if (count < 0)
                return errno;
            received_.append(buffer, size_t(count));
        }
    }
    const std::string& received() const { return received_; }
    // Reads what is left; true when the server ended the connection, false
    // when it was still open after the receive time limit.
    bool endsAfterDraining()
    {
        char buffer[65536];
        for (;;) {
            auto count = ::recv(socket_, buffer, sizeof buffer, 0);
            // A reset counts as an end too, because a peer that closes with unread data pending
            // can end the connection with a reset.
            if (count == 0 || (count < 0 && errno == ECONNRESET))
                return true;
            // Any other error, chiefly the receive time limit running out, means the connection
            // was still open; the data read in the loop is discarded.
            if (count < 0)
                return false;
        }
    }

private:
    int socket_ = -1;
    bool connected_ = false;
    std::string received_;
};

class SandboxServerTest : public SandboxTest {
protected:
    // Text that cannot be parsed gives an empty Value instead of failing here.
    static Value json(const std::string& body)
    {
        return JSONDeserializer::deserializer().deserializeAsDictionary(body).value_or(Value());
    }
    // Sends raw bytes on a fresh connection and returns what comes back until
    // the server closes it or a few seconds pass.
    std::string exchange(const std::string& bytes)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server().port()));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size())) {
            pollfd readable {fd, POLLIN, 0};
            char buffer[4096];
            // Each wait for data is limited to three seconds, which ends the loop when a server
            // stays silent or keeps the connection open.
            while (::poll(&readable, 1, 3000) > 0) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                answer.append(buffer, size_t(n));
                // One answer is enough: its body is short and announced.
                if (answer.find("\r\n\r\n") != std::string::npos && answer.back() == '\n' && answer.find("Content-Length") != std::string::npos) {
                    // 16 is the length of "Content-Length: ", so stoul starts at the digits and
                    // stops at the end of the line.
                    auto length = std::stoul(answer.substr(answer.find("Content-Length: ") + 16));
                    // Example: with "Content-Length: 40", the loop ends once 40 or more bytes
                    // follow the blank line.
                    if (answer.size() - (answer.find("\r\n\r\n") + 4) >= length)
                        break;
                }
            }
        }
        ::close(fd);
        return answer;
    }
    static Loaded post(const std::string& url, std::string body)
    {
        URLRequest request = URLRequest::fromString(url);
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::move(body));
        return load(request);
    }
};

TEST_F(SandboxServerTest, AdServerRotatesPicksByActionAndNeedsAPublisher)
{
    // Two picks in a row must differ, because the ad host rotates through the catalog.
    std::string first = json(load("http://ads.adwick.test/ad_source.php?s=pub&f=jsonp").delegate->body).find("jsonp_url")->string();
    std::string second = json(load("http://ads.adwick.test/ad_source.php?s=pub&f=jsonp").delegate->body).find("jsonp_url")->string();
    EXPECT_NE(first, second);

    for (const char* action : {"url", "canvas", "call", "contact", "app", "store", "video"}) {
        SCOPED_TRACE(action);
        // With m=test, test_action forces an ad of that action; video is a seventh action, beyond
        // the six that the catalog test lists.
        auto answer = json(load(std::string("http://ads.adwick.test/ad_source.php?s=pub&m=test&test_action=") + action).delegate->body);
        EXPECT_EQ(answer.find("6")->string(), action);
    }
    // A missing s, an empty s and an empty query all still get a 200 dictionary, but one without
    // the action key, so no ad is served.
    for (const char* query : {"f=jsonp", "s=&f=jsonp", ""}) {
        SCOPED_TRACE(query);
        auto result = load(std::string("http://ads.adwick.test/ad_source.php?") + query);
        EXPECT_EQ(result.delegate->response->statusCode(), 200);
        EXPECT_EQ(json(result.delegate->body).kind(), Value::Kind::Dictionary);
        EXPECT_FALSE(json(result.delegate->body).contains("6"));
    }
}

TEST_F(SandboxServerTest, StaticHostServesIconsCanvasAndStringsTables)
{
    std::vector<std::string> pngs;
    for (const char* icon : {"back", "back_disable", "forward", "forward_disable"})
        pngs.push_back(std::string("http://static.adwick.test/static/iphone/browser/") + icon + ".png");
    for (const char* icon : {"url", "canvas", "call", "contact", "app", "store", "video"})
        pngs.push_back(std::string("http://static.adwick.test/static/iphone/img/") + icon + ".png");
    for (const auto& url : pngs) {
        SCOPED_TRACE(url);
        auto result = load(url);
        EXPECT_EQ(result.delegate->response->statusCode(), 200);
        EXPECT_EQ(result.delegate->response->mimeType(), "image/png");
        EXPECT_TRUE(result.delegate->body.starts_with("\x89PNG\r\n\x1a\n"));
    }

    auto canvas = load("http://static.adwick.test/static/iphone/canvas.html").delegate->body;
    for (const char* part : {"var adwick", "function cb(url, title)", "\"launch\"", "send(\"closecanvas\")"})
        EXPECT_NE(canvas.find(part), std::string::npos) << part;

    for (const char* language : {"fr", "de", "es"}) {
        SCOPED_TRACE(language);
        auto result = load(std::string("http://static.adwick.test/static/iphone/i18n/20090609/") + language + ".strings");
        EXPECT_EQ(result.delegate->response->statusCode(), 200);
        for (const char* key : {"\"Ads by Adwick\" = ", "\"Call %@?\" = ", "\"That page is not secure.\" = ", "\"Add\" = "})
            EXPECT_NE(result.delegate->body.find(key), std::string::npos) << key;
    }
    // en and it have no table, and a path that climbs out of the i18n folder gets the same 404.
    for (const char* language : {"en", "it", "../fr"}) {
        auto result = load(std::string("http://static.adwick.test/static/iphone/i18n/20090609/") + language + ".strings");
        EXPECT_EQ(result.delegate->response->statusCode(), 404) << language;
    }
}

TEST_F(SandboxServerTest, ClickReportsPixelsAcquisitionsAndSuggestions)
{
    auto call = json(load("http://clicks.adwick.test/click/03-call-text").delegate->body);
    EXPECT_EQ(call.find("redirect_url")->string(), "tel://555-0123");
    EXPECT_TRUE(call.contains("acquisition_url"));

    // The query's spaces, ampersand and quotes must come back percent-encoded in the redirect as
    // %20, %26 and %22.
    auto search = json(post("http://clicks.adwick.test/click/08-url-search",
        R"({"interactions":["1,10,20,0.5"],"query":"rock & roll \"live\""})").delegate->body);
    EXPECT_EQ(search.find("redirect_url")->string(), "http://www.demo.test/search?q=rock%20%26%20roll%20%22live%22");

    EXPECT_EQ(load("http://clicks.adwick.test/click/99-none").delegate->response->statusCode(), 404);
    auto pixel = load("http://clicks.adwick.test/pixel/cpm/06-store-banner");
    EXPECT_EQ(pixel.delegate->response->mimeType(), "image/gif");
    EXPECT_TRUE(pixel.delegate->body.starts_with("GIF89a"));
    EXPECT_EQ(load("http://clicks.adwick.test/acquire/03-call-text").delegate->response->statusCode(), 200);

    // The query "Pi" must give exactly piano and then pizza, so matching ignores case, and the
    // extra d[coord] parameter must not change the result.
    auto suggestions = json(load("http://clicks.adwick.test/suggest?ad=08-url-search&query=Pi&d[coord]=1,2").delegate->body);
    const Value* data = suggestions.find("data");
    ASSERT_TRUE(data && data->isArray());
    ASSERT_EQ(data->size(), 2u);
    EXPECT_EQ(data->at(0).string(), "piano");
    EXPECT_EQ(data->at(1).string(), "pizza");
    // An unknown ad with a query that matches nothing still gets a data array, only an empty one.
    EXPECT_EQ(json(load("http://clicks.adwick.test/suggest?ad=x&query=qqq").delegate->body).find("data")->size(), 0u);
}

TEST_F(SandboxServerTest, DemoWebHasTitledPagesAMissingOneAndASlowOne)
{
    auto home = load("http://www.demo.test/").delegate->body;
    EXPECT_NE(home.find("<title>Demo Web</title>"), std::string::npos);
    for (const char* link : {"http://click.affiliate.test/click?offer=1001", "http://maps.demo.test/", "http://video.demo.test/watch",
             "http://video.demo.test/v/", "/slow", "/missing"})
        EXPECT_NE(home.find(link), std::string::npos) << link;
    EXPECT_EQ(load("http://www.demo.test/missing").delegate->response->statusCode(), 404);
    EXPECT_NE(load("http://maps.demo.test/?q=Testville").delegate->body.find("<title>Map of Testville</title>"), std::string::npos);
    EXPECT_NE(load("http://www.demo.test/search?q=jazz").delegate->body.find("<title>Search: jazz</title>"), std::string::npos);

    URLRequest slow = URLRequest::fromString("http://www.demo.test/slow");
    // The limit is shorter than the slow page's wait, so the load must end with TimedOut instead
    // of a response.
    slow.setTimeoutInterval(0.3);
    EXPECT_EQ(load(slow).delegate->error->code(), platform::URLError::TimedOut);
}

TEST_F(SandboxServerTest, RequestLogIsOneJSONObjectPerRequest)
{
    // The log is cleared first so that exactly the two requests below are in it.
    server().requestLog().clear();
    load("http://ads.adwick.test/ad_source.php?s=a%20b&l=fr");
    // The body holds the byte 0xFF, which is not valid UTF-8 on its own; 11 is the full length,
    // newline included.
    post("http://clicks.adwick.test/click/01-url-text", std::string("{\"q\":\"\xff\x01\"}\n", 11));
    auto lines = server().requestLog().jsonLines();
    std::vector<Value> entries;
    // Splits on newlines; any text after the last newline would not be read, so every entry must
    // end with one.
    for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
        entries.push_back(json(lines.substr(start, end - start)));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].find("host")->string(), "ads.adwick.test");
    EXPECT_EQ(entries[0].find("method")->string(), "GET");
    EXPECT_EQ(entries[0].find("path")->string(), "/ad_source.php");
    // The query is logged as it was received, still percent-encoded.
    EXPECT_EQ(entries[0].find("query")->string(), "s=a%20b&l=fr");
    EXPECT_GT(entries[0].find("time")->asDouble(), 1.7e9);
    EXPECT_EQ(entries[1].find("method")->string(), "POST");
    // The 0xFF byte is logged as its UTF-8 encoding, C3 BF, while the 0x01 byte comes back
    // unchanged once the line is parsed.
    EXPECT_EQ(entries[1].find("body")->string(), "{\"q\":\"\xc3\xbf\x01\"}\n");
}

TEST_F(SandboxServerTest, FaultSwitchesAreSetOverHTTPAndApplyPerPath)
{
    // The control paths live on the server's own address rather than on a .test host.
    std::string control = "http://" + server().address() + "/_sandbox/faults";
    // The switch applies only to this path, which is why page2.html still answers 200.
    auto set = post(control + "?path=/page1.html&status=500", "");
    EXPECT_EQ(set.delegate->response->statusCode(), 200);
    EXPECT_NE(set.delegate->body.find("/page1.html"), std::string::npos);
    EXPECT_EQ(load("http://www.demo.test/page1.html").delegate->response->statusCode(), 500);
    EXPECT_EQ(load("http://www.demo.test/page2.html").delegate->response->statusCode(), 200);

    // A DELETE with the same path clears the switch.
    URLRequest clear = URLRequest::fromString(control + "?path=/page1.html");
    clear.setHTTPMethod("DELETE");
    load(clear);
    EXPECT_EQ(load("http://www.demo.test/page1.html").delegate->response->statusCode(), 200);

    // garbage=1 keeps the 200 status but replaces the body with 2048 bytes that do not parse as
    // JSON.
    post(control + "?path=/ad_source.php&garbage=1", "");
    auto garbage = load("http://ads.adwick.test/ad_source.php?s=pub");
    EXPECT_EQ(garbage.delegate->response->statusCode(), 200);
    EXPECT_EQ(garbage.delegate->body.size(), 2048u);
    EXPECT_FALSE(JSONDeserializer::deserializer().deserializeAsDictionary(garbage.delegate->body));

    auto log = load("http://" + server().address() + "/_sandbox/log");
    EXPECT_EQ(log.delegate->response->mimeType(), "application/x-ndjson");
    // Control requests, including the ones above, are kept out of the log.
    EXPECT_EQ(log.delegate->body.find("/_sandbox/"), std::string::npos) << "control requests stay out of the log";
}

// A reset answers nothing at all: the client's read fails with a reset, not
// an orderly end, and the server goes on serving other connections.
TEST_F(SandboxServerTest, AResetAnswersNoByteAndBreaksOnlyItsConnection)
{
    // The switch is set directly on the server object, not over HTTP.
    server().faults().set("/page1.html", sandbox::FaultSwitches::Fault::fromQuery("reset=1"));
    RawClient client(server().port());
    ASSERT_TRUE(client.connected());
    client.send("GET http://www.demo.test/page1.html HTTP/1.1\r\nHost: www.demo.test\r\n\r\n");
    // The reset comes before any byte, so received() stays empty.
    EXPECT_EQ(client.receiveError(), ECONNRESET);
    EXPECT_EQ(client.received(), "");

    // The URL loader sees the same reset as a lost connection, with no response at all.
    auto broken = load("http://www.demo.test/page1.html");
    ASSERT_TRUE(broken.delegate->error);
    EXPECT_EQ(broken.delegate->error->code(), platform::URLError::NetworkConnectionLost);
    EXPECT_FALSE(broken.delegate->response);
    // Other paths, on later connections, keep working.
    EXPECT_EQ(load("http://www.demo.test/page2.html").delegate->response->statusCode(), 200);
}

TEST_F(SandboxServerTest, NextAdIsChosenByNameOrGivenVerbatimAndServedOnce)
{
    std::string control = "http://" + server().address() + "/_sandbox/next-ad";
    // Falls back to the whole answer's description, so a failed match shows what was actually
    // served.
    auto adName = [] {
        auto answer = json(load("http://ads.adwick.test/ad_source.php?s=pub&m=test&test_action=call").delegate->body);
        const Value* url = answer.find("jsonp_url");
        return url ? url->string() : answer.description();
    };
    // The short name 07 is resolved to the full catalog name, and a GET reports the current choice
    // without consuming it.
    EXPECT_EQ(post(control + "?ad=07", "").delegate->body, "next ad: 07-url-banner\n");
    EXPECT_EQ(load(control).delegate->body, "next ad: 07-url-banner\n");
    // The chosen ad is served once and wins over the test action; the next load goes back to the
    // call ad that test_action asks for.
    EXPECT_EQ(adName(), "http://clicks.adwick.test/click/07-url-banner") << "the chosen ad wins over the test action";
    EXPECT_EQ(adName(), "http://clicks.adwick.test/click/03-call-text") << "then the usual choice again";

    post(control + "?ad=06-store-banner", "");
    EXPECT_EQ(adName(), "http://clicks.adwick.test/click/06-store-banner");

    // Each of these names is refused with 404, even though "07" alone was accepted above.
    for (const char* name : {"42", "07-url", "0", "../ads/07-url-banner"}) {
        auto refused = post(control + "?ad=" + name, "");
        EXPECT_EQ(refused.delegate->response->statusCode(), 404) << name;
    }
    // With neither an ad name nor a body there is nothing to choose, so the answer is 400, and the
    // choice afterwards is back to rotation.
    EXPECT_EQ(post(control, "").delegate->response->statusCode(), 400);
    EXPECT_EQ(load(control).delegate->body, "next ad: (rotation)\n");

    // The given answer need not look like an ad; the check below requires it to be served byte for
    // byte.
    const std::string given = "{\"6\": 17, \"jsonp_url\": [\"given\"]}";
    post(control, given);
    EXPECT_EQ(load(control).delegate->body, "next ad: (given answer)\n");
    EXPECT_EQ(load("http://ads.adwick.test/ad_source.php?s=pub").delegate->body, given);

    // The names a picker offers: every catalog ad, one a line, in order.
    std::string names;
    for (const auto& ad : server().catalog().ads())
        names += ad.name + "\n";
    EXPECT_EQ(load("http://" + server().address() + "/_sandbox/catalog").delegate->body, names);
    EXPECT_NE(names.find("07-url-banner\n"), std::string::npos);
}

// Starts its own server with default options, so the test can stop it and destroy it.
TEST(SandboxServerStopTest, StopEndsEveryOpenConnectionAndJoinsItsWorkers)
{
    std::string error;
    auto server = sandbox::SandboxServer::start({}, &error);
    ASSERT_TRUE(server) << error;
    // huge=1 gives an endless body, which fills the socket buffers of a client that stops reading.
    server->faults().set("/endless", sandbox::FaultSwitches::Fault::fromQuery("huge=1"));

    RawClient idle(server->port());
    ASSERT_TRUE(idle.connected());
    // A complete request whose answer is read in full, which leaves this connection idle with
    // nothing in flight.
    idle.send("GET http://www.demo.test/page1.html HTTP/1.1\r\nHost: www.demo.test\r\n\r\n");
    ASSERT_TRUE(idle.receiveUntil("</html>"));
    // A client that stopped reading an endless body: the server's writes block.
    RawClient streaming(server->port());
    ASSERT_TRUE(streaming.connected());
    streaming.send("GET http://www.demo.test/endless HTTP/1.1\r\nHost: www.demo.test\r\n\r\n");
    // Reading only the start and then nothing more lets the server's writes fill the buffers and
    // block.
    ASSERT_TRUE(streaming.receiveUntil("xxxx"));
    RawClient halfSent(server->port());
    ASSERT_TRUE(halfSent.connected());
    // The request stops partway through a header, so the server is still waiting to read the rest.
    halfSent.send("GET http://www.demo.test/ HTTP/1.1\r\nHo");
    // delay=30 holds the answer far longer than this test should last.
    server->faults().set("/late", sandbox::FaultSwitches::Fault::fromQuery("delay=30"));
    RawClient delayed(server->port());
    ASSERT_TRUE(delayed.connected());
    delayed.send("GET http://www.demo.test/late HTTP/1.1\r\nHost: www.demo.test\r\n\r\n");
    // Stopping must also end the wait of a delayed answer.
    auto delayedArrived = [&] { return !server->requestLog().entriesMatching([](const auto& entry) { return entry.path == "/late"; }).empty(); };
    // Waits, with 10 passed to runUntil as the limit, for the delayed request to be logged, so
    // that stop runs while that answer is waiting.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(delayedArrived, 10));

    // Every one of the four connections must then end, and none of them by the receive time limit.
    server->stop();
    EXPECT_TRUE(idle.endsAfterDraining());
    EXPECT_TRUE(streaming.endsAfterDraining());
    EXPECT_TRUE(halfSent.endsAfterDraining());
    EXPECT_TRUE(delayed.endsAfterDraining());
    // A second stop, as the destructor makes, finds nothing left to do.
    server->stop();
    // Destroying the server after two stops must neither hang nor fail.
    server.reset();
}

TEST_F(SandboxServerTest, BadFaultSwitchValuesAreRefusedWithTheReason)
{
    // The trailing & lets each case's query be appended as one more parameter.
    std::string control = "http://" + server().address() + "/_sandbox/faults?path=/page1.html&";
    const std::pair<const char*, const char*> cases[] = {
        {"status=abc", "status must be an HTTP status from 100 to 599, not \"abc\""},
        {"status=99999", "status must be an HTTP status from 100 to 599, not \"99999\""},
        {"status=", "status must be an HTTP status from 100 to 599, not \"\""},
        {"delay=-1", "delay must be a number of seconds from 0 to 600, not \"-1\""},
        {"delay=nan", "delay must be a number of seconds from 0 to 600, not \"nan\""},
        {"garbage=maybe", "garbage must be 0, 1, true or false, not \"maybe\""},
        {"stauts=500", "unknown fault switch \"stauts\" (delay, status, truncate, garbage, huge, reset)"},
    };
    // Each bad value gets 400 with its reason on one line, and the reason names the allowed range
    // or values.
    for (const auto& [query, reason] : cases) {
        auto set = post(control + query, "");
        EXPECT_EQ(set.delegate->response->statusCode(), 400) << query;
        EXPECT_EQ(set.delegate->body, std::string(reason) + "\n");
    }
    // No refused attempt may leave a switch behind for the path.
    EXPECT_FALSE(server().faults().forPath("/page1.html"));
    EXPECT_EQ(load("http://www.demo.test/page1.html").delegate->response->statusCode(), 200);
}

// What the library answers itself, and a tunnel for HTTPS, say why.
TEST_F(SandboxServerTest, RefusalsCarryAOneLineReason)
{
    // These go through exchange because a URL load would not form such requests.
    const std::pair<std::string, std::string> cases[] = {
        {"GARBAGE\r\n\r\n", "400"},
        {"FROB / HTTP/1.1\r\nHost: www.demo.test\r\n\r\n", "400"},
        {"CONNECT www.demo.test:443 HTTP/1.1\r\nHost: www.demo.test:443\r\n\r\n", "501"},
    };
    for (const auto& [request, status] : cases) {
        std::string answer = exchange(request);
        SCOPED_TRACE(request);
        // rfind at position 0 checks that the answer begins with the expected status line.
        ASSERT_EQ(answer.rfind("HTTP/1.1 " + status, 0), 0u) << answer;
        std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
        EXPECT_GT(body.size(), 10u) << answer;
        // The only newline must be the final character, so the reason is a single line; more than
        // 10 bytes is required of it.
        EXPECT_EQ(body.find('\n'), body.size() - 1) << "one line: " << body;
        if (status == "501") {
            EXPECT_EQ(body, "sandbox serves plain HTTP for .test hosts\n");
        }
    }
}

TEST(SandboxServerStartTest, AnUnwritableRequestLogIsAnError)
{
    sandbox::SandboxServer::Options options;
    // The directory does not exist, so the log file cannot be opened.
    options.logFile = "/nonexistent-directory/requests.log";
    std::string error;
    auto server = sandbox::SandboxServer::start(options, &error);
    EXPECT_FALSE(server);
    // The message must begin with the file's path; whatever follows the colon is not checked.
    EXPECT_EQ(error.rfind("cannot write the request log /nonexistent-directory/requests.log: ", 0), 0u) << error;
}

}  // namespace
