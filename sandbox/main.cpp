// tarnwick-sandbox: the local ad network and demo web, for running the
// application and its tests offline.

#include "sandbox/SandboxServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

void printHelp()
{
    std::printf(
        "Usage: tarnwick-sandbox [options]\n"
        "\n"
        "Serves the ad network (ad server, static content, click reports, pixels,\n"
        "suggestions) and a demo web site on loopback. Point the application at it\n"
        "with the environment variable TARNWICK_SANDBOX=127.0.0.1:PORT; it then\n"
        "sends every request for a host under .test here, as to an HTTP proxy.\n"
        "\n"
        "Options:\n"
        "  --port N          port to listen on (default 8642; 0 picks a free one)\n"
        "  --host ADDRESS    address to listen on (default 127.0.0.1)\n"
        "  --data DIR        catalog and content (default %s)\n"
        "  --log FILE        also append the request log to FILE, one JSON line each\n"
        "  --port-file FILE  write the port to FILE once listening\n"
        "  --next-ad ID      serve the catalog ad ID first (\"07-url-banner\" or \"07\"),\n"
        "                    then the rotation\n"
        "  --help            show this text\n"
        "\n"
        "Control, on http://127.0.0.1:PORT/: GET /_sandbox/log, DELETE /_sandbox/log,\n"
        "GET /_sandbox/faults, POST /_sandbox/faults?path=P&delay=S&status=N&truncate=1\n"
        "&garbage=1&huge=1&reset=1, DELETE /_sandbox/faults[?path=P], GET /_sandbox/next-ad,\n"
        "POST /_sandbox/next-ad?ad=ID (or with an answer as the body).\n",
        sandbox::SandboxServer::defaultDataDirectory().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    sandbox::SandboxServer::Options options;
    // This replaces the Options default of 0 with a fixed port; --port 0 brings back the choice of
    // any free port.
    options.port = 8642;
    std::string portFile;
    std::string nextAd;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // value() takes the next argument and advances i past it. A missing value ends the process
        // with status 2 from inside the lambda.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tarnwick-sandbox: %s needs a value\n", argument.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (argument == "--help" || argument == "-h") {
            printHelp();
            return 0;
        } else if (argument == "--port") {
            std::string text = value();
            char* end = nullptr;
            // Base-10 parse. The port is rejected when the text is empty, when characters are left
            // over ("80x" leaves end on 'x'), or when it is outside 0 to 65535.
            long port = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || port < 0 || port > 65535) {
                std::fprintf(stderr, "tarnwick-sandbox: not a port: %s\n", text.c_str());
                return 2;
            }
            options.port = static_cast<int>(port);
        } else if (argument == "--host") {
            options.host = value();
        } else if (argument == "--data") {
            options.dataDirectory = value();
        } else if (argument == "--log") {
            options.logFile = value();
        } else if (argument == "--port-file") {
            portFile = value();
        } else if (argument == "--next-ad") {
            nextAd = value();
        } else {
            std::fprintf(stderr, "tarnwick-sandbox: unknown option %s (try --help)\n", argument.c_str());
            return 2;
        }
    }

    // Signals are taken by a thread of ours, so the server stops cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask is set before start() creates the server thread, so that thread inherits it. SIGINT
    // and SIGTERM then wait as pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    auto server = sandbox::SandboxServer::start(options, &error);
    if (!server) {
        std::fprintf(stderr, "tarnwick-sandbox: %s\n", error.c_str());
        return 1;
    }
    // The ID is checked only after start, against the running server's catalog. An unknown ID
    // still stops the server before exiting with 2.
    if (!nextAd.empty() && !server->catalog().serveNext(nextAd)) {
        std::fprintf(stderr, "tarnwick-sandbox: no ad named \"%s\" in the catalog\n", nextAd.c_str());
        server->stop();
        return 2;
    }
    // Flushed at once, because a parent reading stdout through a pipe would otherwise not see the
    // address until the buffer filled.
    std::printf("tarnwick-sandbox listening on %s\n", server->address().c_str());
    std::fflush(stdout);
    // The port is written only after listening, so with --port 0 the file holds the port actually
    // chosen.
    if (!portFile.empty())
        std::ofstream(portFile) << server->port() << "\n";

    // signals is captured by value, so the waiter keeps its own copy of the set.
    std::thread signalWaiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        // requestStop only wakes waitUntilStopped. The join happens later in stop(), on the main
        // thread, because stop() must not run on the server's thread.
        server->requestStop();
    });
    server->waitUntilStopped();
    // Whatever stopped the server, the waiter must end before it is joined:
    // a signal it takes for this is harmless if it has already returned.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    // The join must complete before stop(), so the waiter no longer refers to the server by the
    // time it is stopped.
    signalWaiter.join();
    // stop() is safe after requestStop: it joins the server thread whichever way the stop began.
    server->stop();
    std::printf("tarnwick-sandbox stopped\n");
    return 0;
}
