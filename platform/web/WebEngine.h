#pragma once

#include "platform/web/GLibTimeout.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace platform {

// The process's one web engine: a toolkit connection to the display, one
// engine context whose cookies and cache live in the application container
// (never in the user's own browser profile), and one web content process
// that every web view shares. The engine object is created on first use and
// never freed; its context, and with it the engine's processes, exist only
// while web views need them: they start with the first view (or
// `prestart`) and are let go a few seconds after the last view has gone,
// and then the engine's freed heap and its libraries' resident code leave
// this process too.
// Main thread only.
class WebEngine {
public:
    // Null when the engine cannot start here (no display to draw with).
    static WebEngine* shared();

    // A new engine view drawing without hardware acceleration, sharing the
    // content process of every other view, with the given user content (its
    // scripts and script channels). The caller owns the reference.
    WebKitWebView* createView(WebKitUserContentManager* content);

    // What one web content process may hold before the engine kills it
    // (the view hears of it as a terminated process), and what the network
    // process may hold before it is made to shed its caches.
    static constexpr unsigned webProcessMemoryLimitMB = 512;
    static constexpr unsigned networkProcessMemoryLimitMB = 256;
    // A content process busy reading an endless page may never check its
    // own memory: past this resident size the engine ends it from here.
    static constexpr unsigned webProcessResidentLimitMB = webProcessMemoryLimitMB;

    // The engine's processes: this process's children that the engine
    // started, with their resident size.
    struct Process {
        pid_t pid = 0;
        bool isContentProcess = false;
        size_t residentBytes = 0;
    };
    static std::vector<Process> processes();
    // Whether a content process was ended from here for its memory in the
    // last few seconds (the engine reports it as a crash).
    bool endedForMemoryRecently() const;

    // The proxy follows sandbox mode: the sandbox's address when it is on,
    // no proxy when it is off. Applied again only when the setting changed.
    void applyProxySettings();

    // Starts the engine's context and processes ahead of a page that is
    // about to be asked for (a finger is down on a banner that opens one);
    // let go again if no view comes.
    void prestart();
    // Web views of the engine announce their start and end; the context is
    // released once none has been alive for idleReleaseSeconds.
    void viewWillStart();
    void viewDidEnd();
    bool hasContext() const { return context_ != nullptr; }
    static constexpr double idleReleaseSeconds = 3.0;
    // After the release, the engine's own ending has run its course.
    static constexpr double compactDelaySeconds = 1.0;

    static std::string dataDirectory();
    static std::string cacheDirectory();

private:
    WebEngine();

    void startContext();
    void scheduleRelease();
    void releaseContext();
    void compact();

    WebKitWebContext* context_ = nullptr;
    // Never shown: every view is related to it, so all share one content
    // process while the context lives.
    WebKitWebView* anchor_ = nullptr;
    bool anchorStarted_ = false;
    size_t viewCount_ = 0;
    GLibTimeout releaseTimeout_;
    GLibTimeout compactTimeout_;
    GLibTimeout memoryWatch_;
    std::optional<std::optional<std::string>> appliedProxy_;
    void watchMemorySoon();
    void watchMemory();
    std::optional<std::chrono::steady_clock::time_point> lastMemoryEnd_;
};

}  // namespace platform
