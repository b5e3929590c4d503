#include "NetTestSupport.h"

#include "json/JSONDeserializer.h"
#include "platform/net/URLError.h"

using namespace nettest;
using platform::URLRequest;
using platform::Value;

namespace {

class SandboxServerTest : public SandboxTest {
protected:
    static Value json(const std::string& body)
    {
        return JSONDeserializer::deserializer().deserializeAsDictionary(body).value_or(Value());
    }
    static Loaded post(const std::string& url, std::string body)
    {
        URLRequest request = URLRequest::fromString(url);
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::move(body));
        return load(request);
    }
};

TEST_F(SandboxServerTest, AdServerRotatesPicksByActionAndNeedsAPublisher)
{
    std::string first = json(load("http://ads.adwick.test/ad_source.php?s=pub&f=jsonp").delegate->body).find("jsonp_url")->string();
    std::string second = json(load("http://ads.adwick.test/ad_source.php?s=pub&f=jsonp").delegate->body).find("jsonp_url")->string();
    EXPECT_NE(first, second);

    for (const char* action : {"url", "canvas", "call", "contact", "app", "store", "video"}) {
        SCOPED_TRACE(action);
        auto answer = json(load(std::string("http://ads.adwick.test/ad_source.php?s=pub&m=test&test_action=") + action).delegate->body);
        EXPECT_EQ(answer.find("6")->string(), action);
    }
    for (const char* query : {"f=jsonp", "s=&f=jsonp", ""}) {
        SCOPED_TRACE(query);
        auto result = load(std::string("http://ads.adwick.test/ad_source.php?") + query);
        EXPECT_EQ(result.delegate->response->statusCode(), 200);
        EXPECT_EQ(json(result.delegate->body).kind(), Value::Kind::Dictionary);
        EXPECT_FALSE(json(result.delegate->body).contains("6"));
    }
}

TEST_F(SandboxServerTest, StaticHostServesIconsCanvasAndStringsTables)
{
    std::vector<std::string> pngs;
    for (const char* icon : {"back", "back_disable", "forward", "forward_disable"})
        pngs.push_back(std::string("http://static.adwick.test/static/iphone/browser/") + icon + ".png");
    for (const char* icon : {"url", "canvas", "call", "contact", "app", "store", "video"})
        pngs.push_back(std::string("http://static.adwick.test/static/iphone/img/") + icon + ".png");
    for (const auto& url : pngs) {
        SCOPED_TRACE(url);
        auto result = load(url);
        EXPECT_EQ(result.delegate->response->statusCode(), 200);
        EXPECT_EQ(result.delegate->response->mimeType(), "image/png");
        EXPECT_TRUE(result.delegate->body.starts_with("\x89PNG\r\n\x1a\n"));
    }

    auto canvas = load("http://static.adwick.test/static/iphone/canvas.html").delegate->body;
    for (const char* part : {"var adwick", "function cb(url, title)", "\"launch\"", "send(\"closecanvas\")"})
        EXPECT_NE(canvas.find(part), std::string::npos) << part;

    for (const char* language : {"fr", "de", "es"}) {
        SCOPED_TRACE(language);
        auto result = load(std::string("http://static.adwick.test/static/iphone/i18n/20090609/") + language + ".strings");
        EXPECT_EQ(result.delegate->response->statusCode(), 200);
        for (const char* key : {"\"Ads by Adwick\" = ", "\"Call %@?\" = ", "\"That page is not secure.\" = ", "\"Add\" = "})
            EXPECT_NE(result.delegate->body.find(key), std::string::npos) << key;
    }
    for (const char* language : {"en", "it", "../fr"}) {
        auto result = load(std::string("http://static.adwick.test/static/iphone/i18n/20090609/") + language + ".strings");
        EXPECT_EQ(result.delegate->response->statusCode(), 404) << language;
    }
}

TEST_F(SandboxServerTest, ClickReportsPixelsAcquisitionsAndSuggestions)
{
    auto call = json(load("http://clicks.adwick.test/click/03-call-text").delegate->body);
    EXPECT_EQ(call.find("redirect_url")->string(), "tel://555-0123");
    EXPECT_TRUE(call.contains("acquisition_url"));

    auto search = json(post("http://clicks.adwick.test/click/08-url-search",
        R"({"interactions":["1,10,20,0.5"],"query":"rock & roll \"live\""})").delegate->body);
    EXPECT_EQ(search.find("redirect_url")->string(), "http://www.demo.test/search?q=rock%20%26%20roll%20%22live%22");

    EXPECT_EQ(load("http://clicks.adwick.test/click/99-none").delegate->response->statusCode(), 404);
    auto pixel = load("http://clicks.adwick.test/pixel/cpm/06-store-banner");
    EXPECT_EQ(pixel.delegate->response->mimeType(), "image/gif");
    EXPECT_TRUE(pixel.delegate->body.starts_with("GIF89a"));
    EXPECT_EQ(load("http://clicks.adwick.test/acquire/03-call-text").delegate->response->statusCode(), 200);

    auto suggestions = json(load("http://clicks.adwick.test/suggest?ad=08-url-search&query=Pi&d[coord]=1,2").delegate->body);
    const Value* data = suggestions.find("data");
    ASSERT_TRUE(data && data->isArray());
    ASSERT_EQ(data->size(), 2u);
    EXPECT_EQ(data->at(0).string(), "piano");
    EXPECT_EQ(data->at(1).string(), "pizza");
    EXPECT_EQ(json(load("http://clicks.adwick.test/suggest?ad=x&query=qqq").delegate->body).find("data")->size(), 0u);
}

TEST_F(SandboxServerTest, DemoWebHasTitledPagesAMissingOneAndASlowOne)
{
    auto home = load("http://www.demo.test/").delegate->body;
    EXPECT_NE(home.find("<title>Demo Web</title>"), std::string::npos);
    for (const char* link : {"http://click.affiliate.test/click?offer=1001", "http://maps.demo.test/", "http://video.demo.test/watch",
             "http://video.demo.test/v/", "/slow", "/missing"})
        EXPECT_NE(home.find(link), std::string::npos) << link;
    EXPECT_EQ(load("http://www.demo.test/missing").delegate->response->statusCode(), 404);
    EXPECT_NE(load("http://maps.demo.test/?q=Testville").delegate->body.find("<title>Map of Testville</title>"), std::string::npos);
    EXPECT_NE(load("http://www.demo.test/search?q=jazz").delegate->body.find("<title>Search: jazz</title>"), std::string::npos);

    URLRequest slow = URLRequest::fromString("http://www.demo.test/slow");
    slow.setTimeoutInterval(0.3);
    EXPECT_EQ(load(slow).delegate->error->code(), platform::URLError::TimedOut);
}

TEST_F(SandboxServerTest, RequestLogIsOneJSONObjectPerRequest)
{
    server().requestLog().clear();
    load("http://ads.adwick.test/ad_source.php?s=a%20b&l=fr");
    post("http://clicks.adwick.test/click/01-url-text", std::string("{\"q\":\"\xff\x01\"}\n", 11));
    auto lines = server().requestLog().jsonLines();
    std::vector<Value> entries;
    for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
        entries.push_back(json(lines.substr(start, end - start)));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].find("host")->string(), "ads.adwick.test");
    EXPECT_EQ(entries[0].find("method")->string(), "GET");
    EXPECT_EQ(entries[0].find("path")->string(), "/ad_source.php");
    EXPECT_EQ(entries[0].find("query")->string(), "s=a%20b&l=fr");
    EXPECT_GT(entries[0].find("time")->asDouble(), 1.7e9);
    EXPECT_EQ(entries[1].find("method")->string(), "POST");
    EXPECT_EQ(entries[1].find("body")->string(), "{\"q\":\"\xc3\xbf\x01\"}\n");
}

TEST_F(SandboxServerTest, FaultSwitchesAreSetOverHTTPAndApplyPerPath)
{
    std::string control = "http://" + server().address() + "/_sandbox/faults";
    auto set = post(control + "?path=/page1.html&status=500", "");
    EXPECT_EQ(set.delegate->response->statusCode(), 200);
    EXPECT_NE(set.delegate->body.find("/page1.html"), std::string::npos);
    EXPECT_EQ(load("http://www.demo.test/page1.html").delegate->response->statusCode(), 500);
    EXPECT_EQ(load("http://www.demo.test/page2.html").delegate->response->statusCode(), 200);

    URLRequest clear = URLRequest::fromString(control + "?path=/page1.html");
    clear.setHTTPMethod("DELETE");
    load(clear);
    EXPECT_EQ(load("http://www.demo.test/page1.html").delegate->response->statusCode(), 200);

    post(control + "?path=/ad_source.php&garbage=1", "");
    auto garbage = load("http://ads.adwick.test/ad_source.php?s=pub");
    EXPECT_EQ(garbage.delegate->response->statusCode(), 200);
    EXPECT_EQ(garbage.delegate->body.size(), 2048u);
    EXPECT_FALSE(JSONDeserializer::deserializer().deserializeAsDictionary(garbage.delegate->body));

    auto log = load("http://" + server().address() + "/_sandbox/log");
    EXPECT_EQ(log.delegate->response->mimeType(), "application/x-ndjson");
    EXPECT_EQ(log.delegate->body.find("/_sandbox/"), std::string::npos) << "control requests stay out of the log";
}

TEST_F(SandboxServerTest, NextAdIsChosenByNameOrGivenVerbatimAndServedOnce)
{
    std::string control = "http://" + server().address() + "/_sandbox/next-ad";
    auto adName = [] {
        auto answer = json(load("http://ads.adwick.test/ad_source.php?s=pub&m=test&test_action=call").delegate->body);
        const Value* url = answer.find("jsonp_url");
        return url ? url->string() : answer.description();
    };
    EXPECT_EQ(post(control + "?ad=07", "").delegate->body, "next ad: 07-url-banner\n");
    EXPECT_EQ(load(control).delegate->body, "next ad: 07-url-banner\n");
    EXPECT_EQ(adName(), "http://clicks.adwick.test/click/07-url-banner") << "the chosen ad wins over the test action";
    EXPECT_EQ(adName(), "http://clicks.adwick.test/click/03-call-text") << "then the usual choice again";

    post(control + "?ad=06-store-banner", "");
    EXPECT_EQ(adName(), "http://clicks.adwick.test/click/06-store-banner");

    for (const char* name : {"42", "07-url", "0", "../ads/07-url-banner"}) {
        auto refused = post(control + "?ad=" + name, "");
        EXPECT_EQ(refused.delegate->response->statusCode(), 404) << name;
    }
    EXPECT_EQ(post(control, "").delegate->response->statusCode(), 400);
    EXPECT_EQ(load(control).delegate->body, "next ad: (rotation)\n");

    const std::string given = "{\"6\": 17, \"jsonp_url\": [\"given\"]}";
    post(control, given);
    EXPECT_EQ(load(control).delegate->body, "next ad: (given answer)\n");
    EXPECT_EQ(load("http://ads.adwick.test/ad_source.php?s=pub").delegate->body, given);
}

}  // namespace
