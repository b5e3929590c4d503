#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

class AdwickDelegate;

// The banner: the one class a host application touches. Create it with
// requestAdWithDelegate, which starts the first ad at once; keep it, and add
// it to a view when the host hears of the first ad.
class AdwickView : public platform::View {
public:
    static constexpr const char* versionTag = "20090609";
    static constexpr float bannerWidth = 320;
    static constexpr float bannerHeight = 48;

    static std::shared_ptr<AdwickView> requestAdWithDelegate(std::weak_ptr<AdwickDelegate> host);
    static std::string version() { return versionTag; }

    // Asks for a fresh ad; at most one every 30 seconds, never while an image
    // banner is on show.
    virtual void requestFreshAd() {}

protected:
    explicit AdwickView(const platform::Rect& frame) : View(frame) {}
};
