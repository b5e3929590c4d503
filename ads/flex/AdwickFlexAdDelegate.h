#pragma once

#include "platform/core/Error.h"

class AdwickFlexAd;

// Who hears how building a flex ad ended: exactly one of the two, unless the
// flex ad goes away while its assets are still loading. Either may come
// before the flex ad's create() has returned.
class AdwickFlexAdDelegate {
public:
    virtual ~AdwickFlexAdDelegate() = default;
    virtual void flexAdDidLoad(AdwickFlexAd&) = 0;
    virtual void flexAdDidFailLoadWithError(AdwickFlexAd&, const platform::Error&) = 0;
};
