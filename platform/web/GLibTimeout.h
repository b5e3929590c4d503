#pragma once

#include <functional>

namespace platform {

// A one-shot timeout on GLib's main context, where the web engine's own
// events arrive: it runs in real time, as the engine does, whatever clock
// the platform's run loop keeps. Starting it again replaces the pending
// run; it is cancelled when it goes.
class GLibTimeout {
public:
    GLibTimeout() = default;
    ~GLibTimeout() { cancel(); }
    GLibTimeout(const GLibTimeout&) = delete;
    GLibTimeout& operator=(const GLibTimeout&) = delete;

    void start(unsigned milliseconds, std::function<void()> action);
    void cancel();
    bool isPending() const { return source_ != 0; }

private:
    unsigned source_ = 0;
    std::function<void()> action_;
};

}  // namespace platform
