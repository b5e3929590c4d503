#include "ads/core/AdwickViewInternal.h"

#include "ads/core/AdwickController.h"

// The controller goes before the view's own teardown.
AdwickViewInternal::~AdwickViewInternal() { controller_.reset(); }

void AdwickViewInternal::requestFreshAd()
{
    if (controller_)
        controller_->requestFreshAd();
}
