#pragma once

#include "sandbox/AdCatalog.h"
#include "sandbox/FaultSwitches.h"
#include "sandbox/RequestLog.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
struct Request;
struct Response;
}

namespace sandbox {

class StoppableHTTPServer;

// A local stand-in for the ad network and the outside web: one HTTP server
// on loopback that answers for many host names under ".test". Clients reach
// it as their HTTP proxy (so the Host, or the absolute request target, says
// which site is meant); requests for the loopback address itself reach the
// control endpoints (request log and fault switches).
class SandboxServer {
public:
    static constexpr const char* adServerHost = "ads.adwick.test";
    static constexpr const char* staticContentHost = "static.adwick.test";
    static constexpr const char* trackingHost = "clicks.adwick.test";
    static constexpr const char* demoWebHost = "www.demo.test";
    static constexpr const char* primaryStoreHost = "apps.store.test";
    static constexpr const char* secondStoreHost = "buy.store.test";
    static constexpr const char* affiliateHost = "click.affiliate.test";
    static constexpr const char* mapsHost = "maps.demo.test";
    static constexpr const char* videoHost = "video.demo.test";

    struct Options {
        std::string dataDirectory = defaultDataDirectory();
        std::string host = "127.0.0.1";
        int port = 0;  // 0: any free port
        std::string logFile;
    };

    // Binds and starts serving on a thread of its own; nullptr and a reason
    // when the data or the port cannot be had.
    static std::unique_ptr<SandboxServer> start(Options options, std::string* error = nullptr);
    ~SandboxServer();

    int port() const { return port_; }
    // "host:port", as sandbox mode wants it.
    std::string address() const;

    RequestLog& requestLog() { return log_; }
    FaultSwitches& faults() { return faults_; }
    AdCatalog& catalog() { return *catalog_; }

    // Stops accepting, ends waits in progress and joins the server thread.
    // Safe to call more than once, from any thread but the server's own.
    void stop();
    // Ends waits in progress and wakes waitUntilStopped(), without joining:
    // what a signal handler thread may call.
    void requestStop();
    // Blocks until requestStop() or stop() is called from elsewhere.
    void waitUntilStopped();

    // PREFIX/share/tarnwick-sandbox for an installed program, else the
    // source tree's data folder.
    static std::string defaultDataDirectory();

private:
    SandboxServer(Options options, std::unique_ptr<AdCatalog> catalog);

    void handle(const httplib::Request& request, httplib::Response& response);
    void route(const RequestLog::Entry& request, httplib::Response& response);
    void applyFault(const FaultSwitches::Fault& fault, httplib::Response& response);
    bool handleControl(const RequestLog::Entry& request, httplib::Response& response);
    void serveAd(const RequestLog::Entry& request, httplib::Response& response);
    void serveTracking(const RequestLog::Entry& request, httplib::Response& response);
    void serveDemoWeb(const RequestLog::Entry& request, httplib::Response& response);
    void serveStore(const RequestLog::Entry& request, httplib::Response& response);
    void serveAffiliate(const RequestLog::Entry& request, httplib::Response& response);
    void serveFile(const std::string& relativePath, httplib::Response& response);
    void servePage(const std::string& title, const std::string& body, httplib::Response& response);
    // Waits up to `seconds`, or less if the server stops; true when it stopped.
    bool waitFor(double seconds);

    Options options_;
    std::unique_ptr<AdCatalog> catalog_;
    RequestLog log_;
    FaultSwitches faults_;
    std::unique_ptr<StoppableHTTPServer> server_;
    std::thread thread_;
    int port_ = 0;
    int listeningSocket_ = -1;
    std::string pageStyle_;
    std::mutex stopMutex_;
    std::mutex joinMutex_;
    std::condition_variable stopCondition_;
    bool stopping_ = false;
};

}  // namespace sandbox
