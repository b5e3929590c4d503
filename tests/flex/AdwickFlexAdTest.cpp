/*
 * Tests AdwickFlexAd, which turns decoded flex markup (a "$" asset table plus a "v" list of
 * elements) into a container of element views and reports load or failure to its delegate. The
 * `build` helper hands the ad its asset bytes through createWithAssets, so no network is used. The
 * `download` helper calls create with no assets, so the ad fetches each "$" address itself.
 * Outcome records which callback fired and whether it came before create returned, and `element`
 * reads back the container's subviews by index. The tests cover per-kind defaults, key clamping,
 * size and depth limits, non-finite numbers, fetches from a sandbox server and the drawing budget.
 */
#include "ads/flex/AdwickFlexAd.h"

#include "AdsTestEnvironment.h"
#include "FlexMarkup.h"
#include "SandboxScope.h"
#include "ads/core/AdwickDelegate.h"
#include "ads/core/AdwickURLDownload.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "ads/views/AdwickGradientView.h"
#include "ads/views/AdwickImageView.h"
#include "ads/views/AdwickLabelView.h"
#include "ads/views/AdwickPagingScrollView.h"
#include "ads/views/AdwickPlainView.h"
#include "ads/views/AdwickTouchForwardingView.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/DrawingBudget.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/PageControl.h"

#include <cmath>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace platform;
using testing_support::markup;

namespace {

// Notes the outcome, and whether it came before create() returned.
struct Outcome : AdwickFlexAdDelegate {
    // A successful load keeps the ad's address so a test can compare it with the pointer create
    // returned, and copies `creating` so the test can tell a synchronous callback from a later
    // one.
    void flexAdDidLoad(AdwickFlexAd& flexAd) override
    {
        ++calls;
        loaded = &flexAd;
        duringCreate = creating;
    }
    void flexAdDidFailLoadWithError(AdwickFlexAd&, const Error& e) override
    {
        ++calls;
        error = e;
        duringCreate = creating;
    }
    // Both callbacks add to `calls`, so a test that expects exactly one outcome of either kind
    // checks that it equals 1.
    int calls = 0;
    AdwickFlexAd* loaded = nullptr;
    std::optional<Error> error;
    // The fixture sets `creating` only around the create call. If it is still true when a callback
    // copies it into `duringCreate`, the delegate heard before create returned.
    bool creating = false;
    bool duringCreate = false;
};

// Supplies a chosen primary text colour, so a test can see whether the ad uses the host's colour
// or one it already holds.
struct ColouredHost : AdwickDelegate {
    std::string publisherId() override { return "test"; }
    NullableAnswer<Color> primaryTextColor() override { return std::optional<Color>(primary); }
    Color primary;
};

// Reads the file as raw bytes and hands them over unchanged as an asset's data, as if the ad had
// downloaded them.
std::string asset(const std::string& name)
{
    std::ifstream in(std::string(TW_SOURCE_DIR) + "/sandbox/data/static/iphone/flex/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class AdwickFlexAdTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::AdsTestEnvironment::shared(); }

    // All ads get a 320 by 48 frame. `assets` maps asset names in the "$" table to their bytes,
    // and `host` is optional.
    std::shared_ptr<AdwickFlexAd> build(const std::string& json, const std::map<std::string, std::string>& assets = {},
                                        std::weak_ptr<AdwickDelegate> host = {})
    {
        outcome->creating = true;
        auto flexAd = AdwickFlexAd::createWithAssets(markup(json), assets, outcome, std::move(host), {0, 0, 320, 48});
        outcome->creating = false;
        return flexAd;
    }
    // No assets are passed, so every web address in "$" must be fetched. Markup with no asset
    // table can load before this returns.
    std::shared_ptr<AdwickFlexAd> download(const std::string& json)
    {
        outcome->creating = true;
        auto flexAd = AdwickFlexAd::create(markup(json), outcome, {}, {0, 0, 320, 48});
        outcome->creating = false;
        return flexAd;
    }
    // The elements the container holds, in order.
    template<typename T>
    static std::shared_ptr<T> element(const AdwickFlexAd& flexAd, size_t index)
    {
        const auto& subviews = flexAd.containerView()->subviews();
        // An index past the end, or a view of another type, gives nullptr, so ASSERT_TRUE on the
        // result catches both.
        return index < subviews.size() ? std::dynamic_pointer_cast<T>(subviews[index]) : nullptr;
    }

    // build and download read this member at call time, so tests that make several ads replace it
    // with a fresh Outcome to start counting from zero.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

TEST_F(AdwickFlexAdTest, MarkupWithoutAssetsLoadsBeforeCreateReturns)
{
    // With no "$" table nothing needs fetching, so exactly one load callback arrives during create
    // and the single plain element becomes the container's only subview.
    auto flexAd = download(R"({"v": [{"t": "P", "f": [0, 0, 10, 10]}]})");
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->loaded, flexAd.get());
    EXPECT_TRUE(outcome->duringCreate);
    EXPECT_EQ(flexAd->containerView()->subviews().size(), 1u);
    // After loading the flex ad holds only its container.
    EXPECT_FALSE(flexAd->decodedMarkup());
    EXPECT_TRUE(flexAd->assets().empty());
}

TEST_F(AdwickFlexAdTest, AssetTableThatIsNotADictionaryFailsWithCodeMinusOne)
{
    // Here "$" is an array rather than a dictionary. The ad fails at once with code -1, starts no
    // download and builds no views.
    auto flexAd = download(R"({"$": [{"u": "http://static.adwick.test/a.png"}], "v": [{"t": "P"}]})");
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(*outcome->error, Error("kAdwickFlexAdErrorDomain", -1));
    EXPECT_TRUE(outcome->duringCreate);
    EXPECT_EQ(flexAd->pendingDownloadCount(), 0u);
    EXPECT_TRUE(flexAd->containerView()->subviews().empty());
}

TEST_F(AdwickFlexAdTest, AssetsWithoutAnAddressAreNotFetchedAndTheirImagesAreSkipped)
{
    // "a" has no "u", "b" is a number, and "c" has a non-string "u", so nothing is fetched and the
    // ad loads synchronously. The two image elements that name these assets are left out, so the
    // plain view alone remains.
    auto flexAd = download(R"({"$": {"a": {"x": 1}, "b": 7, "c": {"u": 3}},
        "v": [{"t": "i", "$": "a"}, {"t": "i", "$": "b"}, {"t": "P"}]})");
    EXPECT_TRUE(outcome->duringCreate);
    EXPECT_EQ(outcome->loaded, flexAd.get());
    ASSERT_EQ(flexAd->containerView()->subviews().size(), 1u);
    EXPECT_TRUE(element<AdwickPlainView>(*flexAd, 0));
}

TEST_F(AdwickFlexAdTest, ContainerSettingsAndTheTouchableAreaRule)
{
    struct Case {
        const char* input;
        Rect area;
        float ignore;
        bool transaction;
    };
    // "ta" sets the touchable area. When it is absent, 30 high, or 43.9 wide, the area falls back
    // to the whole 320 by 48 frame, while 100 by 44 is kept. "itid" may be a number or a numeric
    // string. "ucat" is turned off by false or by "no".
    const Case cases[] = {
        {R"({})", {0, 0, 320, 48}, 0, true},
        {R"({"ta": [0, 0, 320, 30]})", {0, 0, 320, 48}, 0, true},
        {R"({"ta": [0, 0, 43.9, 48]})", {0, 0, 320, 48}, 0, true},
        {R"({"ta": [10, 2, 100, 44], "itid": 2, "ucat": false})", {10, 2, 100, 44}, 2, false},
        {R"({"ta": [0, 0, 320, 48], "itid": "0.5", "ucat": "no"})", {0, 0, 320, 48}, 0.5f, false},
    };
    for (const auto& c : cases) {
        auto flexAd = build(c.input);
        const auto& container = *flexAd->containerView();
        EXPECT_EQ(container.touchableArea(), c.area) << c.input;
        EXPECT_FLOAT_EQ(container.initialTouchIgnoreDuration(), c.ignore) << c.input;
        EXPECT_EQ(container.useCATransaction(), c.transaction) << c.input;
        // Whatever the markup says, the container is tagged "container".
        EXPECT_EQ(container.uiTag(), "container");
    }
}

TEST_F(AdwickFlexAdTest, EveryKindWithItsDefaults)
{
    // Nine entries go in, but the unknown kind "Q", the bare string and the entry without "t" are
    // dropped. That leaves six subviews, in markup order.
    auto flexAd = build(R"({"$": {"logo": {"u": "http://static.adwick.test/static/iphone/flex/logo.png"}}, "v": [
        {"t": "bg"},
        {"t": "l", "x": "Hello", "f": [1, 2, 3, 4]},
        {"t": "i", "$": "logo", "b": true},
        {"t": "i", "$": "logo", "bw": 3},
        {"t": "p", "p": [{"v": [{"t": "P"}]}]},
        {"t": "P", "bgc": [1, 0, 0, 1]},
        {"t": "Q"},
        "not an element",
        {"f": [0, 0, 1, 1]}
    ]})", {{"logo", asset("logo.png")}});
    ASSERT_EQ(flexAd->containerView()->subviews().size(), 6u);

    auto gradient = element<AdwickGradientView>(*flexAd, 0);
    ASSERT_TRUE(gradient);
    // With no "ia" the gradient uses these defaults, takes its base colour from the ad's
    // background colour, and gets no tag.
    EXPECT_FLOAT_EQ(gradient->initialAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(gradient->endPointY(), 0.4375f);
    EXPECT_EQ(gradient->baseGradientColor(), *flexAd->adBackgroundColor());
    EXPECT_FALSE(gradient->uiTag());

    auto label = element<AdwickLabelView>(*flexAd, 1);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame(), Rect(1, 2, 3, 4));
    EXPECT_EQ(label->text(), "Hello");
    // A label with only text and frame gets the system font size, shrinks to fit down to 8 points,
    // uses one line, and takes the ad's primary text colour.
    EXPECT_FLOAT_EQ(label->font()->pointSize(), Font::systemFontSize);
    EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
    EXPECT_FLOAT_EQ(label->minimumFontSize(), 8);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->textColor(), *flexAd->primaryTextColor());
    EXPECT_EQ(label->backgroundColor(), Color::clear());
    EXPECT_TRUE(label->isUserInteractionEnabled());

    auto bevelled = element<AdwickImageView>(*flexAd, 2);
    ASSERT_TRUE(bevelled);
    // "b": true turns on the bevel, and the bevel fields get these default widths, radius and grey
    // tones.
    EXPECT_TRUE(bevelled->beveled());
    EXPECT_FLOAT_EQ(bevelled->bevelWidth(), 0.5f);
    EXPECT_FLOAT_EQ(bevelled->bevelRadius(), 6.5f);
    EXPECT_FLOAT_EQ(bevelled->bevelCornerMeetingPoint(), 0.5f);
    EXPECT_EQ(bevelled->bevelDarkColor(), Color::fromWhite(0.4f));
    EXPECT_EQ(bevelled->bevelLightColor(), Color::fromWhite(0.937f));
    // Both views show the one decoded image.
    auto plainImage = element<AdwickImageView>(*flexAd, 3);
    ASSERT_TRUE(plainImage);
    EXPECT_FALSE(plainImage->beveled());
    EXPECT_FLOAT_EQ(plainImage->bevelWidth(), 0.5f);  // only read when bevelled
    EXPECT_EQ(plainImage->image(), bevelled->image());

    // A paging element is tagged "scroll" and starts on page 0. Its page content lives in a
    // touch-forwarding view that reports to the container.
    auto pages = element<AdwickPagingScrollView>(*flexAd, 4);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->uiTag(), "scroll");
    EXPECT_EQ(pages->initialPage(), 0u);
    EXPECT_EQ(pages->touchForwardingView()->subviews().size(), 1u);
    EXPECT_EQ(pages->touchForwardingView()->delegate(), flexAd->containerView());

    auto plain = element<AdwickPlainView>(*flexAd, 5);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->backgroundColor(), Color(1, 0, 0, 1));
    // A plain view's recorder points back at the same container.
    EXPECT_EQ(plain->recorder().containerView(), flexAd->containerView());
}

TEST_F(AdwickFlexAdTest, LabelKeys)
{
    ColouredHost host;
    struct Case {
        const char* element;
        float size;
        Color color;
        int lines;
    };
    // This first ad is built only to read the default primary and secondary colours that the cases
    // expect.
    auto flexAd = build(R"({"v": [{"t": "P"}]})");
    Color primary = *flexAd->primaryTextColor(), secondary = *flexAd->secondaryTextColor();
    // "fc" 1 picks the secondary colour and 2 the primary, and "fco" overrides either. An unknown
    // "fn" still keeps the requested size. A huge "fs" is capped at maximumFontSize. A negative
    // "nol" becomes 1, and a huge one is capped at maximumNumberOfLines.
    const Case cases[] = {
        {R"({"t": "l", "fc": 1})", 14, secondary, 1},
        {R"({"t": "l", "fc": 2})", 14, primary, 1},
        {R"({"t": "l", "fc": 1, "fco": [0, 0, 1, 1]})", 14, Color(0, 0, 1, 1), 1},
        {R"({"t": "l", "fs": 20, "fn": "NoSuchFontAnywhere", "nol": 2})", 20, primary, 2},
        {R"({"t": "l", "fs": 1e9, "nol": -4})", AdwickFlexAd::maximumFontSize, primary, 1},
        {R"({"t": "l", "nol": 100000})", 14, primary, AdwickFlexAd::maximumNumberOfLines},
    };
    for (const auto& c : cases) {
        auto ad = build(std::string(R"({"v": [)") + c.element + "]}");
        auto label = element<AdwickLabelView>(*ad, 0);
        ASSERT_TRUE(label) << c.element;
        EXPECT_FLOAT_EQ(label->font()->pointSize(), c.size) << c.element;
        EXPECT_EQ(label->textColor(), c.color) << c.element;
        EXPECT_EQ(label->numberOfLines(), c.lines) << c.element;
    }
    // A font name that exists is used with the requested size.
    auto named = element<AdwickLabelView>(*build(R"({"v": [{"t": "l", "fn": "Helvetica-Bold", "fs": 11}]})"), 0);
    EXPECT_EQ(named->font()->familyName(), Font::withName("Helvetica-Bold", 11)->familyName());
}

TEST_F(AdwickFlexAdTest, GradientStrengthSetsBothValuesAndPagesKeys)
{
    // A single "ia" of 0.8 sets both alpha and gradient end point. Of the four paging elements,
    // the second has three pages with "ip" 2. The third asks for page 99 of two. The fourth has a
    // non-array "p" and so no pages, but still takes its "ut" tag.
    auto flexAd = build(R"({"v": [
        {"t": "bg", "ia": 0.8, "bc": [0, 1, 0, 1]},
        {"t": "p", "pr": "x", "p": [{}]},
        {"t": "p", "pr": 7, "ip": 2, "p": [{"v": []}, {"v": [{"t": "P", "f": [5, 0, 10, 10]}]}, {}]},
        {"t": "p", "ip": 99, "p": [{}, {}], "f": [0, 0, 100, 48]},
        {"t": "p", "p": "none", "ut": "deck"}
    ]})");
    ASSERT_EQ(flexAd->containerView()->subviews().size(), 4u);
    auto gradient = element<AdwickGradientView>(*flexAd, 0);
    EXPECT_FLOAT_EQ(gradient->initialAlpha(), 0.8f);
    EXPECT_FLOAT_EQ(gradient->endPointY(), 0.8f);
    EXPECT_EQ(gradient->baseGradientColor(), Color(0, 1, 0, 1));

    auto three = element<AdwickPagingScrollView>(*flexAd, 1);
    EXPECT_EQ(three->initialPage(), 2u);
    EXPECT_EQ(three->pageControl()->numberOfPages(), 3);
    // Content of the second page is moved one width to the right (a zero frame here).
    ASSERT_EQ(three->touchForwardingView()->subviews().size(), 1u);
    EXPECT_EQ(three->touchForwardingView()->subviews()[0]->frame().origin.x, 5.0f);
    // A page that does not exist is not shown first.
    EXPECT_EQ(element<AdwickPagingScrollView>(*flexAd, 2)->initialPage(), 0u);
    // A non-array "p" still builds a paging view, just with zero pages.
    auto none = element<AdwickPagingScrollView>(*flexAd, 3);
    EXPECT_EQ(none->uiTag(), "deck");
    EXPECT_EQ(none->pageControl()->numberOfPages(), 0);
}

TEST_F(AdwickFlexAdTest, ClickAnimationViewIsTheLastMarkedElementAndTagsAndAnimationsAreSet)
{
    // Any "cav" key marks a view, even with value 0 or null, and the last marked view wins. A
    // numeric "ut" sets no tag. "ag" "d" sets the group duration to 3. An "a" that is not a list
    // gives no animation.
    auto flexAd = build(R"({"v": [
        {"t": "P", "cav": 0, "ut": "first"},
        {"t": "P", "cav": null, "ut": 5, "a": [{"t": "B", "kp": "opacity", "vt": "F"}], "ag": {"d": 3}},
        {"t": "P", "a": "not a list"}
    ]})");
    auto first = element<AdwickPlainView>(*flexAd, 0), second = element<AdwickPlainView>(*flexAd, 1);
    // The second element carries the last "cav", so it, not the first, becomes the click animation
    // view.
    EXPECT_EQ(flexAd->containerView()->clickAnimationView(), second);
    EXPECT_EQ(first->uiTag(), "first");
    EXPECT_FALSE(second->uiTag());
    ASSERT_TRUE(second->animation());
    EXPECT_DOUBLE_EQ(second->animation()->duration(), 3.0);
    EXPECT_FALSE(element<AdwickPlainView>(*flexAd, 2)->animation());
}

// The host's colours are read once per process and then kept. The test compares against the colour
// the first ad holds rather than against red, so it holds whichever test first fixed the colours.
TEST_F(AdwickFlexAdTest, ColoursAreTakenOnceForTheWholeProcess)
{
    auto red = std::make_shared<ColouredHost>();
    red->primary = Color(1, 0, 0, 1);
    auto first = build(R"({"v": [{"t": "l"}]})", {}, red);
    Color kept = *first->primaryTextColor();
    auto green = std::make_shared<ColouredHost>();
    green->primary = Color(0, 1, 0, 1);
    auto second = build(R"({"v": [{"t": "l"}]})", {}, green);
    // The green host is not consulted. Both the ad's colour and its label's colour stay at the
    // kept value.
    EXPECT_EQ(*second->primaryTextColor(), kept);
    EXPECT_EQ(element<AdwickLabelView>(*second, 0)->textColor(), kept);
}

// Markup from the network may ask for any amount of work; past the limits the ad fails.
TEST_F(AdwickFlexAdTest, MarkupBeyondTheLimitsFailsTheAd)
{
    // Deeper than the JSON reader allows, as markup made some other way could be.
    Value deep = Value::dictionary({{"t", "P"}});
    // Three hundred nested page levels are built directly as Value objects, which the JSON reader
    // would refuse. Create still fails with MarkupTooLarge and builds no views.
    for (int i = 0; i < 300; ++i)
        deep = Value::dictionary({{"t", "p"}, {"p", Value::array({Value::dictionary({{"v", Value::array({deep})}})})}});
    outcome->creating = true;
    auto deepAd = AdwickFlexAd::create(Value::dictionary({{"v", Value::array({deep})}}), outcome, {}, {0, 0, 320, 48});
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), AdwickFlexAd::MarkupTooLarge);
    EXPECT_TRUE(deepAd->containerView()->subviews().empty());
    std::string many;
    // These are one input per limit: 100000 plain elements, maximumElements + 1 pages, a chain
    // nested one level too deep, and maximumAssets + 1 assets.
    for (int i = 0; i < 100000; ++i)
        many += (i ? "," : "") + std::string(R"({"t": "P"})");
    std::string pages;
    for (size_t i = 0; i <= AdwickFlexAd::maximumElements; ++i)
        pages += (i ? "," : "") + std::string("{}");
    std::string fiveDeep = R"({"t": "P"})";
    // The loop wraps the plain element in maximumDepth page levels, which fails. The fourDeep
    // chain below wraps one fewer and builds.
    for (int i = 0; i < AdwickFlexAd::maximumDepth; ++i)
        fiveDeep = R"({"t": "p", "p": [{"v": [)" + fiveDeep + "]}]}";
    std::string assets;
    for (size_t i = 0; i <= AdwickFlexAd::maximumAssets; ++i)
        assets += (i ? "," : "") + std::string("\"a") + std::to_string(i) + R"(": {"u": "http://static.adwick.test/x.png"})";

    struct Case {
        std::string input;
        int code;
    };
    const Case cases[] = {
        {R"({"v": [)" + many + "]}", AdwickFlexAd::MarkupTooLarge},
        {R"({"v": [)" + fiveDeep + "]}", AdwickFlexAd::MarkupTooLarge},
        {R"({"v": [{"t": "p", "p": [)" + pages + "]}]}", AdwickFlexAd::MarkupTooLarge},
        {R"({"$": {)" + assets + "}}", AdwickFlexAd::AssetsTooLarge},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh Outcome, because download marks `creating` on the current member
        // and the checks expect a single first outcome.
        outcome = std::make_shared<Outcome>();
        auto flexAd = download(c.input);
        // Only the first 60 characters are printed, so a failure message does not dump the whole
        // oversized markup.
        ASSERT_TRUE(outcome->error) << c.input.substr(0, 60);
        EXPECT_EQ(outcome->error->domain(), "kAdwickFlexAdErrorDomain");
        EXPECT_EQ(outcome->error->code(), c.code);
        // Every limit failure carries a message as well as its domain and code.
        EXPECT_TRUE(outcome->error->message());
        EXPECT_EQ(flexAd->pendingDownloadCount(), 0u);
        EXPECT_TRUE(flexAd->containerView()->subviews().empty());
    }
    // Just inside the limits builds.
    outcome = std::make_shared<Outcome>();
    // The loop starts at 1, so it adds maximumDepth − 1 page levels: the deepest markup allowed.
    std::string fourDeep = R"({"t": "P"})";
    for (int i = 1; i < AdwickFlexAd::maximumDepth; ++i)
        fourDeep = R"({"t": "p", "p": [{"v": [)" + fourDeep + "]}]}";
    download(R"({"v": [)" + fourDeep + "]}");
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->loaded);
}

namespace {

// Checks that all four parts of the frame are finite.
bool finite(const Rect& r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

// Every view below `view` has a finite frame, and labels a usable font size.
void expectFiniteViews(View& view, const std::string& number)
{
    // Recurses through every subview, tagging each failure with the number under test so the
    // failing input is visible.
    EXPECT_TRUE(finite(view.frame())) << number;
    EXPECT_TRUE(std::isfinite(view.alpha())) << number;
    if (auto* label = dynamic_cast<AdwickLabelView*>(&view)) {
        // Label font sizes must be finite and at most 1000 points.
        EXPECT_TRUE(std::isfinite(label->font()->pointSize()) && label->font()->pointSize() <= 1000) << number;
        EXPECT_TRUE(std::isfinite(label->minimumFontSize())) << number;
    }
    for (const auto& subview : view.subviews())
        expectFiniteViews(*subview, number);
}

}  // namespace

// Numbers from the ad server that no drawing can use: each one stands in for
// every number of every element kind and animation at once. The ad builds or
// fails, its views stay finite, and its frames draw.
TEST_F(AdwickFlexAdTest, HugeOrInfiniteNumbersInEveryFieldLeaveFiniteViewsThatDraw)
{
    // The values include ones that overflow a double to infinity, values near the double limits,
    // an integer beyond 64 bits, the smallest 64-bit integer, strings spelling non-finite numbers,
    // and both zeros.
    const char* numbers[] = {"1e400", "-1e400", "1e308", "-1e308", "99999999999999999999999", "-9223372036854775808",
                             "\"1e999\"", "\"nan\"", "\"inf\"", "\"-infinity\"", "0", "-0"};
    // Every key in this list, numeric or not, gets the same value in every element.
    const char* keys[] = {"fs", "mfs", "nol", "bw", "br", "bcmp", "ia", "ip", "pr", "ta", "afstfw", "ucat"};
    for (const char* n : numbers) {
        std::string number = n;
        // `four` is used wherever a four-number array is read: frames, colours, "fc" and the root
        // "bc".
        std::string four = "[" + number + "," + number + "," + number + "," + number + "]";
        std::string common;
        for (const char* key : keys)
            common += ", \"" + std::string(key) + "\": " + number;
        common += ", \"f\": " + four + ", \"bgc\": " + four + ", \"fc\": " + four;
        // The same timing keys go on both animation members and on the group.
        std::string timing = R"("d": )" + number + R"(, "bt": )" + number + R"(, "rc": )" + number + R"(, "s": )" + number + R"(, "to": )" + number;
        std::string animations = R"("a": [{"kp": "opacity", "vt": "F", "fv": )" + number + R"(, "tv": )" + number + ", " + timing +
            R"(}, {"kp": "position", "vt": "P", "vs": [[)" + number + "," + number + "], [" + number + "," + number +
            R"(]], "kt": [0, 1], )" + timing + R"(}], "ag": {)" + timing + "}";
        std::string json = R"({"$": {"logo": {"u": "http://static.adwick.test/static/iphone/flex/logo.png"}}, "bc": )" + four +
            R"(, "v": [{"t": "bg")" + common + R"(}, {"t": "l", "x": "Hello")" + common + ", " + animations +
            R"(}, {"t": "i", "$": "logo", "b": true)" + common + R"(}, {"t": "p", "p": [{"v": [{"t": "P")" + common +
            R"(}]}, {"v": []}])" + common + R"(}, {"t": "P")" + common + "}]}";
        outcome = std::make_shared<Outcome>();
        auto flexAd = build(json, {{"logo", asset("logo.png")}});
        // Either outcome is allowed, but exactly one callback must arrive.
        ASSERT_EQ(outcome->calls, 1) << number;
        auto container = flexAd->containerView();
        expectFiniteViews(*container, number);
        container->layoutIfNeeded();
        // Snapshots are taken at scale 2 at three moments, so the 320-point-wide container must
        // give 640-pixel-wide frames.
        for (double t : {0.0, 0.5, 3.0}) {
            auto frame = Compositor::snapshot(*container, 2, t);
            ASSERT_TRUE(frame) << number;
            EXPECT_EQ(frame->pixelWidth(), 640) << number;
        }
    }
}

TEST_F(AdwickFlexAdTest, AssetsInHandBeyondTheByteLimitOrNotImages)
{
    // An asset already in hand that is one byte over the limit still fails the ad with
    // AssetsTooLarge.
    std::string big(AdwickFlexAd::maximumAssetBytes + 1, 'x');
    build(R"({"$": {"big": {"u": "http://static.adwick.test/big.png"}}, "v": [{"t": "P"}]})", {{"big", big}});
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), AdwickFlexAd::AssetsTooLarge);

    // Bytes that are no image leave their image views out; the ad still loads.
    outcome = std::make_shared<Outcome>();
    // The junk bytes cannot be decoded as an image, so the image view is left out while the plain
    // view keeps the ad loading.
    auto flexAd = build(R"({"$": {"junk": {"u": "http://static.adwick.test/junk.png"}},
        "v": [{"t": "i", "$": "junk"}, {"t": "P"}]})", {{"junk", std::string(100000, '\x89')}});
    EXPECT_TRUE(outcome->loaded);
    EXPECT_EQ(flexAd->containerView()->subviews().size(), 1u);
}

TEST_F(AdwickFlexAdTest, AnAddressThatIsNotWebIsNotFetchedAndFailsTheAd)
{
    // The non-web address fails the whole ad with a URL-download error, even though "b" is a web
    // address. Only one callback arrives, and nothing is left pending.
    auto flexAd = download(R"({"$": {"a": {"u": "file:///etc/passwd"}, "b": {"u": "http://static.adwick.test/b.png"}},
        "v": [{"t": "P"}]})");
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), "kAdwickURLDownloadErrorDomain");
    EXPECT_EQ(outcome->error->code(), AdwickURLDownload::ConnectionCreationFailed);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(flexAd->pendingDownloadCount(), 0u);
}

class AdwickFlexAdDownloadTest : public AdwickFlexAdTest {
protected:
    // Runs the main run loop until either callback arrives, giving up after 15 seconds.
    bool waitForOutcome() { return RunLoop::main().runUntil([&] { return outcome->calls > 0; }, 15.0); }
    // Provides the server these tests fetch from; tests set faults on its paths.
    testing_support::SandboxScope sandbox;
};

TEST_F(AdwickFlexAdDownloadTest, LoadsOnlyAfterEveryAssetHasArrived)
{
    auto flexAd = download(R"({"$": {
            "logo": {"u": "http://static.adwick.test/static/iphone/flex/logo.png"},
            "star": {"u": "http://static.adwick.test/static/iphone/flex/star.png"}},
        "v": [{"t": "i", "$": "star"}, {"t": "i", "$": "logo", "b": 1}]})");
    // Both fetches are still in flight, so no callback has arrived yet. The load comes later from
    // the run loop, with duringCreate false.
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_EQ(flexAd->pendingDownloadCount(), 2u);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcome->loaded, flexAd.get());
    EXPECT_FALSE(outcome->duringCreate);
    ASSERT_EQ(flexAd->containerView()->subviews().size(), 2u);
    // The second image element was marked "b": 1, so it is bevelled.
    EXPECT_TRUE(element<AdwickImageView>(*flexAd, 1)->beveled());
    EXPECT_EQ(flexAd->pendingDownloadCount(), 0u);
}

TEST_F(AdwickFlexAdDownloadTest, TheFirstFailedAssetFailsTheAdWithItsErrorAndCancelsTheRest)
{
    // Delaying star.png by five seconds makes missing.png's HTTP failure arrive first.
    sandbox.server().faults().set("/static/iphone/flex/star.png", sandbox::FaultSwitches::Fault::fromQuery("delay=5"));
    auto flexAd = download(R"({"$": {
            "star": {"u": "http://static.adwick.test/static/iphone/flex/star.png"},
            "gone": {"u": "http://static.adwick.test/static/iphone/flex/missing.png"}},
        "v": [{"t": "P"}]})");
    ASSERT_TRUE(waitForOutcome());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), "kAdwickURLDownloadErrorDomain");
    // The ad fails with the first failing download's own error, and no fetches remain pending.
    EXPECT_EQ(outcome->error->code(), AdwickURLDownload::HTTPStatusFailure);
    EXPECT_EQ(flexAd->pendingDownloadCount(), 0u);
    EXPECT_TRUE(flexAd->containerView()->subviews().empty());
    // Running the loop a little longer checks that no second callback follows the failure.
    RunLoop::main().runFor(0.3);
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(AdwickFlexAdDownloadTest, ReleasedWhileLoadingTellsNobody)
{
    // This markup has an asset to fetch and no elements. Releasing the ad before the fetch ends
    // means the delegate is never called.
    auto flexAd = download(R"({"$": {"logo": {"u": "http://static.adwick.test/static/iphone/flex/logo.png"}}})");
    flexAd.reset();
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(outcome->calls, 0);
}

}  // namespace

namespace {

// Adds up width × height × 4 bytes for each layer's contents in the tree, as an estimate of bitmap
// memory.
size_t picturesBytes(const View& view)
{
    size_t bytes = 0;
    if (const auto& picture = view.layer().contents())
        bytes += size_t(picture->pixelWidth()) * size_t(picture->pixelHeight()) * 4;
    for (const auto& subview : view.subviews())
        bytes += picturesBytes(*subview);
    return bytes;
}

}  // namespace

// Sixty gradients of 4096 points a side (a few kilobytes of markup) once
// took gigabytes: each view now keeps only what reaches the screen, and the
// whole ad stays within its drawing budget, frame after frame.
TEST_F(AdwickFlexAdTest, HugeDrawnViewsStayWithinTheAdsDrawingBudget)
{
    std::string elements;
    for (int i = 0; i < 60; ++i) {
        // The x offset cycles through 0, −400, … −3600 every ten elements, and y is 2000 lower.
        // For example, i = 13 gives a frame at (−1200, −3200) sized 4096 by 4096.
        int offset = -(i % 10) * 400;
        elements += std::string(i ? "," : "") + R"({"t": "bg", "ia": 0.5, "f": [)" + std::to_string(offset) + ", " +
            std::to_string(offset - 2000) + R"(, 4096, 4096], "bc": [0.2, 0.4, 0.8, 1]})";
    }
    auto flexAd = build(R"({"v": [)" + elements + "]}");
    ASSERT_EQ(outcome->loaded, flexAd.get());
    auto container = flexAd->containerView();
    ASSERT_EQ(container->subviews().size(), 60u);
    auto window = Window::create(Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    // The container sits in the bottom 48 points of the screen, so pixel row 880 at scale 2 (point
    // 440) falls inside it.
    container->setFrame({0, 432, 320, 48});
    window->addSubview(container);

    // A full-screen picture at scale 2, four bytes per pixel: the most any single view may hold.
    const size_t screenPicture = 640 * 960 * 4;
    for (int frame = 0; frame < 3; ++frame) {
        auto shot = Compositor(2).renderScreen();
        ASSERT_TRUE(shot);
        size_t bytes = picturesBytes(*container);
        // Over three rendered frames, the total stays within the container's budget and above
        // zero, and no single view holds more than one screen's worth.
        EXPECT_LE(bytes, AdwickFlexAdContainerView::maximumDrawingBytes) << "frame " << frame;
        EXPECT_GT(bytes, 0u);
        for (const auto& view : container->subviews()) {
            if (const auto& picture = view->layer().contents()) {
                EXPECT_LE(size_t(picture->pixelWidth()) * size_t(picture->pixelHeight()) * 4, screenPicture);
            }
        }
        EXPECT_NE(shot->pixelAt(20, 2 * 440), Color::black()) << "the gradients show";
    }
    // The budget's peak over all frames must also stay within the limit, not just the values
    // sampled here.
    auto budget = container->drawingBudget();
    ASSERT_TRUE(budget);
    EXPECT_LE(budget->peak(), AdwickFlexAdContainerView::maximumDrawingBytes);
    window->setHidden(true);
}
