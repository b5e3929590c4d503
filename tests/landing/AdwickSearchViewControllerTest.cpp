/*
 * Tests the search page, first through its two static helpers. suggestionRequestAddress builds the
 * suggestion request, and suggestionsFromAnswer reads its answer. The rest presents the page from
 * a bottom banner for a search ad built from a canned response. A sandbox server answers
 * suggestion and click requests, and the tests set its faults and read its request log. Typing
 * goes through the shared keyboard, and answered() waits for activeSuggestionDownloadCount to
 * reach zero before the list, the table and the web view's place among the page's subviews are
 * read. A tapped suggestion or Return starts a search that freezes the bar and reports the click
 * to the ad's delegate, here a ClickRecorder.
 */
#include "ads/landing/AdwickSearchViewController.h"

#include "AdsTestEnvironment.h"
#include "ReferenceImages.h"
#include "SandboxScope.h"

#include "ads/core/AdwickAd.h"
#include "ads/core/AdwickAdDelegate.h"
#include "ads/landing/AdwickSearchBar.h"
#include "json/JSONDeserializer.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/BarButtonItemView.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/ui/controls/SearchBar.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TableViewCell.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// These match the paths of the ad's suggestion and click addresses, and are used to set faults and
// to filter the sandbox log.
constexpr const char* suggestPath = "/suggest";
constexpr const char* clickPath = "/click/08-url-search";

// Each field is appended as "&name=value" with name and value escaped separately. Letters, digits
// and "-_.~" pass through, space becomes %20, and each UTF-8 byte is escaped on its own.
TEST(AdwickSearchSuggestionRequestTest, EachFieldIsEscapedOnItsOwn)
{
    const std::string base = "http://clicks.adwick.test/suggest?ad=08";
    struct Case {
        const char* text;
        const char* query;
    } cases[] = {
        {"fish", "&query=fish"},
        {"fish and chips", "&query=fish%20and%20chips"},
        // None of these may end the query or start a parameter of its own.
        {"fish & chips", "&query=fish%20%26%20chips"},
        {"1+1=2", "&query=1%2B1%3D2"},
        {"what? #1/2", "&query=what%3F%20%231%2F2"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "&query=caf%C3%A9%20%E2%82%AC"},
        {"a-b_c.d~e", "&query=a-b_c.d~e"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdwickSearchViewController::suggestionRequestAddress(base, c.text, Value::dictionary({})), base + c.query) << c.text;

    // Demographics follow the query. Brackets in keys and "&" or "=" in values are escaped, so
    // "75007&x=1" cannot add an x parameter.
    auto demographics = Value::dictionary({{"d[coord]", Value("48.858093,2.294694")}, {"d[pc]", Value("75007&x=1")}});
    EXPECT_EQ(AdwickSearchViewController::suggestionRequestAddress(base, "ca", demographics),
        base + "&query=ca&d%5Bcoord%5D=48.858093%2C2.294694&d%5Bpc%5D=75007%26x%3D1");
}

TEST(AdwickSearchSuggestionAnswerTest, OnlyStringElementsOfADataArrayCount)
{
    using List = std::vector<std::string>;
    // Suggestions come only from an object whose "data" member is an array. Non-string elements
    // are skipped and duplicates are kept. Every other shape, including empty, truncated or
    // non-JSON input, gives an empty list.
    struct Case {
        const char* answer;
        List suggestions;
    } cases[] = {
        {R"({"data":["camera","candle"]})", {"camera", "candle"}},
        {R"({"data":["a","a"]})", {"a", "a"}},
        {R"({"data":[1,"b",null,{"x":"y"},["c"],true,"d"]})", {"b", "d"}},
        {R"({"data":[]})", {}},
        {R"({"data":"camera"})", {}},
        {R"({"data":{"0":"camera"}})", {}},
        {R"({"other":["camera"]})", {}},
        {R"(["camera"])", {}},
        {R"("camera")", {}},
        {"null", {}},
        {"", {}},
        {R"({"data":["cam)", {}},
        {"\x89PNG\r\n\x1a\n\xff\xfe", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdwickSearchViewController::suggestionsFromAnswer(c.answer), c.suggestions) << c.answer;
}

// Stands in for the banner controller: hears how the search's click ends.
struct ClickRecorder : AdwickAdDelegate {
    // Outcomes are kept in arrival order, so a test can check that exactly one click result came.
    std::vector<std::string> outcomes;
    Size adSize() override { return {320, 48}; }
    void adDidLoad(AdwickAd&) override {}
    void adDidFailToLoad(AdwickAd&) override {}
    void clickDidSucceed(AdwickAd&, const std::optional<Value>&) override { outcomes.push_back("succeeded"); }
    void clickDidFail(AdwickAd&) override { outcomes.push_back("failed"); }
};

std::shared_ptr<Image> sandboxImage(const std::string& path)
{
    // On failure the expectation fails the test and nullptr is returned instead of an image.
    auto image = Image::fromFile(std::string(TW_SOURCE_DIR) + "/sandbox/data/static/iphone/" + path);
    EXPECT_FALSE(image.isError()) << path;
    return image.isError() ? nullptr : image.value();
}

// The search page over a banner at the bottom of the screen, on a manual
// clock for its transitions, with suggestions from the sandbox.
class AdwickSearchViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::AdsTestEnvironment::shared();
        Application::shared().resetForTesting();
        appWindow = Window::create(Screen::mainScreen().bounds());
        root = View::create(Screen::mainScreen().applicationFrame());
        root->setBackgroundColor(Color::fromWhite(0.85f));
        appWindow->addSubview(root);
        banner = View::create({0, 412, 320, 48});
        banner->setBackgroundColor(Color(0.2f, 0.4f, 0.8f, 1));
        root->addSubview(banner);
        appWindow->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // A page still presenting is closed and given 2 s. Then up to 20 s of run loop wait for
        // its suggestion downloads before it is released.
        if (page && page->isPresenting()) {
            page->relinquishScreen();
            RunLoop::main().runFor(2);
        }
        if (page) {
            RunLoop::main().runUntil([&] { return page->activeSuggestionDownloadCount() == 0; }, 20);
            page.reset();
        }
        Keyboard::shared().resetForTesting();
        Application::shared().resetForTesting();
        RunLoop::main().runUntil([] { return false; }, 0.2);
    }

    std::shared_ptr<AdwickAd> searchAd(bool withHelpPage)
    {
        auto response = Value::dictionary({{"text", Value("Search the Demo Web")}, {"6", Value("url")}, {"20", Value(1)},
            {"banner", Value("http://static.adwick.test/static/iphone/ads/search.png")},
            {"suggestion_url", Value("http://clicks.adwick.test/suggest?ad=08-url-search")},
            {"22", withHelpPage ? Value("http://www.demo.test/search-help.html") : Value()},
            {"jsonp_url", Value("http://clicks.adwick.test/click/08-url-search")}});
        auto ad = AdwickAd::createLoaded(response, sandboxImage("ads/search.png"), sandboxImage("img/url.png"));
        ad->setAdDelegate(recorder);
        return ad;
    }
    // Opens the page and lets it appear with the keyboard up.
    void open(bool withHelpPage = true)
    {
        // The page takes its tile, tint, placeholder and help address from the ad before it is
        // presented. The 1.2 s cover the move for 412 points, about 0.69 s, plus a fade of about
        // 0.41 s. The keyboard's animation time plus a margin follows.
        ad = searchAd(withHelpPage);
        page = AdwickSearchViewController::create();
        page->setSearchBarHeight(48);
        page->setTileImage(ad->userImage());
        page->setTintColor(ad->backgroundColor());
        page->setPlaceholderText(ad->text());
        page->setWebpageURL(ad->searchHelpURL());
        page->presentFromView(banner, ad);
        RunLoop::main().runFor(1.2);
        RunLoop::main().runFor(Keyboard::AnimationDuration + 0.05);
    }
    SearchBar& bar() { return *page->searchBar()->searchBar(); }
    void type(std::string_view text) { ASSERT_TRUE(Keyboard::shared().typeText(text)); }
    bool answered() { return RunLoop::main().runUntil([&] { return page->activeSuggestionDownloadCount() == 0; }, 20); }
    std::vector<std::string> list() { return page->suggestionList().value_or(std::vector<std::string>()); }
    size_t requestsFor(const std::string& query)
    {
        // The field must end at the query's end or before "&", so counting "c" does not also count
        // the "ca" requests.
        return sandbox.server().requestLog().entriesMatching([&](const auto& entry) {
            std::string field = "&query=" + query;
            auto at = entry.query.find(field);
            return entry.path == suggestPath && at != std::string::npos
                && (at + field.size() == entry.query.size() || entry.query[at + field.size()] == '&');
        }).size();
    }
    // The fault is written in query syntax, such as "delay=0.5&status=500", and replaces any
    // earlier fault for that path.
    void setFault(const std::string& path, const std::string& query) { sandbox.server().faults().set(path, sandbox::FaultSwitches::Fault::fromQuery(query)); }
    void tapScreen(Point point)
    {
        // Begin and end 0.05 s apart make a tap, and running until idle lets its handlers finish
        // before the test looks.
        Application::shared().handleTouch(TouchPhase::Began, point);
        RunLoop::main().runFor(0.05);
        Application::shared().handleTouch(TouchPhase::Ended, point);
        RunLoop::main().runUntilIdle();
    }
    Point onScreenCenter(View& view) { return view.transformToScreen().apply(view.bounds().center()); }

    testing_support::ManualClockScope clockScope;
    testing_support::SandboxScope sandbox;
    std::shared_ptr<Window> appWindow;
    std::shared_ptr<View> root;
    std::shared_ptr<View> banner;
    std::shared_ptr<ClickRecorder> recorder = std::make_shared<ClickRecorder>();
    std::shared_ptr<AdwickAd> ad;
    std::shared_ptr<AdwickSearchViewController> page;
};

}  // namespace

TEST_F(AdwickSearchViewControllerTest, OpensAsASearchBarWithTheKeyboardAndTheHelpPage)
{
    open();
    EXPECT_EQ(page->transitionAnimation(), AdwickModalViewController::TransitionAdMoveToTop);
    EXPECT_EQ(AdwickModalViewController::onScreen(), page);
    EXPECT_TRUE(bar().isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(bar().placeholder(), "Search the Demo Web");
    EXPECT_TRUE(bar().showsCancelButton());
    EXPECT_EQ(bar().autocorrectionType(), TextAutocorrectionType::No);
    EXPECT_EQ(bar().autocapitalizationType(), TextAutocapitalizationType::None);
    ASSERT_TRUE(page->searchBar()->tileImageView());
    // The inner bar starts where the tile ends: 6 + 36 + 1.
    EXPECT_EQ(bar().frame(), Rect(43, 0, 277, 48));
    EXPECT_TRUE(page->suggestionTable()->isHidden());
    // Above the keyboard once it is up.
    Rect view = page->view()->bounds();
    // The table sits under the 48-point bar and ends at the keyboard's top, and stays hidden until
    // there are suggestions.
    EXPECT_EQ(page->suggestionTable()->frame(), Rect(0, 48, view.width(), view.height() - 48 - Keyboard::frameOnScreen().height()));
    ASSERT_TRUE(page->webView());
    // As the last subview, the help page is on top while the field is empty.
    EXPECT_EQ(page->view()->subviews().back(), page->webView());
}

TEST_F(AdwickSearchViewControllerTest, SuggestionsFollowTheTextAndTheHelpPageTheEmptyField)
{
    open();
    type("ca");
    ASSERT_TRUE(answered());
    EXPECT_FALSE(page->suggestionTable()->isHidden());
    auto shown = list();
    ASSERT_FALSE(shown.empty());
    for (const auto& suggestion : shown)
        EXPECT_NE(suggestion.find("ca"), std::string::npos) << suggestion;
    // Once suggestions show, the help page moves to the bottom of the subviews, behind the table.
    EXPECT_EQ(page->view()->subviews().front(), page->webView());
    EXPECT_EQ(page->suggestionTable()->numberOfRowsInSection(0), int(shown.size()));
    EXPECT_EQ(requestsFor("ca"), 1u);

    // Clearing the field needs no request: the list goes and the help page comes back.
    Keyboard::shared().pressDelete();
    Keyboard::shared().pressDelete();
    // The empty field is handled at once, with no request: the table hides and the list is
    // cleared.
    EXPECT_TRUE(page->suggestionTable()->isHidden());
    EXPECT_FALSE(page->suggestionList());
    EXPECT_EQ(page->view()->subviews().back(), page->webView());
    // The answer for "c", on its way, is outdated on arrival.
    ASSERT_TRUE(answered());
    EXPECT_FALSE(page->suggestionList());
    EXPECT_TRUE(page->suggestionTable()->isHidden());
}

TEST_F(AdwickSearchViewControllerTest, AnAnswerForAnOutdatedTextIsDropped)
{
    open(false);
    // A one-second delay holds the "c" answer. With faults cleared, "ca" is answered first, and a
    // count of 1 means only "c" is still pending.
    setFault(suggestPath, "delay=1");
    type("c");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return requestsFor("c") == 1; }, 20));
    sandbox.server().faults().clearAll();
    type("a");
    // "ca" is answered first; the slower answer for "c" must not replace it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return page->activeSuggestionDownloadCount() == 1; }, 20));
    auto forCa = list();
    ASSERT_FALSE(forCa.empty());
    ASSERT_TRUE(answered());
    EXPECT_EQ(list(), forCa);

    // The same seen from the answer's side.
    page->suggestionsDidArrive("c", R"({"data":["cello"]})");
    EXPECT_EQ(list(), forCa);
    page->suggestionsDidArrive("ca", R"({"data":["cat"]})");
    EXPECT_EQ(list(), std::vector<std::string>({"cat"}));
}

TEST_F(AdwickSearchViewControllerTest, FaultsOfTheSuggestionServiceLeaveThePageUsable)
{
    open(false);
    type("ca");
    ASSERT_TRUE(answered());
    const auto forCa = list();
    ASSERT_FALSE(forCa.empty());
    struct Case {
        const char* fault;
        const char* typed;
        bool keepsList;  // a failed request leaves the list; an unreadable answer empties it
    } cases[] = {
        {"status=500", "m", true},
        {"truncate=1", "e", true},
        {"huge=1", "r", true},
        {"garbage=1", "a", false},
    };
    std::string text = "ca";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        setFault(suggestPath, c.fault);
        // Turning interaction off before each letter shows that a failed request turns it back on.
        // The check is made only for the cases where the list is kept.
        page->searchBar()->setUserInteractionEnabled(false);
        type(c.typed);
        text += c.typed;
        ASSERT_TRUE(answered());
        EXPECT_EQ(list(), c.keepsList ? forCa : std::vector<std::string>());
        // The table keeps its visibility.
        EXPECT_FALSE(page->suggestionTable()->isHidden());
        if (c.keepsList) {
            EXPECT_TRUE(page->searchBar()->isUserInteractionEnabled());
        }
        sandbox.server().faults().clearAll();
        // Back to a text with an answer.
        for (size_t i = 0; i < std::string_view(c.typed).size(); ++i)
            Keyboard::shared().pressDelete();
        text = "ca";
        ASSERT_TRUE(answered());
        EXPECT_EQ(list(), forCa);
    }
    // An answer without suggestions empties the list but leaves the table up.
    type("qqq");
    ASSERT_TRUE(answered());
    EXPECT_TRUE(list().empty());
    EXPECT_FALSE(page->suggestionTable()->isHidden());
}

TEST_F(AdwickSearchViewControllerTest, QuickTypingLeavesNoDownloadAndNoStaleList)
{
    open(false);
    setFault(suggestPath, "delay=0.2");
    // A hundred changes within a second of the page's time.
    for (int i = 0; i < 50; ++i) {
        type("c");
        RunLoop::main().runFor(0.005);
        Keyboard::shared().pressDelete();
        RunLoop::main().runFor(0.005);
    }
    type("ca");
    ASSERT_TRUE(answered());
    EXPECT_EQ(bar().text(), "ca");
    auto shown = list();
    ASSERT_FALSE(shown.empty());
    for (const auto& suggestion : shown)
        EXPECT_NE(suggestion.find("ca"), std::string::npos) << suggestion;
    EXPECT_EQ(requestsFor("c"), 50u);
}

TEST_F(AdwickSearchViewControllerTest, EqualSuggestionsShareOneCellIdentifier)
{
    open(false);
    type("x");
    ASSERT_TRUE(answered());
    // Injecting an answer directly gives a known list with a duplicate.
    page->suggestionsDidArrive("x", R"({"data":["echo","echo","eagle"]})");
    auto& table = *page->suggestionTable();
    table.layoutIfNeeded();
    auto first = table.cellForRowAtIndexPath({0, 0});
    auto second = table.cellForRowAtIndexPath({0, 1});
    auto third = table.cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(first && second && third);
    // A cell's reuse identifier is its suggestion text, so equal suggestions share one.
    EXPECT_EQ(first->reuseIdentifier(), "echo");
    EXPECT_EQ(second->reuseIdentifier(), "echo");
    EXPECT_EQ(third->reuseIdentifier(), "eagle");
    EXPECT_EQ(first->text(), "echo");
    ASSERT_TRUE(first->font());
    EXPECT_FLOAT_EQ(first->font()->pointSize(), 15);
}

TEST_F(AdwickSearchViewControllerTest, TappingASuggestionSearchesForIt)
{
    open();
    type("ca");
    ASSERT_TRUE(answered());
    auto cell = page->suggestionTable()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    const std::string picked = cell->text();
    tapScreen(onScreenCenter(*cell));

    // Starting a search freezes the bar, hides its cancel button and removes the table and the web
    // view. A 25-point spinner is centred where the table was.
    EXPECT_TRUE(page->isSearching());
    EXPECT_EQ(bar().text(), picked);
    EXPECT_FALSE(page->searchBar()->isUserInteractionEnabled());
    EXPECT_FALSE(bar().showsCancelButton());
    EXPECT_FALSE(page->suggestionTable()->superview());
    EXPECT_FALSE(page->webView()->superview());
    ASSERT_TRUE(page->spinner());
    EXPECT_TRUE(page->spinner()->isAnimating());
    EXPECT_EQ(page->spinner()->frame().size, Size(25, 25));
    EXPECT_EQ(page->spinner()->frame().center(), page->suggestionTable()->frame().center());

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder->outcomes.empty(); }, 20));
    EXPECT_EQ(recorder->outcomes, std::vector<std::string>({"succeeded"}));
    auto clicks = sandbox.requestsTo(clickPath);
    ASSERT_EQ(clicks.size(), 1u);
    // The click is reported with a JSON body whose "query" field is the picked suggestion.
    auto report = JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(clicks[0].body));
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->find("query"));
    EXPECT_EQ(report->find("query")->string(), picked);
}

TEST_F(AdwickSearchViewControllerTest, AFailedSuggestionDuringASearchKeepsTheBarFrozen)
{
    open(false);
    // The suggestion fails after 0.5 s while the click takes 2 s, so the failure arrives
    // mid-search.
    setFault(suggestPath, "delay=0.5&status=500");
    setFault(clickPath, "delay=2");
    type("ca");
    Keyboard::shared().pressReturn();
    EXPECT_TRUE(page->isSearching());
    ASSERT_TRUE(answered());
    // Unlike a failure while typing, this failure leaves the bar frozen, and no click outcome has
    // come yet.
    EXPECT_FALSE(page->searchBar()->isUserInteractionEnabled());
    EXPECT_TRUE(recorder->outcomes.empty());
    // An empty search does nothing.
    page->performSearch(std::string());
    page->performSearch(std::nullopt);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder->outcomes.empty(); }, 20));
    // Neither the empty nor the missing text sent a second click, so the log holds only the one
    // from Return.
    EXPECT_EQ(sandbox.requestsTo(clickPath).size(), 1u);
}

TEST_F(AdwickSearchViewControllerTest, CancelGivesTheScreenBack)
{
    open();
    ASSERT_TRUE(bar().cancelButton());
    tapScreen(onScreenCenter(*bar().cancelButton()));
    // Cancel resigns the bar at once, and within 2 s the page has closed, the keyboard is down and
    // the app window is key again.
    EXPECT_FALSE(bar().isFirstResponder());
    RunLoop::main().runFor(2);
    EXPECT_FALSE(page->isPresenting());
    EXPECT_FALSE(AdwickModalViewController::onScreen());
    EXPECT_FALSE(banner->isHidden());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_TRUE(Application::shared().keyWindow() == appWindow);
    EXPECT_TRUE(sandbox.requestsTo(clickPath).empty());
}

TEST_F(AdwickSearchViewControllerTest, PageWithSuggestionsMatchesReference)
{
    open(false);
    type("ca");
    ASSERT_TRUE(answered());
    RunLoop::main().runFor(0.5);
    // The page is rendered after half a second of settling and compared with the stored reference
    // image.
    auto screen = Compositor(2).renderScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(testing_support::matchesReference(*screen, "tests/landing/reference", "search-page-suggestions-2x", 12));
}
