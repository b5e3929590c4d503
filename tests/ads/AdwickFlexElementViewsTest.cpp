#include "FlexAdTestSupport.h"

#include "ads/views/AdwickImageView.h"
#include "json/JSONSerializer.h"
#include "platform/core/FileManager.h"

using namespace platform;
using namespace testing_ads;

namespace {

class AdwickFlexElementViewsTest : public FlexAdViewTest {
protected:
    testing::AssertionResult matches(const std::string& name)
    {
        auto image = render(2);
        if (!image)
            return testing::AssertionFailure() << "nothing drawn";
        return testing_support::matchesReference(*image, "tests/ads/reference", name, 12);
    }
};

// Every kind side by side: a gradient background, a bevelled and a plain
// image, a plain view, labels in a colour, the secondary colour and a named
// font, and a pages element showing its second page with the indicator.
TEST_F(AdwickFlexElementViewsTest, EveryElementKindMatchesItsReference)
{
    showFlexAd(R"({"$": {"logo": {"u": "http://static.adwick.test/logo.png"}, "star": {"u": "http://static.adwick.test/star.png"}},
        "v": [
        {"t": "bg", "f": [0, 0, 320, 48], "bc": [0.55, 0.2, 0.35, 1], "ia": 0.6},
        {"t": "i", "$": "logo", "f": [4, 4, 40, 40], "b": true, "bw": 1.5, "br": 8, "bdc": [0.1, 0.1, 0.1, 1], "blc": [1, 1, 0.6, 1]},
        {"t": "i", "$": "star", "f": [48, 8, 32, 32]},
        {"t": "P", "f": [84, 8, 6, 32], "bgc": [1, 1, 1, 0.8]},
        {"t": "l", "x": "Flex label", "f": [94, 3, 96, 22], "fs": 16, "fn": "Helvetica-Bold", "fco": [1, 0.9, 0.3, 1]},
        {"t": "l", "x": "secondary colour, two lines of it", "f": [94, 24, 96, 22], "fs": 9, "fc": 1, "nol": 2, "afstfw": false},
        {"t": "p", "f": [196, 0, 124, 48], "ip": 1, "bgc": [0, 0, 0, 0.25], "p": [
            {"v": [{"t": "l", "x": "page one", "f": [8, 8, 108, 24]}]},
            {"v": [{"t": "l", "x": "page two", "f": [8, 8, 108, 24], "fco": [0.6, 1, 0.6, 1]}]},
            {"v": []}]}
    ]})");
    EXPECT_TRUE(matches("flex-elements-2x"));
}

// The dark and light tones meet in the middle of the top-right and
// bottom-left corner arcs by default, at their ends with 0 and 1.
TEST_F(AdwickFlexElementViewsTest, BevelMeetingPointMatchesItsReferences)
{
    for (const char* m : {"0", "0.5", "1"}) {
        auto container = showFlexAd(std::string(R"({"$": {"note": {"u": "http://static.adwick.test/note.png"}}, "v": [
            {"t": "P", "f": [0, 0, 320, 48], "bgc": [0.5, 0.5, 0.5, 1]},
            {"t": "i", "$": "note", "f": [136, 0, 48, 48], "b": 1, "bw": 4, "br": 10, "bcmp": )") + m + R"(,
             "bdc": [0, 0, 0.6, 1], "blc": [1, 0.5, 0, 1]}]})");
        EXPECT_TRUE(matches(std::string("flex-bevel-") + m + "-2x")) << m;
        container->removeFromSuperview();
    }
}

TEST_F(AdwickFlexElementViewsTest, AnImageThatIsNotBevelledIgnoresTheBevelKeys)
{
    auto container = showFlexAd(R"({"$": {"note": {"u": "http://static.adwick.test/note.png"}}, "v": [
        {"t": "i", "$": "note", "f": [0, 0, 48, 48]}]})");
    auto plain = render(2);
    container->removeFromSuperview();
    showFlexAd(R"({"$": {"note": {"u": "http://static.adwick.test/note.png"}}, "v": [
        {"t": "i", "$": "note", "f": [0, 0, 48, 48], "b": 0, "bw": 4, "br": 10, "bcmp": 0, "bdc": [1, 0, 0, 1]}]})");
    auto ignored = render(2);
    ASSERT_TRUE(plain && ignored);
    EXPECT_EQ(*plain->encodePNG(), *ignored->encodePNG());
}

// The sandbox's largest flex ad as the app shows it, before and during its
// button's pulse and the last page's fading label.
TEST_F(AdwickFlexElementViewsTest, SandboxFlexAdAtTwoMomentsMatchesItsReferences)
{
    auto text = FileManager::readFile(std::string(TW_SOURCE_DIR) + "/sandbox/data/ads/09-url-flex.json", 1 << 20);
    ASSERT_TRUE(text);
    auto response = JSONDeserializer::deserializer().deserializeAsDictionary(*text);
    ASSERT_TRUE(response);
    auto container = showFlexAd(JSONSerializer::serializer().serializeObject(*response->find("markup")));
    EXPECT_TRUE(matches("flex-sandbox-0.0-2x"));
    advance(0.6);
    EXPECT_TRUE(matches("flex-sandbox-0.6-2x"));
}

}  // namespace
