/*
 * Holds the process-wide sandbox proxy address behind a mutex, seeded once from the environment,
 * and derives from it the proxy and control URLs handed to the HTTP stack. Requests are routed to
 * the proxy only when their host falls under the "test" domain.
 */
#include "platform/net/SandboxMode.h"

#include "platform/core/ASCII.h"
#include "platform/core/URL.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Holds the address with the mutex that every read and write takes, so any thread may switch the
// mode.
struct Setting {
    std::mutex mutex;
    std::optional<std::string> address;
};

Setting& setting()
{
    // Created on first call and never deleted, so calls made while static objects are being
    // destroyed at exit still find it.
    static Setting* shared = [] {
        auto* created = new Setting;
        // An empty variable counts as unset, leaving sandbox mode off.
        if (const char* fromEnvironment = std::getenv(SandboxMode::environmentVariable); fromEnvironment && *fromEnvironment)
            created->address = fromEnvironment;
        return created;
    }();
    return *shared;
}

}  // namespace

std::optional<std::string> SandboxMode::proxyAddress()
{
    auto& shared = setting();
    std::lock_guard lock(shared.mutex);
    return shared.address;
}

void SandboxMode::setProxyAddress(std::optional<std::string> hostAndPort)
{
    auto& shared = setting();
    std::lock_guard lock(shared.mutex);
    shared.address = std::move(hostAndPort);
}

bool SandboxMode::isSandboxHost(std::string_view host)
{
    // A fully qualified name loses its trailing dot first, so "shop.test." is judged as
    // "shop.test".
    if (host.ends_with('.'))
        host.remove_suffix(1);
    constexpr std::string_view domain = "test";
    if (host.size() < domain.size() || !ASCII::equalIgnoringCase(host.substr(host.size() - domain.size()), domain))
        return false;
    // The suffix must be the whole host or follow a dot: "test" and "a.TEST" match, while
    // "contest" fails because 'n' precedes the suffix.
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

std::optional<std::string> SandboxMode::proxyURL()
{
    auto address = proxyAddress();
    if (!address)
        return std::nullopt;
    return "http://" + *address;
}

std::optional<std::string> SandboxMode::controlURL(std::string_view pathAndQuery)
{
    auto url = proxyURL();
    if (!url)
        return std::nullopt;
    return *url + std::string(pathAndQuery);
}

std::string SandboxMode::nextAdPath(std::string_view adName)
{
    // The ad name is escaped for a query component, so characters such as '&' cannot open another
    // parameter.
    return "/_sandbox/next-ad?ad=" + URL::percentEscape(std::string(adName), URL::allowedInQueryComponent());
}

std::optional<std::string> SandboxMode::proxyFor(const URL& url)
{
    // Hosts outside the sandbox get no proxy even while the mode is on.
    if (!isSandboxHost(url.host()))
        return std::nullopt;
    return proxyURL();
}

}  // namespace platform
