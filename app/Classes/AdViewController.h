#pragma once

#include "ads/core/AdwickDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class AdwickView;

namespace platform {
class Timer;
}

// The application's side of the banner: its view marks the banner's place on
// the sound board, stays hidden until the first ad has arrived, and from
// then on asks for a fresh ad every minute. The main interface file's session
// keeps it for the whole run.
class AdViewController : public platform::ViewController, public AdwickDelegate {
public:
    static constexpr const char* publisherIdentifier = "c3f07e91d2b85a4";
    static constexpr double refreshInterval = 60.0;

    AdViewController() = default;
    ~AdViewController() override;

    void awakeFromNib();

    const std::shared_ptr<AdwickView>& adwickAd() const { return adwickAd_; }
    std::shared_ptr<platform::Timer> refreshTimer() const { return refreshTimer_.lock(); }

    void refreshAd();

    // AdwickDelegate
    std::string publisherId() override;
    NullableAnswer<platform::Color> adBackgroundColor() override;
    NullableAnswer<platform::Color> primaryTextColor() override;
    NullableAnswer<platform::Color> secondaryTextColor() override;
    Answer<bool> mayAskForLocation() override;
    void didReceiveAd(AdwickView&) override;
    void didFailToReceiveAd(AdwickView&) override;

private:
    std::shared_ptr<AdwickView> adwickAd_;
    // The run loop owns a scheduled timer; the host only points at it.
    std::weak_ptr<platform::Timer> refreshTimer_;
};
