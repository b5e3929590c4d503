#pragma once

#include "platform/ui/View.h"

namespace platform {

// Turns view animations off for the rest of the scope and restores the
// earlier setting afterwards, so a control can place its parts at once even
// when its owner has an animation block open.
class AnimationsDisabledScope {
public:
    AnimationsDisabledScope() : wereEnabled_(View::areAnimationsEnabled()) { View::setAnimationsEnabled(false); }
    ~AnimationsDisabledScope() { View::setAnimationsEnabled(wereEnabled_); }
    AnimationsDisabledScope(const AnimationsDisabledScope&) = delete;
    AnimationsDisabledScope& operator=(const AnimationsDisabledScope&) = delete;

private:
    bool wereEnabled_;
};

}  // namespace platform
