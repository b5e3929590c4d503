// Small GETs on loopback: URLConnection (network thread, callbacks on the
// main run loop) against a plain libcurl loop, with the same server and the
// same number of requests in flight (1, 16, 64), against two servers: a
// minimal responder and the sandbox. The target is at least 0.8 of plain
// libcurl's requests per second; `URLConnection_over_plain` measures it.

#include "platform/core/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "sandbox/SandboxServer.h"

#include "LoopbackResponder.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRequests = 2000;

enum class Server { Responder, Sandbox };

// The sandbox is the server the application talks to; the responder is the
// cheapest possible one, so that the figure shows what the clients cost
// rather than how three parties share two cores with a thread-per-connection
// server. Each starts when first asked for and serves for the whole run.
const std::string& responderURL()
{
    static const std::string* url = [] {
        auto responder = LoopbackResponder::start();
        auto* text = new std::string(responder->url());
        responder.release();
        return text;
    }();
    return *url;
}

const std::string& sandboxURL()
{
    static const std::string* url = [] {
        auto sandbox = sandbox::SandboxServer::start({});
        // A control endpoint: tiny answer, kept out of the request log.
        auto* text = new std::string("http://" + sandbox->address() + "/_sandbox/faults");
        sandbox.release();
        return text;
    }();
    return *url;
}

const std::string& targetURL(Server server) { return server == Server::Responder ? responderURL() : sandboxURL(); }

Server serverOf(const benchmark::State& state) { return state.range(1) ? Server::Sandbox : Server::Responder; }

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

CURL* makeEasy(const std::string& url)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    return easy;
}

// Runs kRequests GETs with `inFlight` at a time through libcurl's multi
// interface on this thread, reusing `handles`.
void runPlainCurl(CURLM* multi, const std::vector<CURL*>& handles)
{
    int started = 0;
    int finished = 0;
    for (CURL* easy : handles) {
        curl_multi_add_handle(multi, easy);
        ++started;
    }
    while (finished < kRequests) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            curl_multi_remove_handle(multi, easy);
            ++finished;
            if (started < kRequests) {
                curl_multi_add_handle(multi, easy);
                ++started;
            }
        }
        if (finished < kRequests)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

class PlainCurl {
public:
    PlainCurl(int inFlight, const std::string& url)
        : multi_(curl_multi_init())
    {
        for (int i = 0; i < inFlight; ++i)
            handles_.push_back(makeEasy(url));
    }
    ~PlainCurl()
    {
        for (CURL* easy : handles_)
            curl_easy_cleanup(easy);
        curl_multi_cleanup(multi_);
    }
    void run() { runPlainCurl(multi_, handles_); }

private:
    CURLM* multi_;
    std::vector<CURL*> handles_;
};

class Chain : public platform::URLConnectionDelegate, public std::enable_shared_from_this<Chain> {
public:
    explicit Chain(std::string url)
        : url_(std::move(url))
    {
    }
    int started = 0;
    int finished = 0;
    int failed = 0;

    void startOne()
    {
        ++started;
        connections.push_back(platform::URLConnection::create(platform::URLRequest::fromString(url_), weak_from_this()));
    }
    void didFinishLoading(platform::URLConnection& connection) override { ended(connection); }
    void didFailWithError(platform::URLConnection& connection, const platform::Error&) override
    {
        ++failed;
        ended(connection);
    }

private:
    void ended(platform::URLConnection& connection)
    {
        ++finished;
        std::erase_if(connections, [&](const auto& c) { return c.get() == &connection; });
        if (started < kRequests)
            startOne();
    }
    std::string url_;
    std::vector<std::shared_ptr<platform::URLConnection>> connections;
};

// Runs kRequests GETs with `inFlight` at a time through URLConnection, the
// main run loop delivering; returns how many failed.
int runURLConnections(int inFlight, const std::string& url)
{
    auto chain = std::make_shared<Chain>(url);
    for (int i = 0; i < inFlight; ++i)
        chain->startOne();
    platform::RunLoop::main().runUntil([&] { return chain->finished >= kRequests; }, 120);
    return chain->failed;
}

double secondsFor(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void plainCurl(benchmark::State& state)
{
    PlainCurl plain(int(state.range(0)), targetURL(serverOf(state)));
    for (auto _ : state)
        plain.run();
    state.counters["requests_per_second"] = benchmark::Counter(double(kRequests) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void urlConnection(benchmark::State& state)
{
    const auto& url = targetURL(serverOf(state));
    int failures = 0;
    for (auto _ : state)
        failures += runURLConnections(int(state.range(0)), url);
    state.counters["requests_per_second"] = benchmark::Counter(double(kRequests) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failures"] = failures;
}

// The target figure. Each iteration runs both clients back to back, in
// alternating order, so that both see the same machine: on a shared virtual
// machine the speed of loopback drifts by tens of percent within seconds.
void pairedRatio(benchmark::State& state)
{
    const int inFlight = int(state.range(0));
    const auto& url = targetURL(serverOf(state));
    PlainCurl plain(inFlight, url);
    double plainSeconds = 0;
    double oursSeconds = 0;
    int failures = 0;
    bool plainFirst = true;
    for (auto _ : state) {
        double a = 0;
        double b = 0;
        if (plainFirst) {
            a = secondsFor([&] { plain.run(); });
            b = secondsFor([&] { failures += runURLConnections(inFlight, url); });
        } else {
            b = secondsFor([&] { failures += runURLConnections(inFlight, url); });
            a = secondsFor([&] { plain.run(); });
        }
        plainFirst = !plainFirst;
        plainSeconds += a;
        oursSeconds += b;
    }
    state.counters["ratio"] = plainSeconds / oursSeconds;
    state.counters["failures"] = failures;
}

// Loopback figures swing with whatever else the machine runs: compare medians.
BENCHMARK(plainCurl)->Name("GET2000/plain_libcurl")->ArgNames({"in_flight", "sandbox"})->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(urlConnection)->Name("GET2000/URLConnection")->ArgNames({"in_flight", "sandbox"})->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(7)->ReportAggregatesOnly(true);
// ratio = URLConnection's requests per second / plain libcurl's; target >= 0.8.
BENCHMARK(pairedRatio)->Name("GET2000/URLConnection_over_plain")->ArgNames({"in_flight", "sandbox"})->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace
