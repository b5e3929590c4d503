#pragma once

#include <string>

// Where the ad network's services live. In sandbox mode the HTTP stack sends
// these hosts to the local sandbox server; nothing here changes for it.
class AdwickNetworkHosts {
public:
    static constexpr const char* adServerEndpoint = "http://ads.adwick.test/ad_source.php";
    static constexpr const char* staticContentBase = "http://static.adwick.test";

    static std::string staticContentURL(const std::string& path) { return staticContentBase + path; }
};
