/*
 * Exercises AdwickAd against the sandbox server: the query it builds from the host's answers, how
 * it reads a response and fetches its images, its pixels and click reports, and its failure paths.
 * Each test gets a fresh image cache, the manual clock, a sandbox scope, a TestHost and an
 * AdRecorder. load and loadCatalogAd choose what the sandbox serves next, and start makes the ad,
 * sends its request and waits for the recorder's first call.
 */
#include "AdTestSupport.h"

#include "ads/core/AdwickLocationManager.h"
#include "ads/services/AdwickImageCache.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Device.h"
#include "platform/core/FileManager.h"
#include "platform/location/LocationSimulation.h"

#include <cmath>
#include <filesystem>
#include <cstring>
#include <ctime>

using namespace platform;
using namespace adstest;

namespace {

std::string isuPair()
{
    // An empty device identifier adds no isu pair, so the expected query matches either way.
    const auto& isu = Device::current().uniqueIdentifier;
    return isu.empty() ? std::string() : "&isu=" + isu;
}

// Noon local time, so the calendar day is the same in every time zone setting.
Date localNoon(int year, int month, int day)
{
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    // -1 lets mktime decide whether daylight saving applies on that date, instead of forcing an
    // hour's shift.
    parts.tm_isdst = -1;
    return Date(static_cast<double>(std::mktime(&parts)));
}

std::vector<std::string> keysOf(const Value& dictionary)
{
    // Keys come in the dictionary's own order, so comparing with a vector also checks the order in
    // which the ad adds them.
    std::vector<std::string> keys;
    for (const auto& entry : dictionary.entries())
        keys.push_back(entry.key.string());
    return keys;
}

class AdwickAdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::AdsTestEnvironment::shared();
        // Every test starts with nothing cached, so what is fetched is known.
        const auto& cache = AdwickImageCache::imageCacheDirectory();
        // The error code absorbs a missing directory instead of throwing; createDirectory's result
        // is dropped with a void cast.
        std::error_code ignored;
        std::filesystem::remove_all(cache, ignored);
        (void)FileManager::createDirectory(cache, true);
    }

    std::shared_ptr<AdwickAd> load(const std::string& answer)
    {
        sandbox.server().catalog().serveNextAnswer(answer);
        return start();
    }
    std::shared_ptr<AdwickAd> loadCatalogAd(const std::string& name)
    {
        EXPECT_TRUE(sandbox.server().catalog().serveNext(name)) << name;
        return start();
    }
    std::shared_ptr<AdwickAd> start()
    {
        // Cleared before the request so the wait below sees only this ad's first call.
        recorder->calls.clear();
        auto ad = AdwickAd::create();
        ad->setDelegate(host);
        ad->setAdDelegate(recorder);
        ad->request();
        // EXPECT rather than ASSERT: on a timeout the ad is still returned, and its description is
        // printed with the failure.
        EXPECT_TRUE(waitFor([&] { return !recorder->calls.empty(); })) << ad->description();
        return ad;
    }
    size_t requestsTo(const std::string& path) { return sandbox.requestsTo(path).size(); }

    testing_support::ManualClockScope clock;
    testing_support::SandboxScope sandbox;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::shared_ptr<AdRecorder> recorder = std::make_shared<AdRecorder>();
};

// MARK: Request

TEST_F(AdwickAdTest, HostThatAnswersOnlyThePublisherIdSendsTheFixedParameters)
{
    // Built once and compared twice: against buildParams directly, and against the query the
    // sandbox logged for /ad_source.php.
    const std::string expected = "s=pub-1&f=jsonp&v=06559962-nGXP-1725xr755rbxyg24&ex=1&client_sdk=1&ad_type=bar" + isuPair()
        + "&pub_data%5Bname%5D=SoundBoard&pub_data%5Bidentifier%5D=com.tarnwick.soundboard.tests&l=fr";
    auto ad = AdwickAd::create();
    ad->setDelegate(host);
    EXPECT_EQ(AdwickAd::queryStringFromDictionary(ad->buildParams()), expected);
    EXPECT_EQ(AdwickAd::create(1)->buildParams().find("ad_type"), nullptr) << "no host, no parameters";

    // The same text reaches the server, after the browser icons it needs.
    host->asked.clear();
    auto loaded = loadCatalogAd("01-url-text");
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"adDidLoad"});
    auto log = sandbox.server().requestLog().entries();
    std::vector<std::string> paths;
    for (const auto& entry : log) {
        if (entry.path == "/ad_source.php") {
            EXPECT_EQ(entry.query, expected);
            EXPECT_EQ(entry.method, "GET");
            EXPECT_EQ(entry.host, "ads.adwick.test");
        }
        // Collects the browser-icon fetches and the ad request in the order the sandbox logged
        // them.
        if (entry.path.starts_with("/static/iphone/browser/") || entry.path == "/ad_source.php")
            paths.push_back(entry.path);
    }
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths.back(), "/ad_source.php") << "the request waits for every icon";
    // The host answers nothing but the publisher id, so note records no other question.
    EXPECT_EQ(host->asked, (std::vector<std::string> {"publisherId"}));
    EXPECT_TRUE(host->received == 0 && host->failed == 0) << "an ad by itself tells the host nothing";
}

TEST_F(AdwickAdTest, QuestionsComeInTheirOrderAndFillTheirParameters)
{
    host->useTestAdAnswer = true;
    host->testAdActionAnswer = std::optional<std::string>("call");
    host->mayAskForLocationAnswer = true;
    host->locationAnswer = std::optional<Location>(Location({37.33182, -122.03118}, Date(0), 65));
    host->postalCodeAnswer = std::optional<std::string>("95014");
    host->areaCodeAnswer = std::optional<std::string>("408");
    host->genderAnswer = std::optional<std::string>("f");
    host->dateOfBirthAnswer = std::optional<Date>(localNoon(1985, 3, 7));
    host->searchStringAnswer = std::optional<std::string>("pizza");
    host->keywordsAnswer = std::optional<std::string>("music sounds");
    // With this class name registered the parameters carry pub_data[ar] = 1; it is unregistered
    // right after buildParams so no other test sees it.
    platform::ClassRegistry::shared().registerClass("MediationBannerView");
    auto ad = AdwickAd::create();
    ad->setDelegate(host);
    Value params = ad->buildParams();
    platform::ClassRegistry::shared().unregisterClass("MediationBannerView");

    // asked follows the order in which the ad asks; the endpoint is missing because it is asked
    // only when a request is sent.
    EXPECT_EQ(host->asked, (std::vector<std::string> {"publisherId", "useTestAd", "testAdAction", "mayAskForLocation", "location",
                                                      "postalCode", "areaCode", "gender", "dateOfBirth", "searchString", "keywords"}));
    // Expected keys in insertion order; isu goes between pub_data[ar] and pub_data[name] only when
    // the device has an identifier.
    std::vector<std::string> keys = {"s", "f", "v", "ex", "client_sdk", "ad_type", "pub_data[ar]"};
    if (!Device::current().uniqueIdentifier.empty())
        keys.push_back("isu");
    for (const char* key : {"pub_data[name]", "pub_data[identifier]", "m", "test_action", "d[coord]", "d[pc]", "d[ac]",
                            "d[gender]", "d[dob]", "l", "search", "k"})
        keys.push_back(key);
    EXPECT_EQ(keysOf(params), keys);
    EXPECT_EQ(params.find("pub_data[ar]")->string(), "1");
    EXPECT_EQ(params.find("m")->string(), "test");
    EXPECT_EQ(params.find("test_action")->string(), "call");
    // Coordinates are printed with six decimals, and the birth date as year, month and day without
    // separators, taken from the local noon built above.
    EXPECT_EQ(params.find("d[coord]")->string(), "37.331820,-122.031180");
    EXPECT_EQ(params.find("d[dob]")->string(), "19850307");
    EXPECT_EQ(params.find("k")->string(), "music sounds");

    // The endpoint question comes last, when the request is sent.
    host->asked.clear();
    host->endpointAnswer = std::optional<std::string>("http://ads.adwick.test/other_source.php");
    ad->setAdDelegate(recorder);
    ad->request();
    ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(host->asked.back(), "adserverEndpoint");
    // The host's endpoint replaces the default path on the same sandbox, and the keywords arrive
    // there with the space escaped as %20.
    ASSERT_EQ(requestsTo("/other_source.php"), 1u);
    EXPECT_NE(sandbox.requestsTo("/other_source.php")[0].query.find("&k=music%20sounds"), std::string::npos);
}

TEST_F(AdwickAdTest, TestActionAndLocationOnlyWhenTheHostSaysSo)
{
    // Each row gives the host's answers and the expected result: whether testAdAction was asked,
    // and what d[coord] should hold, if anything.
    struct Case {
        const char* name;
        std::optional<bool> useTestAd;
        std::optional<bool> mayAskForLocation;
        AdwickDelegate::NullableAnswer<Location> location;
        bool askedTestAction;
        std::optional<std::string> coord;
    };
    const Location here({12.5, -7.25}, Date(0), 100);
    // No test-ad answer means no test action, and no permission means the host's location goes
    // unused even though the host has one.
    const Case cases[] = {
        {"unanswered", std::nullopt, std::nullopt, std::optional<Location>(here), false, std::nullopt},
        {"declined", false, false, std::optional<Location>(here), false, std::nullopt},
        {"host location", true, true, std::optional<Location>(here), true, "12.500000,-7.250000"},
        {"host answers nil", true, true, std::optional<Location>(), true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseHost = std::make_shared<TestHost>();
        caseHost->useTestAdAnswer = c.useTestAd;
        caseHost->testAdActionAnswer = std::optional<std::string>("url");
        caseHost->mayAskForLocationAnswer = c.mayAskForLocation;
        caseHost->locationAnswer = c.location;
        auto ad = AdwickAd::create();
        ad->setDelegate(caseHost);
        Value params = ad->buildParams();
        bool asked = std::find(caseHost->asked.begin(), caseHost->asked.end(), "testAdAction") != caseHost->asked.end();
        EXPECT_EQ(asked, c.askedTestAction);
        EXPECT_EQ(params.contains("test_action"), c.askedTestAction);
        const Value* coord = params.find("d[coord]");
        EXPECT_EQ(coord ? std::optional<std::string>(coord->string()) : std::nullopt, c.coord);
        // A location from the host never comes with a timestamp.
        EXPECT_FALSE(params.contains("d[coord_timestamp]"));
    }

    // A host without a location of its own: the ad client's stored fix, with its time.
    LocationSimulation::setCurrent(*LocationSimulation::parse("12.5,-7.25,100"));
    auto& manager = AdwickLocationManager::sharedManager();
    manager.setLocationString("1.500000,2.250000");
    manager.setLastUpdated(Date(Date::now().timeIntervalSince1970() - 60.25));
    host->mayAskForLocationAnswer = true;
    auto ad = AdwickAd::create();
    ad->setDelegate(host);
    Value info = ad->userDemographicInfo();
    EXPECT_EQ(keysOf(info), (std::vector<std::string> {"d[coord]", "d[coord_timestamp]"}));
    EXPECT_EQ(info.find("d[coord]")->string(), "1.500000,2.250000");
    // The stamp is the stored last-updated time, 60.25 s before Date::now(), printed with six
    // decimals; the literal holds only while Date::now() reads the same fixed value on every run.
    EXPECT_EQ(info.find("d[coord_timestamp]")->string(), "999999939.750000");
}

TEST_F(AdwickAdTest, QueryEscapesEveryDelimiterInKeysAndValues)
{
    // Left is the text used as both key and value, right its expected escaping. A space becomes
    // %20, not +, and multi-byte UTF-8 is escaped byte by byte in upper-case hex. Of the
    // punctuation shown, only - _ . ~ pass through.
    const std::pair<const char*, const char*> cases[] = {
        {"shoes&s=other", "shoes%26s%3Dother"},
        {"a+b", "a%2Bb"},
        {"#top?x", "%23top%3Fx"},
        {"two words", "two%20words"},
        {"50%", "50%25"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf%C3%A9%20%E2%82%AC"},
        {"a-b_c.d~e", "a-b_c.d~e"},
    };
    for (const auto& [text, escaped] : cases) {
        SCOPED_TRACE(text);
        Value dictionary = Value::dictionary({{text, text}, {"pub_data[ar]", "1"}});
        // The bracket key shows keys are escaped too: [ and ] become %5B and %5D.
        EXPECT_EQ(AdwickAd::queryStringFromDictionary(dictionary), std::string(escaped) + "=" + escaped + "&pub_data%5Bar%5D=1");
    }
    // The publisher stays the publisher whatever the keywords say.
    host->keywordsAnswer = std::optional<std::string>("shoes&s=other");
    auto ad = loadCatalogAd("01-url-text");
    auto requests = sandbox.requestsTo("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    // The escaped & and = keep the keywords from adding a second s parameter, so the publisher
    // stays first and unchanged.
    EXPECT_TRUE(requests[0].query.starts_with("s=pub-1&"));
    EXPECT_NE(requests[0].query.find("&k=shoes%26s%3Dother"), std::string::npos);
}

// MARK: Response

TEST_F(AdwickAdTest, ResponseKeysAreReadByKindAndDecideTheForm)
{
    // Pieces spliced into the answers below: a valid click address, a banner address and an ad
    // image path.
    const std::string click = R"("jsonp_url": "http://clicks.adwick.test/click/01-url-text")";
    const std::string banner = R"("banner": "http://static.adwick.test/static/iphone/banners/demo.png")";
    const std::string image = R"("204": "/static/iphone/ads/globe.png")";
    struct Case {
        std::string answer;
        bool loads;
        int medium;
        std::optional<std::string> text;
    };
    // From the rows shown: key 20 present, even as null, makes a SearchAd; a banner without 20
    // makes an ImageBanner; anything else is a TextAd. A missing or non-string 6, a non-string
    // click address, text given as a dictionary, or no loadable image for a classic ad each fail
    // the load.
    const Case cases[] = {
        {R"({"text": "Hi", "6": "url", )" + image + ", " + click + "}", true, AdwickAd::TextAd, "Hi"},
        {R"({"6": "url", )" + banner + ", " + click + "}", true, AdwickAd::ImageBanner, std::nullopt},
        {R"({"text": "Find", "6": "url", "20": 1, )" + banner + ", " + click + "}", true, AdwickAd::SearchAd, "Find"},
        {R"({"text": "Find", "6": "url", "20": null, )" + image + ", " + click + "}", true, AdwickAd::SearchAd, "Find"},
        // Wrong kinds count as absent.
        {R"({"text": 12, "6": "url", )" + banner + ", " + click + "}", true, AdwickAd::ImageBanner, std::nullopt},
        {R"({"text": "Hi", "6": "url", "banner": 3, )" + image + ", " + click + "}", true, AdwickAd::TextAd, "Hi"},
        {R"({"text": "Hi", "6": "url", "18": 7, )" + image + ", " + click + "}", true, AdwickAd::TextAd, "Hi"},
        {R"({"text": "Hi", "6": "url", "markup": "not markup", )" + image + ", " + click + "}", true, AdwickAd::TextAd, "Hi"},
        {R"({"text": {"a": 1}, "6": "url", )" + image + ", " + click + "}", false, AdwickAd::TextAd, std::nullopt},
        {R"({"text": "Hi", "6": 5, )" + image + ", " + click + "}", false, AdwickAd::TextAd, "Hi"},
        {R"({"text": "Hi", "6": "url", )" + image + R"(, "jsonp_url": {"u": "http://x.test/"}})", false, AdwickAd::TextAd, "Hi"},
        {R"({"text": "Hi", )" + image + ", " + click + "}", false, AdwickAd::TextAd, "Hi"},
        {R"({"text": "Hi", "6": "url"})", false, AdwickAd::TextAd, "Hi"},
        {R"({"text": "Hi", "6": "url", )" + click + "}", false, AdwickAd::TextAd, "Hi"},
        // A path that would leave the static-content host names no image.
        {R"({"text": "Hi", "6": "url", "204": "@evil.test/x.png", )" + click + "}", false, AdwickAd::TextAd, "Hi"},
        {R"({"text": "Hi", "6": "url", "204": "/static/iphone/ads/missing.png", )" + click + "}", false, AdwickAd::TextAd, "Hi"},
        {R"({"text": "Hi", "6": "url", "204": "/static/iphone/img/../../web/index.html", )" + click + "}", false, AdwickAd::TextAd, "Hi"},
        // Markup needs no image: an empty flex ad loads as soon as it is built.
        {R"({"text": "Hi", "6": "url", "markup": {"v": []}, )" + click + "}", true, AdwickAd::TextAd, "Hi"},
        {R"(["not", "an", "object"])", false, AdwickAd::TextAd, std::nullopt},
        {"", false, AdwickAd::TextAd, std::nullopt},
        {"{}", false, AdwickAd::TextAd, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        recorder->calls.clear();
        auto ad = load(c.answer);
        // After the first call, settle gives a second, unwanted call time to arrive, since exactly
        // one is expected.
        settle();
        EXPECT_EQ(recorder->calls, std::vector<std::string> {c.loads ? "adDidLoad" : "adDidFailToLoad"});
        EXPECT_EQ(ad->state(), c.loads ? AdwickAd::Loaded : AdwickAd::Failed);
        EXPECT_EQ(ad->readyForDisplay(), c.loads);
        // No download may still be running after either outcome.
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
        if (c.loads) {
            // medium and text are checked only for loads; the values in failing rows are never
            // read.
            EXPECT_EQ(ad->medium(), c.medium);
            EXPECT_EQ(ad->text(), c.text);
            // A flex ad draws its own elements; a classic one has both images.
            EXPECT_EQ(bool(ad->userImage()), !ad->flexAd());
            EXPECT_EQ(bool(ad->actionImage()), !ad->flexAd());
            EXPECT_EQ(ad->actionImageName(), "url");
        }
    }
}

TEST_F(AdwickAdTest, ImagesComeTogetherAndOnlyAStaleActionIconIsFetchedAgain)
{
    // The first load on the emptied cache fetches the ad image and the action icon once each, and
    // leaves the action icon and the browser icons cached.
    auto first = loadCatalogAd("01-url-text");
    ASSERT_EQ(first->state(), AdwickAd::Loaded);
    EXPECT_EQ(requestsTo("/static/iphone/ads/globe.png"), 1u);
    EXPECT_EQ(requestsTo("/static/iphone/img/url.png"), 1u);
    EXPECT_TRUE(AdwickImageCache::sharedCache().imageIsInCache("url"));
    for (const auto& icon : AdwickAd::browserIcons())
        EXPECT_TRUE(AdwickImageCache::sharedCache().imageIsInCache(icon)) << icon;

    // Each later load counts its own requests.
    auto loadAgain = [&] {
        // Clearing the request log first makes the counts below belong to this load alone.
        sandbox.server().requestLog().clear();
        auto ad = loadCatalogAd("01-url-text");
        EXPECT_EQ(recorder->calls, std::vector<std::string> {"adDidLoad"});
        EXPECT_TRUE(ad->actionImage());
    };
    loadAgain();
    EXPECT_EQ(requestsTo("/static/iphone/img/url.png"), 0u);
    // The ad image is fetched again, while the cached action icon and browser icons are not.
    EXPECT_EQ(requestsTo("/static/iphone/ads/globe.png"), 1u);
    for (const auto& icon : AdwickAd::browserIcons())
        EXPECT_EQ(requestsTo("/static/iphone/browser/" + icon + ".png"), 0u) << icon;

    // A stale action icon is fetched again and its file renewed, like a stale browser icon.
    auto makeStale = [&](const std::string& name) {
        // Dates the cached file 40 days (3,456,000 s) before the manual clock's now; the assert
        // after the calls shows that this age counts as stale for url.
        return FileManager::setModificationDate(AdwickImageCache::imageCacheDirectory() + "/" + name,
                                                Date(clock.clock().now() - 40 * 86400.0));
    };
    ASSERT_TRUE(makeStale("url"));
    ASSERT_TRUE(makeStale("back"));
    ASSERT_FALSE(AdwickImageCache::sharedCache().imageIsInCache("url"));
    loadAgain();
    EXPECT_EQ(requestsTo("/static/iphone/img/url.png"), 1u);
    EXPECT_EQ(requestsTo("/static/iphone/browser/back.png"), 1u);
    EXPECT_TRUE(AdwickImageCache::sharedCache().imageIsInCache("url"));

    // An action name that is no plain file name is fetched escaped, and not cached.
    recorder->calls.clear();
    // An action name with slashes is requested with them escaped as %2F, and this load fails.
    auto odd = load(R"({"text": "Hi", "6": "url", "18": "../img/url", "204": "/static/iphone/ads/globe.png",
                        "jsonp_url": "http://clicks.adwick.test/click/01-url-text"})");
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"adDidFailToLoad"});
    EXPECT_EQ(requestsTo("/static/iphone/img/..%2Fimg%2Furl.png"), 1u);
}

TEST_F(AdwickAdTest, PixelsFireOnceAndOnlyForImageBanners)
{
    auto banner = loadCatalogAd("07-url-banner");
    ASSERT_EQ(banner->medium(), AdwickAd::ImageBanner);
    EXPECT_EQ(banner->accountingPixelUrl(), "http://clicks.adwick.test/pixel/cpm/07-url-banner");
    // Three draws, yet the checks below expect one accounting request and one tracking request.
    for (int drawn = 0; drawn < 3; ++drawn)
        banner->loadAccountingPixel();
    std::weak_ptr<AdwickAd> weak = banner;
    banner.reset();
    // With the last strong pointer released, the test waits until the pending pixel requests let
    // go of the ad before it counts them.
    ASSERT_TRUE(waitFor([&] { return weak.expired(); })) << "the pixels hold the ad until answered";
    EXPECT_EQ(requestsTo("/pixel/cpm/07-url-banner"), 1u);
    EXPECT_EQ(requestsTo("/pixel/track/07-url-banner"), 1u);

    // Both forms below carry pixel addresses, yet neither is an image banner, so neither gets an
    // accounting pixel address.
    const std::string pixels = R"("cpm_url": "http://clicks.adwick.test/pixel/cpm/x", "tracking_pixel": "")";
    for (const std::string form : {R"("text": "Hi", "204": "/static/iphone/ads/globe.png")",
                                   R"("text": "Hi", "20": 1, "banner": "http://static.adwick.test/static/iphone/banners/demo.png")"}) {
        auto ad = load("{" + form + R"(, "6": "url", "jsonp_url": "http://clicks.adwick.test/click/01-url-text", )" + pixels + "}");
        ASSERT_EQ(ad->state(), AdwickAd::Loaded) << form;
        EXPECT_FALSE(ad->accountingPixelUrl()) << form;
        ad->loadAccountingPixel();
        // With no address, loading the pixel just marks it as loaded.
        EXPECT_TRUE(ad->accountingPixelLoaded());
    }
    auto emptyTracking = load(R"({"6": "url", "banner": "http://static.adwick.test/static/iphone/banners/demo.png",
                                  "jsonp_url": "http://clicks.adwick.test/click/01-url-text", )" + pixels + "}");
    EXPECT_EQ(emptyTracking->accountingPixelUrl(), "http://clicks.adwick.test/pixel/cpm/x");
    EXPECT_FALSE(emptyTracking->trackingPixelUrl()) << "an empty string counts as absent";
    settle();
    // Zero covers all three ads: the two non-banners have no accounting address, and the banner's
    // pixel is never loaded.
    EXPECT_EQ(requestsTo("/pixel/cpm/x"), 0u);
}

// MARK: Click

TEST_F(AdwickAdTest, ClickIsAPostOfTheJSONTextOrAGetWithout)
{
    auto ad = loadCatalogAd("01-url-text");
    ASSERT_EQ(ad->state(), AdwickAd::Loaded);
    recorder->calls.clear();
    // The interaction strings are sent as given; the sandbox's click answer carries a
    // redirect_url.
    Value data = Value::dictionary({{"interactions", Value::array({"0,10,20,0.500000", "1,10,20,0.650000"})}});
    ad->clickWithData(data);
    // While the report is in flight the ad is ClickSent yet still displayable, and it returns to
    // Loaded after the answer.
    EXPECT_EQ(ad->state(), AdwickAd::ClickSent);
    EXPECT_TRUE(ad->readyForDisplay());
    ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"clickDidSucceed"});
    EXPECT_EQ(ad->state(), AdwickAd::Loaded);
    ASSERT_TRUE(recorder->clickResponse);
    EXPECT_EQ(recorder->clickResponse->find("redirect_url")->string(), "http://www.demo.test/");

    recorder->calls.clear();
    ad->click();
    ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
    auto reports = sandbox.requestsTo("/click/01-url-text");
    ASSERT_EQ(reports.size(), 2u);
    // The first report, with data, is a POST of its compact JSON; the second, from click(), is a
    // GET with an empty body.
    EXPECT_EQ(reports[0].method, "POST");
    EXPECT_EQ(reports[0].body, R"({"interactions":["0,10,20,0.500000","1,10,20,0.650000"]})");
    EXPECT_EQ(reports[1].method, "GET");
    EXPECT_EQ(reports[1].body, "");
}

TEST_F(AdwickAdTest, ClickAnswersThatAreNotObjectsReachTheControllerAsNoResponse)
{
    // The click report answers with the demo page, which is no JSON at all.
    auto ad = load(R"({"text": "Hi", "6": "url", "204": "/static/iphone/ads/globe.png", "jsonp_url": "http://www.demo.test/page1.html"})");
    ASSERT_EQ(ad->state(), AdwickAd::Loaded);
    recorder->calls.clear();
    ad->click();
    ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"clickDidSucceed"});
    // No response object reached the recorder, so clickResponse was reset.
    EXPECT_FALSE(recorder->clickResponse);

    // Data the writer refuses is no report at all: a failed click, after the call returns.
    recorder->calls.clear();
    // The failure is reported from the run loop, never from inside clickWithData, as the empty
    // check right after shows.
    ad->clickWithData(Value::dictionary({{"interactions", Value(std::nan(""))}}));
    EXPECT_TRUE(recorder->calls.empty());
    ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"clickDidFail"});
    EXPECT_EQ(ad->state(), AdwickAd::Loaded);

    // So is a click address that cannot be loaded at all.
    auto image = Image::filled(2, 2, Color::white());
    // createLoaded skips the request and the image fetches, so only the click is exercised.
    auto unreachable = AdwickAd::createLoaded(
        Value::dictionary({{"text", "Hi"}, {"6", "url"}, {"jsonp_url", "gopher://clicks.adwick.test/x"}}), image, image);
    unreachable->setAdDelegate(recorder);
    recorder->calls.clear();
    unreachable->click();
    EXPECT_TRUE(recorder->calls.empty()) << "never inside the call";
    ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"clickDidFail"});
}

// Every fault of the sandbox, on each of the ad's own requests, ends in the
// failure path, once.
TEST_F(AdwickAdTest, FaultsOnTheAdTheImageAndTheClickReportEndInTheFailurePath)
{
    // Four faults on each of three paths make twelve runs, each starting with only its one fault
    // set.
    const char* faults[] = {"status=500", "truncate=1", "garbage=1", "huge=1"};
    const char* paths[] = {"/ad_source.php", "/static/iphone/ads/globe.png", "/click/01-url-text"};
    for (const char* path : paths) {
        for (const char* fault : faults) {
            SCOPED_TRACE(std::string(path) + " " + fault);
            sandbox.server().faults().clearAll();
            sandbox.server().faults().set(path, sandbox::FaultSwitches::Fault::fromQuery(fault));
            recorder->calls.clear();
            auto ad = loadCatalogAd("01-url-text");
            // Faults on the ad request or its image end the load; only the click path gets as far
            // as a click.
            if (std::string(path) != "/click/01-url-text") {
                settle();
                EXPECT_EQ(recorder->calls, std::vector<std::string> {"adDidFailToLoad"});
                EXPECT_EQ(ad->state(), AdwickAd::Failed);
                EXPECT_EQ(ad->activeDownloadCount(), 0u);
                continue;
            }
            // A fault on the click path alone lets the load succeed.
            ASSERT_EQ(ad->state(), AdwickAd::Loaded);
            recorder->calls.clear();
            ad->clickWithData(Value::dictionary({{"interactions", Value::array({})}}));
            ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
            settle();
            // Garbage is an answer, though not an object: the dispatch gets no response.
            std::vector<std::string> expected {std::string(fault) == "garbage=1" ? "clickDidSucceed" : "clickDidFail"};
            EXPECT_EQ(recorder->calls, expected);
            EXPECT_EQ(ad->state(), AdwickAd::Loaded) << "the ad stays usable";
        }
    }
}

// MARK: Computed values

TEST_F(AdwickAdTest, ColoursSpinnerAndDescription)
{
    auto image = Image::filled(4, 2, Color::white());
    auto response = Value::dictionary({{"text", "Hi"}, {"6", "url"}, {"jsonp_url", "http://clicks.adwick.test/click/01-url-text"}});
    // Passing host wires the delegate in at creation, so the colour questions below go to it.
    auto ad = AdwickAd::createLoaded(response, image, image, host);
    EXPECT_EQ(ad->state(), AdwickAd::Loaded);
    // With the colour questions unanswered, the ad falls back to the delegate's default
    // background, white text and the white spinner.
    EXPECT_EQ(ad->backgroundColor(), AdwickDelegate::defaultAdBackgroundColor());
    EXPECT_EQ(ad->textColor(), Color::white());
    EXPECT_EQ(ad->spinnerStyle(), AdwickDelegate::whiteSpinnerStyle);

    host->backgroundAnswer = std::optional<Color>();  // nil: the default still
    host->textColorAnswer = std::optional<Color>(Color(0.1f, 0.2f, 0.3f));
    host->graySpinnerAnswer = true;
    EXPECT_EQ(ad->backgroundColor(), AdwickDelegate::defaultAdBackgroundColor());
    EXPECT_EQ(ad->textColor(), Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(ad->spinnerStyle(), AdwickDelegate::graySpinnerStyle);
    host->backgroundAnswer = std::optional<Color>(Color::black());
    EXPECT_EQ(ad->backgroundColor(), Color::black());

    // The description starts with the object's address as %p prints it, so the expected text is
    // built the same way.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(ad.get()));
    std::string expected = std::string("<AdwickAd ") + address + ": 'Hi', 'url', <Image ";
    EXPECT_TRUE(ad->description().starts_with(expected)) << ad->description();
    // A 4 x 2 image at scale 1 appears as 4x2@1x; an ad with no response prints (null) for its
    // text, its action name and both images.
    EXPECT_TRUE(ad->description().ends_with(": 4x2@1x>, {()}>")) << ad->description();
    EXPECT_TRUE(AdwickAd::create()->description().ends_with(": '(null)', '(null)', (null), (null), {()}>"));

    // createLoaded fails the ad when the user image is null or when the response lacks key 6.
    EXPECT_EQ(AdwickAd::createLoaded(response, nullptr, image)->state(), AdwickAd::Failed);
    EXPECT_EQ(AdwickAd::createLoaded(response.with("6", std::nullopt), image, image)->state(), AdwickAd::Failed);
}

}  // namespace
