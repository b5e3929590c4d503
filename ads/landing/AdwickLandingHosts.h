#pragma once

#include <array>
#include <string_view>

// Host names the landing pages recognise: the application store (its hosts,
// the primary one that rebuilt addresses use, the affiliate network's click
// service and the store's own scheme), the map service and the video site.
// They are this project's stand-ins; the sandbox serves each of them.
class AdwickLandingHosts {
public:
    static constexpr std::string_view primaryStoreHost = "apps.store.test";
    static constexpr std::string_view secondStoreHost = "buy.store.test";
    static constexpr std::string_view affiliateClickHost = "click.affiliate.test";
    static constexpr std::string_view storeScheme = "itms";
    // Matched as prefixes of the host.
    static constexpr std::array<std::string_view, 2> mapHostPrefixes = {"maps.demo.", "local.maps.demo."};
    // Matched exactly, with or without "www.".
    static constexpr std::string_view videoHost = "video.demo.test";
};
