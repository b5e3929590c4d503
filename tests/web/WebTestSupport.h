#pragma once

#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include "platform/core/RunLoop.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewDelegate.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

// The web engine keeps its data in the application container: each test
// process gets a container of its own, removed at exit.
inline const std::string& webTestContainer()
{
    static TemporaryDirectory* directory = [] {
        auto* created = new TemporaryDirectory;
        ::setenv("TW_CONTAINER_DIR", created->path().c_str(), 1);
        return created;
    }();
    return directory->path();
}

// Records what a web view reports.
class RecordingWebViewDelegate : public platform::WebViewDelegate {
public:
    struct Asked {
        std::string url;
        platform::WebViewNavigationType type;
        bool trusted = false;
    };
    std::vector<Asked> asked;
    std::vector<platform::Error> failures;
    int started = 0;
    int finished = 0;
    std::function<bool(const std::string&)> policy;

    bool shouldStartLoadWithRequest(platform::WebView& view, const platform::URLRequest& request, platform::WebViewNavigationType type) override
    {
        std::string url = request.url() ? request.url()->absoluteString() : std::string();
        asked.push_back({url, type, view.decidingTrustedNavigation()});
        return policy ? policy(url) : true;
    }
    void webViewDidStartLoad(platform::WebView&) override { ++started; }
    void webViewDidFinishLoad(platform::WebView&) override { ++finished; }
    void didFailLoadWithError(platform::WebView&, const platform::Error& error) override { failures.push_back(error); }
    void webContentProcessDidTerminate(platform::WebView&, const platform::Error& error) override { terminations.push_back(error); }
    std::vector<platform::Error> terminations;
    // The navigation asked about for `url`, if any.
    const Asked* askedFor(const std::string& url) const
    {
        for (const auto& entry : asked) {
            if (entry.url == url)
                return &entry;
        }
        return nullptr;
    }
};

// Runs the loop (real time) until the condition holds; fails the test after `seconds`.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 20.0)
{
    return platform::RunLoop::main().runUntil(condition, seconds);
}

// Lets the engine's answers to cancelled work (pictures, scripts) arrive, so
// the engine's views they hold are freed before the test ends.
inline void drainWebEngine()
{
    platform::RunLoop::main().runUntil([] { return false; }, 0.5);
}

}  // namespace testing_support
