/*
 * Records each address it is asked to open, writes a log line for it, and reports it accepted;
 * subclasses can override openURL.
 */
#include "platform/ui/SystemURLHandler.h"

#include "platform/core/Log.h"

namespace platform {

std::shared_ptr<SystemURLHandler> SystemURLHandler::create() { return std::shared_ptr<SystemURLHandler>(new SystemURLHandler); }

bool SystemURLHandler::openURL(const URL& url)
{
    opened_.push_back(url);
    Log::write("openURL: " + url.absoluteString());
    return true;
}

}  // namespace platform
