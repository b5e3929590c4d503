/*
 * Starts a flex view's animation by adding it to its own layer.
 */
#include "ads/views/AdwickFlexAdViewProtocol.h"

#include "platform/ui/View.h"

void AdwickFlexAdViewProtocol::startAnimation(platform::View& view) const
{
    if (animation_)
        view.layer().addAnimation(animation_);
}
