#pragma once

#include <optional>
#include <string>

namespace platform {
class Bundle;
}

// The host application's identity, read once from the main bundle's
// information dictionary. One instance per process, never freed.
class AdwickAppData {
public:
    static AdwickAppData& sharedAppData();
    // The first allocation becomes the shared instance; every later one
    // yields nothing, so the shared instance stays the only one.
    static AdwickAppData* allocWithZone();

    const std::optional<std::string>& bundleDisplayName() const { return bundleDisplayName_; }
    const std::optional<std::string>& bundleName() const { return bundleName_; }
    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }

    AdwickAppData(const AdwickAppData&) = delete;
    AdwickAppData& operator=(const AdwickAppData&) = delete;

private:
    explicit AdwickAppData(const platform::Bundle& bundle);

    std::optional<std::string> bundleDisplayName_;
    std::optional<std::string> bundleName_;
    std::optional<std::string> bundleIdentifier_;
};
