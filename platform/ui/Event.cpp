/*
 * Picks out an event's touches whose view is the given one, keeping their order and skipping null
 * entries.
 */
#include "platform/ui/Event.h"

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace platform {

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet result;
    for (const auto& touch : touches_) {
        if (touch && touch->view().get() == view)
            result.push_back(touch);
    }
    return result;
}

}  // namespace platform
