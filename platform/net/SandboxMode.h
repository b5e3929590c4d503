#pragma once

#include "platform/core/URL.h"

#include <optional>
#include <string>

namespace platform {

// The process-wide switch that sends the ad network's hosts and the demo web
// (every host under the reserved ".test" domain) to the local sandbox server,
// which acts as their HTTP proxy. Nothing outside the process changes: no
// hosts file, no system proxy. The HTTP stack and the web views both ask here.
//
// It starts from the environment variable TARNWICK_SANDBOX ("host:port"), so
// the run script can switch a whole process over.
class SandboxMode {
public:
    static constexpr const char* environmentVariable = "TARNWICK_SANDBOX";

    // "host:port" of the sandbox server, or nullopt when sandbox mode is off.
    static std::optional<std::string> proxyAddress();
    static void setProxyAddress(std::optional<std::string> hostAndPort);
    static bool isOn() { return proxyAddress().has_value(); }

    // "http://host:port" when sandbox mode is on: the proxy a web engine is
    // given as a whole (the sandbox answers hosts it does not serve with 502).
    static std::optional<std::string> proxyURL();
    // The address of one of the sandbox's own control paths
    // ("/_sandbox/..."), or nullopt when sandbox mode is off.
    static std::optional<std::string> controlURL(std::string_view pathAndQuery);
    // The control path (POST) that makes the sandbox serve the named ad next.
    static std::string nextAdPath(std::string_view adName);
    // Whether the host belongs to the sandbox's world (".test").
    static bool isSandboxHost(std::string_view host);
    // The proxy URL ("http://host:port") to use for `url`, or nullopt when
    // the request goes out directly.
    static std::optional<std::string> proxyFor(const URL& url);
};

}  // namespace platform
