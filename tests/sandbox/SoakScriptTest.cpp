#include "sandbox/SandboxServer.h"
#include "sandbox/SoakScript.h"

#include <gtest/gtest.h>

#include <set>

using sandbox::SoakScript;

namespace {

std::unique_ptr<sandbox::AdCatalog> catalog()
{
    std::string error;
    auto loaded = sandbox::AdCatalog::load(sandbox::SandboxServer::defaultDataDirectory(), &error);
    EXPECT_TRUE(loaded) << error;
    return loaded;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

// The rotation holds every catalog ad but the image banners (one would hold
// the banner for good), the search ad among them though its answer names a
// banner picture; the first round clicks every ad, then every Nth.
TEST(SoakScriptTest, RotatesEveryAdThatLetsTheBannerRefreshAndClicksOnSchedule)
{
    auto ads = catalog();
    ASSERT_TRUE(ads);
    SoakScript soak(*ads);
    std::set<std::string> rotation(soak.rotation().begin(), soak.rotation().end());
    EXPECT_FALSE(rotation.contains("06-store-banner"));
    EXPECT_FALSE(rotation.contains("07-url-banner"));
    EXPECT_TRUE(rotation.contains("08-url-search"));
    EXPECT_EQ(rotation.size(), ads->ads().size() - 2);
    EXPECT_EQ(soak.adForRefresh(1), soak.rotation()[0]);
    EXPECT_EQ(soak.adForRefresh(int(soak.rotation().size()) + 1), soak.rotation()[0]);

    std::string script = soak.script({.refreshes = 30, .clickEvery = 10, .statsEvery = 10});
    EXPECT_EQ(occurrences(script, "nextad "), 30u);
    EXPECT_EQ(occurrences(script, "soak: click"), soak.rotation().size() + 3);  // the first round, then 10, 20 and 30
    EXPECT_EQ(occurrences(script, "\nstats\n"), 4u);
    EXPECT_TRUE(script.ends_with("quit\n"));
    // The search ad is clicked through a picked suggestion.
    EXPECT_NE(script.find("log \"soak: click 08-url-search\"\ntap 160 456\nwait 1.500\ntype \"ca\"\n"), std::string::npos) << script;
}

TEST(SoakScriptTest, ReadsSamplesAndFindsGrowth)
{
    auto samples = SoakScript::samples(
        "Dec 13 05:00:00 tarnwick[1] stats: rss_kb=1000 ads=1 views=30\n"
        "Dec 13 05:00:01 tarnwick[1] headless: stats\n"
        "Dec 13 06:00:00 tarnwick[1] stats: rss_kb=9000 peak_rss_kb=9000 longest_turn_ms=5 ads=2 views=60\n"
        "Dec 13 07:00:00 tarnwick[1] stats: rss_kb=9500 peak_rss_kb=9500 longest_turn_ms=5 ads=1 views=61 bad=x\n"
        "Dec 13 08:00:00 tarnwick[1] stats: rss_kb=20000 peak_rss_kb=90000 longest_turn_ms=80 ads=2 views=60");
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0].at("views"), 30);
    EXPECT_FALSE(samples[2].contains("bad"));

    // Against the highest of samples 1 and 2: views 61 is no growth, nor is
    // the resident set within its allowance; sample 3's resident set is. The
    // high-water marks only ever rise and are not growth.
    auto growth = SoakScript::growth(samples, 1, 2, 1024);
    ASSERT_EQ(growth.size(), 1u);
    EXPECT_EQ(growth[0], "rss_kb grew from 9500 to 20000 at sample 3");
    // Against sample 1 alone, views 61 is.
    growth = SoakScript::growth(samples, 1, 1, 1024);
    ASSERT_EQ(growth.size(), 2u);
    EXPECT_EQ(growth[0], "views grew from 60 to 61 at sample 2");
    EXPECT_TRUE(SoakScript::growth(samples, 1, 9, 0).empty());
}
