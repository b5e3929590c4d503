#pragma once

#include "sandbox/AdCatalog.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// A headless script for a long run of the application against the sandbox,
// on the virtual clock: the banner refreshes every minute, each refresh
// bringing the next ad of the catalog's rotation; every Nth ad is tapped and
// whatever its click opens is closed again as a user would; a `stats` line
// is logged at the start and at the end of every `statsEvery`th minute.
//
// The first round of the rotation clicks every ad: the banner keeps the last
// page of each kind it presented (browser, search page) until the next one,
// so counts are comparable only once each kind has been made.
//
// Image banners are left out of the rotation: one on show holds the banner
// for good, so the refreshes after it would bring nothing.
class SoakScript {
public:
    struct Options {
        int refreshes = 60;
        int clickEvery = 10;
        int statsEvery = 10;
    };

    explicit SoakScript(const AdCatalog& catalog);

    // The catalog ads the rotation goes through, in order.
    const std::vector<std::string>& rotation() const { return rotation_; }
    // The ad the refresh `n` (1 for the first after the start) brings.
    const std::string& adForRefresh(int n) const;
    std::string script(const Options&) const;

    // The `stats` lines of a run's log, each as its values by name
    // ("rss_kb", "ads", "views", ...), in the order they were logged.
    using Sample = std::map<std::string, long>;
    static std::vector<Sample> samples(std::string_view log);
    // What grew: each sample after `referenceEnd` against the highest value
    // of samples `referenceBegin` to `referenceEnd` (inclusive), the resident
    // set and the heap with `rssAllowanceKB` of noise, every count exactly. One line per
    // finding ("views grew from 67 to 80 at sample 7"); empty when flat.
    static std::vector<std::string> growth(const std::vector<Sample>&, size_t referenceBegin, size_t referenceEnd, long rssAllowanceKB);
    // The period, in minutes, after which the rotation and the clicks are
    // back in the same phase with every `statsEvery`th minute's sample.
    size_t samplePeriod(const Options&) const;

private:
    struct Form {
        std::string name;
        std::string action;
        bool flex = false;
        bool search = false;
    };
    // The taps and waits of one click and the closing of what it opens.
    struct Steps;
    static void clickAndClose(const Form&, Steps&);

    std::vector<Form> forms_;
    std::vector<std::string> rotation_;
};

}  // namespace sandbox
