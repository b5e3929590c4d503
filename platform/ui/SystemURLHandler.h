#pragma once

#include "platform/core/URL.h"

#include <memory>
#include <vector>

namespace platform {

// Where the application's openURL sends addresses that leave the program
// (the store, the phone, the web browser). This stand-in opens nothing: it
// records every request and writes one log line for it. The shell or a test
// may install another.
class SystemURLHandler {
public:
    static std::shared_ptr<SystemURLHandler> create();
    virtual ~SystemURLHandler() = default;

    // Returns whether the address was accepted.
    virtual bool openURL(const URL&);

    const std::vector<URL>& openedURLs() const { return opened_; }

protected:
    SystemURLHandler() = default;

private:
    std::vector<URL> opened_;
};

}  // namespace platform
