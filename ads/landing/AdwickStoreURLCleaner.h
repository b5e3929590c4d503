#pragma once

#include <string_view>

namespace platform {
class URL;
}

// Store links: the application store's hosts, the affiliate click service
// that redirects to them, and the store's own scheme. Only the recognition
// exists so far; following redirects and rebuilding the address come with
// the cleaner itself.
class AdwickStoreURLCleaner {
public:
    static constexpr std::string_view primaryStoreHost = "apps.store.test";
    static constexpr std::string_view secondStoreHost = "buy.store.test";
    static constexpr std::string_view affiliateClickHost = "click.affiliate.test";
    static constexpr std::string_view storeScheme = "itms";

    static bool isStoreURL(const platform::URL&);
};
