#pragma once

#include "platform/core/Value.h"
#include "platform/gfx/Size.h"

#include <optional>
#include <string>

class AdwickAd;

// The banner controller's side of an ad: how each ad reports that it loaded,
// failed, or that its click report ended.
class AdwickAdDelegate {
public:
    virtual ~AdwickAdDelegate() = default;

    virtual platform::Size adSize() = 0;
    virtual void adDidLoad(AdwickAd& ad) = 0;
    virtual void adDidFailToLoad(AdwickAd& ad) = 0;
    // `response` is the click response dictionary, or nullopt for none.
    virtual void clickDidSucceed(AdwickAd& ad, const std::optional<platform::Value>& response) = 0;
    virtual void clickDidFail(AdwickAd& ad) = 0;

    // Optional: a search ad was tapped. Returns false when not answered.
    virtual bool displaySearchWithAd(AdwickAd& ad, const std::optional<std::string>& placeholderText,
                                     const std::optional<std::string>& webpageURL)
    {
        (void)ad;
        (void)placeholderText;
        (void)webpageURL;
        return false;
    }
};
