#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// The process's one web engine: a toolkit connection to the display, one
// engine context whose cookies and cache live in the application container
// (never in the user's own browser profile), and one web content process
// that every web view shares. Created on first use, never freed; main thread
// only.
class WebEngine {
public:
    // Null when the engine cannot start here (no display to draw with).
    static WebEngine* shared();

    // A new engine view drawing without hardware acceleration, sharing the
    // content process of every other view. The caller owns the reference.
    WebKitWebView* createView();

    // The proxy follows sandbox mode: the sandbox's address when it is on,
    // no proxy when it is off. Applied again only when the setting changed.
    void applyProxySettings();

    static std::string dataDirectory();
    static std::string cacheDirectory();

private:
    WebEngine();

    WebKitWebContext* context_ = nullptr;
    // Never shown: it holds the shared content process for the life of the
    // program, so closing the last visible view does not end it.
    WebKitWebView* anchor_ = nullptr;
    std::optional<std::optional<std::string>> appliedProxy_;
};

}  // namespace platform
