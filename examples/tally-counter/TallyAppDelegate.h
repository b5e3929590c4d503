#pragma once

#include "ads/core/AdwickDelegate.h"
#include "platform/ui/ApplicationDelegate.h"

#include <memory>
#include <string>

class AdwickView;

namespace platform {
class Button;
class Label;
class Timer;
class View;
class Window;
}  // namespace platform

// A one-screen tally counter: a count, a button that adds one, and a banner
// at the bottom of the screen once the first ad has arrived.
class TallyAppDelegate : public platform::ApplicationDelegate,
                         public AdwickDelegate,
                         public std::enable_shared_from_this<TallyAppDelegate> {
public:
    static constexpr const char* publisherIdentifier = "a7e2c90d41b63f8";
    static constexpr double refreshInterval = 60.0;

    TallyAppDelegate() = default;
    ~TallyAppDelegate() override;

    void setWindow(std::shared_ptr<platform::Window> window) { window_ = std::move(window); }

    // ApplicationDelegate
    void applicationDidFinishLaunching(platform::Application&) override;

    // AdwickDelegate: the publisher id must be answered; the colours are
    // this app's own, every other question keeps its default.
    std::string publisherId() override { return publisherIdentifier; }
    NullableAnswer<platform::Color> adBackgroundColor() override;
    NullableAnswer<platform::Color> primaryTextColor() override;
    void didReceiveAd(AdwickView&) override;
    void didFailToReceiveAd(AdwickView&) override;

private:
    void count();

    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::Label> countLabel_;
    std::shared_ptr<AdwickView> banner_;
    // The run loop owns a scheduled timer; the app only points at it.
    std::weak_ptr<platform::Timer> refreshTimer_;
    int count_ = 0;
};
