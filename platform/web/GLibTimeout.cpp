#include "platform/web/GLibTimeout.h"

#include <glib.h>

namespace platform {

void GLibTimeout::start(unsigned milliseconds, std::function<void()> action)
{
    cancel();
    action_ = std::move(action);
    source_ = g_timeout_add(milliseconds, [](gpointer data) -> gboolean {
        auto* self = static_cast<GLibTimeout*>(data);
        self->source_ = 0;
        // The action may end the owner of this timeout, and this with it.
        auto action = std::move(self->action_);
        action();
        return G_SOURCE_REMOVE;
    }, this);
}

void GLibTimeout::cancel()
{
    if (source_)
        g_source_remove(source_);
    source_ = 0;
    action_ = nullptr;
}

}  // namespace platform
