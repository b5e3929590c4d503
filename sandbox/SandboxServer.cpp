/*
 * An HTTP server that stands in for a set of fixed hosts, answering requests made either directly
 * or through it as a proxy. start loads the ad catalog, binds, runs the listener on its own thread
 * and returns only once that listener is running. stop, which the destructor also calls, wakes any
 * delayed handlers, closes the listener and joins the thread. Every request goes through handle,
 * which turns it into a log entry, records it, applies the per-path delay or reset, routes it by
 * host and path, and finally rewrites the answer according to the fault set for that path.
 */
#include "sandbox/SandboxServer.h"

#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "platform/core/ASCII.h"
#include "platform/core/Bundle.h"
#include "platform/core/MarkupText.h"
#include "platform/core/URL.h"
#include "sandbox/JSONText.h"
#include "sandbox/StoppableHTTPServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef TW_SANDBOX_DATA_DIR
// Used when the build defines no data directory; as a relative path it is resolved against the
// working directory.
#define TW_SANDBOX_DATA_DIR "sandbox/data"
#endif

namespace sandbox {

namespace {

// Drops any user part up to the last '@'. A bracketed IPv6 literal keeps its brackets and case, so
// "[::1]:8080" gives "[::1]". Anything else is cut at the first ':' and lowercased, so
// "Ads.Test:80" gives "ads.test".
std::string hostWithoutPort(std::string_view authority)
{
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.starts_with('['))
        return std::string(authority.substr(0, authority.find(']') + 1));
    return platform::ASCII::lowercased(authority.substr(0, authority.find(':')));
}

// Returns the value of the first pair whose key matches exactly. '+' becomes a space before
// percent-decoding, so "q=a+b%21" gives "a b!". If decoding fails, the value with only the pluses
// replaced is returned. "?q" gives an empty string, while a missing key gives nullopt.
std::optional<std::string> queryValue(std::string_view query, std::string_view key)
{
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto equals = pair.find('=');
        if (pair.substr(0, equals) != key)
            continue;
        std::string value(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        std::replace(value.begin(), value.end(), '+', ' ');
        return platform::URL::percentUnescape(value, platform::URL::Decoding::Bytes).value_or(value);
    }
    return std::nullopt;
}

std::string contentTypeFor(const std::filesystem::path& path)
{
    // The extension is compared case-sensitively, so ".PNG" falls through to
    // application/octet-stream.
    auto extension = path.extension().string();
    if (extension == ".png")
        return "image/png";
    if (extension == ".html")
        return "text/html; charset=utf-8";
    if (extension == ".css")
        return "text/css; charset=utf-8";
    if (extension == ".js")
        return "text/javascript; charset=utf-8";
    if (extension == ".json")
        return "application/json";
    if (extension == ".strings" || extension == ".txt")
        return "text/plain; charset=utf-8";
    if (extension == ".gif")
        return "image/gif";
    return "application/octet-stream";
}


// A transparent 1 by 1 GIF, the usual answer of an accounting pixel.
const char transparentPixel[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                                "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";

// 1 GiB, which is 16384 of the 64 KiB chunks the huge fault writes.
constexpr size_t hugeBodyLimit = size_t(1) << 30;

}  // namespace

std::string SandboxServer::defaultDataDirectory()
{
    // An installed sandbox reads its own copy; a built one the source tree's.
    return platform::Bundle::installedDataDirectory(platform::Bundle::executablePath()).value_or(TW_SANDBOX_DATA_DIR);
}

std::unique_ptr<SandboxServer> SandboxServer::start(Options options, std::string* error)
{
    // On failure, returns null with whatever reason AdCatalog::load left in *error.
    auto catalog = AdCatalog::load(options.dataDirectory, error);
    if (!catalog)
        return nullptr;
    // The constructor opens the request log, so an unwritable log file is caught here, before any
    // port is bound.
    std::unique_ptr<SandboxServer> server(new SandboxServer(std::move(options), std::move(catalog)));
    if (auto logError = server->log_.fileError()) {
        if (error)
            *error = *logError;
        return nullptr;
    }
    auto& http = *server->server_;
    // Port 0 asks the library for any free port, and port_ receives the one it chose.
    if (server->options_.port == 0) {
        server->port_ = http.bind_to_any_port(server->options_.host);
    } else if (http.bind_to_port(server->options_.host, server->options_.port)) {
        server->port_ = server->options_.port;
    }
    // The library listens with a backlog of five; clients that open dozens of
    // connections at once would see their handshakes dropped and retried a
    // second later. Listening again on Linux just widens the queue.
    if (server->port_ > 0 && server->listeningSocket_ >= 0)
        ::listen(server->listeningSocket_, 512);
    // A failed bind leaves port_ without a positive value, which is taken as not listening.
    if (server->port_ <= 0) {
        if (error)
            *error = "cannot listen on " + server->options_.host + ":" + std::to_string(server->options_.port);
        return nullptr;
    }
    // The thread keeps a raw pointer; that is sound only because stop, called at the latest by the
    // destructor, joins the thread before the server is freed.
    server->thread_ = std::thread([raw = server.get()] { raw->server_->listen_after_bind(); });
    // The listener only honours stop() once its loop has begun; until then a
    // stop would be lost and the thread would wait in accept() for good.
    while (!server->server_->is_running())
        std::this_thread::yield();
    return server;
}

// log_ is built from options_.logFile after options_ has been moved in, which holds only while
// options_ is declared before log_ in the class.
SandboxServer::SandboxServer(Options options, std::unique_ptr<AdCatalog> catalog)
    : options_(std::move(options))
    , catalog_(std::move(catalog))
    , log_(options_.logFile)
    , server_(std::make_unique<StoppableHTTPServer>())
{
    // Generated pages look like the demo site's own: its stylesheet, inline,
    // since they are served under other hosts too.
    std::ifstream style(std::filesystem::path(options_.dataDirectory) / "web" / "style.css");
    // A missing stylesheet leaves pageStyle_ empty, and pages go out unstyled.
    std::ostringstream styleText;
    styleText << style.rdbuf();
    pageStyle_ = styleText.str();

    auto& http = *server_;
    // Every connection holds a worker while it is kept alive, so the pool
    // must be larger than the number of connections clients open at once.
    http.new_task_queue = [] { return new httplib::ThreadPool(192); };
    // Up to 10000 requests per connection, and a connection idle for 2 seconds is closed, freeing
    // its worker.
    http.set_keep_alive_max_count(10000);
    http.set_keep_alive_timeout(2);
    http.set_read_timeout(10);
    // Small answers go out at once instead of being held back to be combined with later data.
    http.set_tcp_nodelay(true);
    // SO_REUSEADDR lets a restarted sandbox bind a port that still has old connections closing.
    // The socket is remembered so start can widen its listen queue.
    http.set_socket_options([this](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listeningSocket_ = socket;
    });
    // Request bodies over 16 MiB are refused by the library itself.
    http.set_payload_max_length(16 * 1024 * 1024);
    // Every request goes to one handler that routes by host and path itself.
    // Requests without a body are taken before the library's own routing,
    // which would match a catch-all regular expression on each of them. The
    // library reads a body only for a request its routing matched, so any
    // request that carries one, whatever its method, goes that way.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
    http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // A Content-Length of "0" counts as no body, so such a POST is answered right here.
        bool carriesBody = request.has_header("Transfer-Encoding")
            || (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
        if (carriesBody)
            return httplib::Server::HandlerResponse::Unhandled;
        handle(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Answers the library makes itself (a request it cannot read, a method
    // HTTP does not define) and bare error statuses get a one-line reason.
    httplib::Server::HandlerWithResponse explainError = [](const httplib::Request&, httplib::Response& response) {
        // Answers that already carry a body or a stream, such as route's 404 page or a fault's
        // status text, are left alone. A bare 503 from a delayed or reset request becomes
        // "sandbox: the answer is status 503".
        if (!response.body.empty() || response.content_provider_)
            return httplib::Server::HandlerResponse::Unhandled;
        std::string reason = response.status == 400
            ? "the sandbox could not read this request (a malformed request line or header, or a method HTTP does not define)"
            : "sandbox: the answer is status " + std::to_string(response.status);
        response.set_content(reason + "\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    };
    http.set_error_handler(std::move(explainError));
    // These routes see only requests that carry a body, because all others were answered in
    // pre-routing.
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Delete(".*", handler);
    http.Patch(".*", handler);
    http.Options(".*", handler);
}

SandboxServer::~SandboxServer()
{
    // Stopping here joins the listener thread before any member it uses is destroyed.
    stop();
}

std::string SandboxServer::address() const
{
    return options_.host + ":" + std::to_string(port_);
}

void SandboxServer::requestStop()
{
    std::lock_guard lock(stopMutex_);
    // stopping_ is never set back to false, so after the first request every later wait returns at
    // once.
    stopping_ = true;
    // Notified under the lock: a waiter may destroy the server as soon as it
    // can take the lock again.
    stopCondition_.notify_all();
}

void SandboxServer::stop()
{
    // Waking the handlers that sleep in waitFor first lets their workers finish before the
    // connections are shut.
    requestStop();
    // Serialises concurrent stops, for example an explicit stop followed by the destructor.
    std::lock_guard lock(joinMutex_);
    // The listener closes first, so no connection arrives after the sweep.
    server_->stop();
    // The thread is joinable only until its first join, so a second stop skips the shutdown and
    // the join.
    if (thread_.joinable()) {
        server_->shutDownConnections();
        thread_.join();
    }
}

void SandboxServer::waitUntilStopped()
{
    std::unique_lock lock(stopMutex_);
    // Blocks until requestStop has been called, however long that takes.
    stopCondition_.wait(lock, [this] { return stopping_; });
}

bool SandboxServer::waitFor(double seconds)
{
    std::unique_lock lock(stopMutex_);
    // True when a stop was requested within the time and false when it simply ran out; callers
    // treat true as "give up the answer".
    return stopCondition_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void SandboxServer::handle(const httplib::Request& request, httplib::Response& response)
{
    RequestLog::Entry entry;
    // Wall-clock seconds since the epoch, with a fractional part.
    entry.time = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    entry.method = request.method;
    std::string_view target = request.target;
    // A proxy request names the site in its target; a direct one in Host.
    if (auto schemeEnd = target.find("://"); schemeEnd != std::string_view::npos && schemeEnd < target.find('/')) {
        auto rest = target.substr(schemeEnd + 3);
        auto slash = rest.find_first_of("/?");
        entry.host = hostWithoutPort(rest.substr(0, slash));
        target = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    } else {
        entry.host = hostWithoutPort(request.get_header_value("Host"));
    }
    auto question = target.find('?');
    entry.path = std::string(target.substr(0, question));
    if (entry.path.empty() || entry.path[0] != '/')
        entry.path.insert(entry.path.begin(), '/');
    if (question != std::string_view::npos)
        entry.query = std::string(target.substr(question + 1));
    entry.body = request.body;

    // An HTTPS request through the proxy: there is no TLS here to tunnel to.
    if (request.method == "CONNECT") {
        // CONNECT is logged even though it is never served, and it is logged before the control
        // check.
        log_.record(entry);
        response.status = 501;
        response.set_content("sandbox serves plain HTTP for .test hosts\n", "text/plain; charset=utf-8");
        return;
    }

    bool isControl = entry.path.starts_with("/_sandbox/");
    // Control requests are not logged, so reading the log does not add to it.
    if (!isControl)
        log_.record(entry);

    // Looked up by path alone; the query plays no part in matching.
    auto fault = isControl ? std::nullopt : faults_.forPath(entry.path);
    // A delay cut short by a stop answers 503 without routing. A delay that runs its full length
    // goes on to route normally.
    if (fault && fault->delay > 0 && waitFor(fault->delay)) {
        response.status = 503;
        return;
    }
    if (fault && fault->reset) {
        // The client's port identifies which connection to reset, and the request is not routed.
        server_->resetConnectionFrom(request.remote_port);
        response.status = 503;
        return;
    }
    // Routing comes first so that the fault rewrites a real answer, keeping its content type and
    // body where the switches allow.
    route(entry, response);
    if (fault)
        applyFault(*fault, response);
}

void SandboxServer::applyFault(const FaultSwitches::Fault& fault, httplib::Response& response)
{
    // A status fault also replaces the body with a one-line text, and the switches below then work
    // on that text.
    if (fault.status) {
        response.status = *fault.status;
        response.set_content("sandbox fault: status " + std::to_string(*fault.status) + "\n", "text/plain");
    }
    // A garbage fault on a PNG, for example, still says image/png; an answer without a type is
    // labelled as plain bytes.
    std::string contentType = response.get_header_value("Content-Type");
    if (contentType.empty())
        contentType = "application/octet-stream";
    if (fault.garbage) {
        std::string bytes(2048, '\0');
        // A fixed seed, so every garbage body is the same 2048 bytes. Each step is a xorshift of
        // the state, and each byte takes the state's low eight bits.
        uint32_t seed = 2463534242u;
        for (auto& byte : bytes) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            byte = static_cast<char>(seed);
        }
        response.set_content(bytes, contentType);
    }
    if (fault.huge) {
        // Cleared so the chunked provider is the only source of the body.
        response.body.clear();
        // The provider owns its chunk: a worker may still be writing it
        // while the process exits, after every static has been destroyed.
        auto chunk = std::make_shared<const std::string>(64 * 1024, 'x');
        response.set_chunked_content_provider(contentType, [chunk](size_t offset, httplib::DataSink& sink) {
            // offset counts the bytes already sent; after 16384 chunks it reaches the limit and
            // the body ends. A failed write, for example when the client has gone, also ends it.
            if (offset >= hugeBodyLimit) {
                sink.done();
                return true;
            }
            return sink.write(chunk->data(), chunk->size());
        });
    }
    if (fault.truncate) {
        // Truncate runs last and replaces any provider set above. After huge, the body is empty,
        // so 4096 't' bytes are promised and 2048 sent; after garbage, 2048 are promised and 1024
        // sent.
        std::string body = response.body.empty() ? std::string(4096, 't') : response.body;
        response.body.clear();
        // Promise the whole body, send half of it, then drop the connection.
        response.set_content_provider(body.size(), contentType, [body](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0)
                sink.write(body.data(), body.size() / 2);
            // Returning false after the first call makes the library give up on the connection
            // with the promised length unmet.
            return false;
        });
    }
}

void SandboxServer::route(const RequestLog::Entry& request, httplib::Response& response)
{
    const std::string& host = request.host;
    // Hosts are compared exactly. A known host whose path matches nothing falls through to the 404
    // page at the end.
    if (host == adServerHost) {
        if (request.path == "/ad_source.php")
            return serveAd(request, response);
    } else if (host == staticContentHost) {
        if (request.path.starts_with("/static/"))
            return serveFile(request.path.substr(1), response);
    } else if (host == trackingHost) {
        return serveTracking(request, response);
    } else if (host == demoWebHost) {
        return serveDemoWeb(request, response);
    } else if (host == primaryStoreHost || host == secondStoreHost || host == std::string("ax.") + primaryStoreHost
        || host == std::string("ax.") + secondStoreHost) {
        // The "ax." variants reach serveStore too, which redirects them to the primary store host.
        return serveStore(request, response);
    } else if (host == affiliateHost) {
        return serveAffiliate(request, response);
    } else if (host == mapsHost) {
        // "q=Paris" gives a page titled "Map of Paris". The place is escaped here, and servePage
        // escapes the title.
        auto place = queryValue(request.query, "q").value_or("Somewhere");
        return servePage("Map of " + place, "<p>A map of " + platform::MarkupText::escaped(place) + " would be here.</p>", response);
    } else if (host == videoHost) {
        return servePage("Demo video", "<p>A video would play here.</p>", response);
    } else if (host.empty() || host == "127.0.0.1" || host == "localhost" || host == "[::1]") {
        if (handleControl(request, response))
            return;
    } else {
        // Any other host gets a bare 502 instead of a page.
        response.status = 502;
        response.set_content("The sandbox does not serve the host " + host + ".\n", "text/plain");
        return;
    }
    // The status is set again after servePage, so the page always goes out as 404.
    response.status = 404;
    servePage("Not Found", "<p>Nothing here: " + platform::MarkupText::escaped(request.path) + "</p>", response);
    response.status = 404;
}

bool SandboxServer::handleControl(const RequestLog::Entry& request, httplib::Response& response)
{
    if (request.path == "/") {
        std::string text = "tarnwick-sandbox\n\nHosts served through the proxy:\n";
        for (const char* host : {adServerHost, staticContentHost, trackingHost, demoWebHost, primaryStoreHost,
                 secondStoreHost, affiliateHost, mapsHost, videoHost})
            text += std::string("  ") + host + "\n";
        text += "\nControl:\n  GET /_sandbox/log             the request log, one JSON line each\n"
                "  DELETE /_sandbox/log          clears it\n"
                "  GET /_sandbox/faults          the fault switches\n"
                "  POST /_sandbox/faults?path=P&delay=S&status=N&truncate=1&garbage=1&huge=1&reset=1\n"
                "  DELETE /_sandbox/faults[?path=P]\n"
                "  GET /_sandbox/catalog         the catalog's ad names, one a line\n"
                "  GET /_sandbox/next-ad         the ad chosen to be served next, if any\n"
                "  POST /_sandbox/next-ad?ad=ID  serve the catalog ad ID (\"07-url-banner\" or \"07\") next, once\n"
                "  POST /_sandbox/next-ad        with a body: serve that body as the next ad answer, once\n";
        response.set_content(text, "text/plain; charset=utf-8");
        return true;
    }
    if (request.path == "/_sandbox/log") {
        // DELETE clears the log and then answers with the now empty log; any other method just
        // reads it.
        if (request.method == "DELETE")
            log_.clear();
        response.set_content(log_.jsonLines(), "application/x-ndjson");
        return true;
    }
    if (request.path == "/_sandbox/catalog") {
        std::string names;
        for (const auto& ad : catalog_->ads())
            names += ad.name + "\n";
        response.set_content(names, "text/plain; charset=utf-8");
        return true;
    }
    if (request.path == "/_sandbox/next-ad") {
        if (request.method == "POST") {
            // An ad name in the query takes precedence over a body.
            if (auto ad = queryValue(request.query, "ad")) {
                if (!catalog_->serveNext(*ad)) {
                    response.status = 404;
                    response.set_content("no ad named \"" + *ad + "\" in the catalog\n", "text/plain; charset=utf-8");
                    return true;
                }
            } else if (!request.body.empty()) {
                // The body is handed to the catalog as the next ad answer.
                catalog_->serveNextAnswer(request.body);
            } else {
                response.status = 400;
                response.set_content("POST needs ?ad=ID or a body to serve\n", "text/plain");
                return true;
            }
        } else if (request.method != "GET") {
            response.status = 405;
            response.set_content("GET or POST\n", "text/plain");
            return true;
        }
        // GET and a successful POST both answer with the pending ad's name, or "(rotation)" when
        // none is pending.
        response.set_content("next ad: " + catalog_->pendingName().value_or("(rotation)") + "\n", "text/plain; charset=utf-8");
        return true;
    }
    if (request.path == "/_sandbox/faults") {
        auto path = queryValue(request.query, "path");
        // A POST without a path, or any method other than GET, POST or DELETE, gets the 400 below.
        if (request.method == "POST" && path) {
            std::string reason;
            // The whole query goes to parse, which skips the path key:
            // "path=/ad_source.php&delay=2" sets a two-second delay.
            auto fault = FaultSwitches::Fault::parse(request.query, &reason);
            if (!fault) {
                response.status = 400;
                response.set_content(reason + "\n", "text/plain; charset=utf-8");
                return true;
            }
            faults_.set(*path, *fault);
        } else if (request.method == "DELETE") {
            // DELETE with a path clears that one path, and without a path clears all; both then
            // list the faults that remain.
            if (path)
                faults_.clear(*path);
            else
                faults_.clearAll();
        } else if (request.method != "GET") {
            response.status = 400;
            response.set_content("POST needs ?path=...\n", "text/plain");
            return true;
        }
        // With no faults set, the answer is empty.
        response.set_content(faults_.description(), "text/plain; charset=utf-8");
        return true;
    }
    return false;
}

void SandboxServer::serveAd(const RequestLog::Entry& request, httplib::Response& response)
{
    // Without a publisher there is nobody to pay: an answer without an ad.
    auto publisher = queryValue(request.query, "s");
    std::optional<AdCatalog::Ad> ad;
    // An empty "s=" counts as no publisher, and the answer is "{}".
    if (publisher && !publisher->empty()) {
        std::optional<std::string> action;
        // A missing "m" compares unequal to "test", so test_action is read only in test mode:
        // "s=p&m=test&test_action=x" calls next("x").
        if (queryValue(request.query, "m") == "test")
            action = queryValue(request.query, "test_action");
        ad = catalog_->next(action);
    }
    // no-store, so every ad request reaches the sandbox and is logged.
    response.set_header("Cache-Control", "no-store");
    response.set_content(ad ? ad->json : std::string("{}"), "application/json");
}

void SandboxServer::serveTracking(const RequestLog::Entry& request, httplib::Response& response)
{
    const std::string& path = request.path;
    if (path.starts_with("/click/")) {
        // The id is everything after "/click/", which is seven characters long.
        auto clickResponse = catalog_->clickResponse(path.substr(7));
        if (!clickResponse) {
            response.status = 404;
            response.set_content("{}", "application/json");
            return;
        }
        // A search is reported as a click carrying the query.
        std::string query;
        // A body that is not a JSON dictionary, or has no string "query", leaves the query empty,
        // so "{query}" is replaced by nothing.
        if (auto report = JSONDeserializer::deserializer().deserializeAsDictionary(request.body)) {
            if (const auto* value = report->find("query"); value && value->isString())
                query = value->string();
        }
        std::string escaped = platform::URL::percentEscape(query, platform::URL::allowedInQueryComponent());
        std::string text = *clickResponse;
        // The search resumes after the inserted text, so nothing inside the replacement is looked
        // at again.
        for (size_t at = text.find("{query}"); at != std::string::npos; at = text.find("{query}", at + escaped.size()))
            text.replace(at, 7, escaped);
        response.set_content(text, "application/json");
        return;
    }
    if (path.starts_with("/pixel/")) {
        response.set_header("Cache-Control", "no-store");
        // The length is given explicitly because the data holds zero bytes; the -1 drops the
        // literal's terminating NUL.
        response.set_content(transparentPixel, sizeof transparentPixel - 1, "image/gif");
        return;
    }
    if (path.starts_with("/acquire/")) {
        response.set_content("{\"recorded\":true}", "application/json");
        return;
    }
    if (path == "/suggest") {
        // words.txt is read again on every request. Matching ignores case; prefix matches come
        // first, then other words containing the query, in file order, at most 8 in all. For "re",
        // "Red" is listed before "Fire".
        auto query = platform::ASCII::lowercased(queryValue(request.query, "query").value_or(""));
        std::ifstream words(std::filesystem::path(options_.dataDirectory) / "words.txt");
        std::vector<std::string> prefixed;
        std::vector<std::string> containing;
        for (std::string word; std::getline(words, word);) {
            // An empty query matches no word, so the answer is {"data":[]}.
            if (word.empty() || query.empty())
                continue;
            auto lower = platform::ASCII::lowercased(word);
            if (lower.starts_with(query))
                prefixed.push_back(word);
            else if (lower.find(query) != std::string::npos)
                containing.push_back(word);
        }
        prefixed.insert(prefixed.end(), containing.begin(), containing.end());
        if (prefixed.size() > 8)
            prefixed.resize(8);
        std::vector<platform::Value> suggestions(prefixed.begin(), prefixed.end());
        platform::Value answer = platform::Value::dictionary({{"data", platform::Value::array(std::move(suggestions))}});
        response.set_content(JSONSerializer::serializer().serializeObject(answer), "application/json");
        return;
    }
    response.status = 404;
    response.set_content("{}", "application/json");
}

void SandboxServer::serveDemoWeb(const RequestLog::Entry& request, httplib::Response& response)
{
    const std::string& path = request.path;
    if (path == "/slow") {
        // When a stop arrives during the wait, the handler returns without writing a page.
        if (waitFor(3.0))
            return;
        return servePage("Slow Page", "<p>This page took three seconds to arrive.</p><p><a href=\"/\">Home</a></p>", response);
    }
    if (path == "/search") {
        auto query = queryValue(request.query, "q").value_or("");
        std::string body = "<p>Results for <b>" + platform::MarkupText::escaped(query) + "</b>:</p><ul>";
        // The links alternate between pages: i=1 links to page2, i=2 to page1, i=3 to page2, and
        // so on.
        for (int i = 1; i <= 5; ++i)
            body += "<li><a href=\"/page" + std::to_string(i % 2 + 1) + ".html\">" + platform::MarkupText::escaped(query) + " result " + std::to_string(i)
                + "</a></li>";
        body += "</ul>";
        return servePage("Search: " + query, body, response);
    }
    if (path == "/missing") {
        servePage("Not Found", "<p>This page does not exist.</p>", response);
        response.status = 404;
        return;
    }
    // "/" maps to web/index.html and any other path maps under web, so "/page1.html" gives
    // "web/page1.html".
    serveFile("web" + (path == "/" ? std::string("/index.html") : path), response);
}

void SandboxServer::serveStore(const RequestLog::Entry& request, httplib::Response& response)
{
    if (request.host.starts_with("ax.")) {
        std::string target = "http://" + std::string(primaryStoreHost) + request.path;
        if (!request.query.empty())
            target += "?" + request.query;
        response.set_redirect(target, 302);
        return;
    }
    // "/app/NAME/idNUMBER": the store's page of one application.
    std::string name = "App";
    // "/app/soundpad/id1001" gives "Soundpad", and a path without "/app/" keeps "App". Only the
    // first byte is uppercased.
    if (auto app = request.path.find("/app/"); app != std::string::npos) {
        auto end = request.path.find('/', app + 5);
        name = request.path.substr(app + 5, end == std::string::npos ? std::string::npos : end - app - 5);
        if (!name.empty())
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    servePage(name,
        "<div class=\"card\"><h2>" + platform::MarkupText::escaped(name) + "</h2><p>★★★★★ Free</p><p>This is the store's page; a phone would "
            "open it in its store application.</p></div><p style=\"font-size: 12px; color: #667\">"
            + platform::MarkupText::escaped(request.host + request.path + (request.query.empty() ? "" : "?" + request.query)) + "</p>",
        response);
}

void SandboxServer::serveAffiliate(const RequestLog::Entry& request, httplib::Response& response)
{
    // Two hops: the click service hands over to a store mirror, which sends
    // the browser on to the store itself.
    auto offer = queryValue(request.query, "offer").value_or("1001");
    // "/click?offer=42" redirects to the ax. mirror's "/app/soundpad/id42?mt=8&partner=tw", and
    // serveStore sends that on to the primary host. Without an offer, 1001 is used.
    std::string app = "/app/soundpad/id" + offer;
    if (request.path == "/click") {
        response.set_redirect("http://ax." + std::string(primaryStoreHost) + app + "?mt=8&partner=tw", 302);
        return;
    }
    // A bare 404; the error handler adds its one-line text.
    response.status = 404;
}

void SandboxServer::serveFile(const std::string& relativePath, httplib::Response& response)
{
    namespace fs = std::filesystem;
    fs::path path = fs::path(options_.dataDirectory) / relativePath;
    // Any ".." anywhere in the path is refused, even in a name like "a..b.png".
    bool escapes = relativePath.find("..") != std::string::npos;
    std::ifstream stream(path, std::ios::binary);
    // Directories are refused separately, since opening one as a stream is not reliably an error.
    if (escapes || !stream || fs::is_directory(path)) {
        servePage("Not Found", "<p>Nothing here.</p>", response);
        response.status = 404;
        return;
    }
    std::ostringstream body;
    body << stream.rdbuf();
    // The whole file is read into memory, and its type is taken from the extension.
    response.set_content(body.str(), contentTypeFor(path));
}

void SandboxServer::servePage(const std::string& title, const std::string& body, httplib::Response& response)
{
    // The title is escaped in both places it appears. The body is inserted as it is, so callers
    // must escape their own text. The stylesheet goes inline because pages are served under many
    // hosts.
    response.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=320\">"
                         "<title>"
            + platform::MarkupText::escaped(title) + "</title><style>" + pageStyle_ + "</style></head><body><header><h1>" + platform::MarkupText::escaped(title)
            + "</h1></header><main>" + body + "</main></body></html>\n",
        "text/html; charset=utf-8");
}

}  // namespace sandbox
