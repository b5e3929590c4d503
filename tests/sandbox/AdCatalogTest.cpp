/*
 * Checks the ad catalog that the sandbox server loads from its data directory. Each ad's JSON must
 * parse to a dictionary with the keys its form needs, and every file it points at must exist on
 * disk. Each click response must carry what its action needs, and the catalog as a whole must
 * cover every form and action. next must rotate through the ads and filter by action. The helpers
 * read string keys leniently and return empty text for missing or non-string values, so a bad ad
 * usually shows up as a failed expectation.
 */
#include "json/JSONDeserializer.h"
#include "platform/core/URL.h"
#include "sandbox/AdCatalog.h"
#include "sandbox/SandboxServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using platform::Value;
using sandbox::AdCatalog;
using sandbox::SandboxServer;

namespace {

// Read once for all tests; ads, static files and icons are all looked up beneath this directory.
const std::string dataDirectory = SandboxServer::defaultDataDirectory();

// The file behind a URL on the static-content host, or empty.
std::filesystem::path staticFile(const std::string& url)
{
    auto parsed = platform::URL::parse(url);
    // Any other host or path yields an empty path, which std::filesystem::exists reports as
    // absent, so a bad URL fails the caller's check.
    if (!parsed || parsed->host() != SandboxServer::staticContentHost || !parsed->path().starts_with("/static/"))
        return {};
    // The leading slash is dropped first, because joining an absolute path would discard the data
    // directory.
    return std::filesystem::path(dataDirectory) / parsed->path().substr(1);
}

bool isString(const Value* value) { return value && value->kind() == Value::Kind::String; }

std::string text(const Value& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    // A missing key and a non-string value both give an empty string.
    return isString(value) ? std::string(value->asString()) : std::string();
}

Value parsed(const std::string& json)
{
    platform::Error error;
    // A parse failure is recorded with the parser's reason, and an empty Value is returned so that
    // the caller's kind check fails next.
    auto value = JSONDeserializer::deserializer().deserializeAsDictionary(json, &error);
    EXPECT_TRUE(value) << error.description();
    return value.value_or(Value());
}

// Every element kind and animation the markup uses, collected recursively.
void collectKinds(const Value& views, std::set<std::string>& kinds)
{
    for (size_t i = 0; i < views.size(); ++i) {
        const Value& element = views.at(i);
        // An element without a string "t" adds the empty string to the set.
        kinds.insert(text(element, "t"));
        if (element.contains("a"))
            kinds.insert("animation");
        // Each page under "p" holds its own "v" array, which is walked by the same rules.
        if (const Value* pages = element.find("p")) {
            for (size_t p = 0; p < pages->size(); ++p) {
                if (const Value* pageViews = pages->at(p).find("v"))
                    collectKinds(*pageViews, kinds);
            }
        }
    }
}

TEST(AdCatalogTest, EveryAdIsValidJSONWithTheKeysTheClientReliesOn)
{
    auto catalog = AdCatalog::load(dataDirectory);
    ASSERT_TRUE(catalog);
    for (const auto& ad : catalog->ads()) {
        SCOPED_TRACE(ad.name);
        Value answer = parsed(ad.json);
        ASSERT_EQ(answer.kind(), Value::Kind::Dictionary);
        EXPECT_EQ(text(answer, "6"), ad.action);
        auto clickURL = platform::URL::parse(text(answer, "jsonp_url"));
        ASSERT_TRUE(clickURL);
        EXPECT_EQ(clickURL->host(), SandboxServer::trackingHost);
        EXPECT_EQ(clickURL->path(), "/click/" + ad.name);

        // Markup ads are checked only for their view array and their assets; the continue skips
        // the banner, search and text checks below.
        if (const Value* markup = answer.find("markup"); markup && markup->kind() == Value::Kind::Dictionary) {
            EXPECT_EQ(markup->find("v")->kind(), Value::Kind::Array);
            const Value* assets = markup->find("$");
            ASSERT_TRUE(assets && assets->kind() == Value::Kind::Dictionary);
            for (const auto& entry : assets->entries()) {
                if (entry.value.kind() == Value::Kind::Dictionary) {
                    // Only dictionary assets name a file, under "u"; other asset entries are not
                    // checked.
                    EXPECT_TRUE(std::filesystem::exists(staticFile(text(entry.value, "u")))) << entry.key.asString();
                }
            }
            continue;
        }
        bool isBanner = answer.find("banner") != nullptr;
        bool isSearch = answer.find("20") != nullptr;
        // A banner names its image by full URL, while the other forms give a path under "204",
        // which is joined to the static host here.
        std::string image = isBanner ? text(answer, "banner") : "http://" + std::string(SandboxServer::staticContentHost) + text(answer, "204");
        EXPECT_TRUE(std::filesystem::exists(staticFile(image))) << image;
        // Without an "18" key, the icon is named after the ad's action; for example, action "call"
        // looks for call.png in the image folder.
        std::string icon = answer.find("18") ? text(answer, "18") : ad.action;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dataDirectory) / "static/iphone/img" / (icon + ".png"))) << icon;
        // Text is required of every form except a plain banner; an ad that has both keys counts as
        // search and needs text.
        if (!isBanner || isSearch) {
            EXPECT_FALSE(text(answer, "text").empty());
        }
        if (isSearch) {
            for (const char* key : {"suggestion_url", "21", "22"})
                EXPECT_TRUE(isString(answer.find(key))) << key;
        } else if (isBanner) {
            EXPECT_TRUE(platform::URL::parse(text(answer, "cpm_url")));
            EXPECT_TRUE(platform::URL::parse(text(answer, "tracking_pixel")));
        }
    }
}

TEST(AdCatalogTest, ClickResponsesCarryWhatEachActionNeeds)
{
    auto catalog = AdCatalog::load(dataDirectory);
    ASSERT_TRUE(catalog);
    for (const auto& ad : catalog->ads()) {
        SCOPED_TRACE(ad.name);
        auto json = catalog->clickResponse(ad.name);
        ASSERT_TRUE(json);
        Value response = parsed(*json);
        // Contact answers carry a contact card instead of a redirect, so they are checked on their
        // own and skip the redirect checks below.
        if (ad.action == "contact") {
            const Value* contact = response.find("contact");
            ASSERT_TRUE(contact && contact->kind() == Value::Kind::Dictionary);
            EXPECT_FALSE(text(*contact, "organization").empty());
            for (const char* key : {"phonenums", "emails", "addresses", "links"})
                EXPECT_EQ(contact->find(key)->kind(), Value::Kind::Dictionary) << key;
            EXPECT_TRUE(std::filesystem::exists(staticFile(text(*contact, "image"))));
            EXPECT_TRUE(platform::URL::parse(text(response, "acquisition_url")));
            continue;
        }
        // The search ad's destination carries the query, filled in per click.
        std::string redirect = text(response, "redirect_url");
        // "{query}" is 7 characters long; putting a sample word in its place lets URL::parse judge
        // the finished destination.
        if (auto at = redirect.find("{query}"); at != std::string::npos)
            redirect.replace(at, 7, "jazz");
        auto destination = platform::URL::parse(redirect);
        ASSERT_TRUE(destination);
        // Call actions must redirect to a tel URL; every other non-contact action must lead to an
        // HTTP page on a .test host.
        if (ad.action == "call") {
            EXPECT_EQ(destination->scheme(), "tel");
            EXPECT_TRUE(platform::URL::parse(text(response, "acquisition_url")));
        } else {
            EXPECT_TRUE(destination->isHTTP());
            EXPECT_TRUE(destination->host().ends_with(".test"));
        }
    }
}

TEST(AdCatalogTest, CoversEveryFormAndAction)
{
    auto catalog = AdCatalog::load(dataDirectory);
    ASSERT_TRUE(catalog);
    std::set<std::string> actions;
    std::set<std::string> forms;
    std::set<std::string> flexKinds;
    for (const auto& ad : catalog->ads()) {
        actions.insert(ad.action);
        Value answer = parsed(ad.json);
        // The keys are tried in this order, so an ad with both "20" and "banner" counts as search,
        // and an ad with none of them adds no form.
        if (const Value* markup = answer.find("markup")) {
            forms.insert("flex");
            collectKinds(*markup->find("v"), flexKinds);
        } else if (answer.find("20")) {
            forms.insert("search");
        } else if (answer.find("banner")) {
            forms.insert("banner");
        } else if (answer.find("204")) {
            forms.insert("text");
        }
    }
    for (const char* action : {"url", "canvas", "call", "contact", "app", "store"})
        EXPECT_TRUE(actions.count(action)) << action;
    // More than the six listed means the catalog must also hold at least one action outside that
    // list.
    EXPECT_GT(actions.size(), 6u) << "an action the client does not know";
    // This is exact equality, so no form name outside these four may appear.
    EXPECT_EQ(forms, (std::set<std::string> {"banner", "flex", "search", "text"}));
    for (const char* kind : {"l", "i", "bg", "P", "p", "animation"})
        EXPECT_TRUE(flexKinds.count(kind)) << kind;
}

TEST(AdCatalogTest, RotatesAndPicksByAction)
{
    auto catalog = AdCatalog::load(dataDirectory);
    ASSERT_TRUE(catalog);
    std::vector<std::string> seen;
    // There is one more call than there are ads, so the last pick must wrap back to the first ad.
    for (size_t i = 0; i < catalog->ads().size() + 1; ++i)
        seen.push_back(catalog->next()->name);
    EXPECT_EQ(seen.front(), catalog->ads().front().name);
    EXPECT_EQ(seen[1], catalog->ads()[1].name);
    EXPECT_EQ(seen.back(), seen.front());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(catalog->next("contact")->action, "contact");
    // An action that no ad has yields nothing, rather than some other ad.
    EXPECT_FALSE(catalog->next("teleport"));
    // A name that climbs out of the ad folder is refused.
    EXPECT_FALSE(catalog->clickResponse("../ads/01-url-text"));
    EXPECT_FALSE(AdCatalog::load("/nonexistent"));
}

}  // namespace
