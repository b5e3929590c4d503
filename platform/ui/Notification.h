#pragma once

#include "platform/core/Value.h"

#include <string>

namespace platform {

// A named broadcast: who sent it (an identity only, never dereferenced by the
// center) and optional details.
struct Notification {
    std::string name;
    const void* object = nullptr;
    Value userInfo;
};

}  // namespace platform
