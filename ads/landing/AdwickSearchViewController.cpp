/*
 * Runs the search landing page. presentFromView keeps the banner and ad and starts the base
 * class's move-to-top presentation. loadViewWithBounds then builds the bar, a hidden suggestion
 * table and, when the address is a web address, a help web view in the same rect, and starts
 * watching the keyboard. Each text change starts a download tagged with that text, and an answer
 * is shown only if the field still holds that text. A search sets searching_, which stops all
 * further suggestion work, reports the query through the ad's click, removes the table and web
 * view, and shows a spinner.
 */
#include "ads/landing/AdwickSearchViewController.h"

#include "ads/core/AdwickAd.h"
#include "ads/core/AdwickURLDownload.h"
#include "ads/landing/AdwickSearchBar.h"
#include "json/JSONDeserializer.h"
#include "platform/core/ASCII.h"
#include "platform/core/URL.h"
#include "platform/core/UTF8.h"
#include "platform/gfx/Font.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/ui/controls/SearchBar.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TableViewCell.h"
#include "platform/web/WebView.h"

using namespace platform;

namespace {

// Only a parsed URL that is HTTP and has a non-empty host counts as a web address. Anything else
// yields nullopt, and no web view is made.
std::optional<URL> webAddress(const std::string& text)
{
    auto url = URL::parse(text);
    if (url && url->isHTTP() && !url->host().empty())
        return url;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<AdwickSearchViewController> AdwickSearchViewController::create() { return std::make_shared<AdwickSearchViewController>(); }

AdwickSearchViewController::AdwickSearchViewController() = default;

AdwickSearchViewController::~AdwickSearchViewController()
{
    // Stops downloads still in flight. Their callbacks hold only weak pointers and would do
    // nothing anyway.
    for (const auto& download : activeSuggestionDownloads_)
        download->cancel();
    stopObservingKeyboard();
    // Detaches from the web view before this object goes.
    if (webView_)
        webView_->setDelegate({});
}

std::shared_ptr<AdwickSearchViewController> AdwickSearchViewController::sharedSelf()
{
    // Needs the controller to be owned by a shared_ptr, as create makes it.
    return std::static_pointer_cast<AdwickSearchViewController>(shared_from_this());
}

void AdwickSearchViewController::presentFromView(const std::shared_ptr<View>& bannerView, const std::shared_ptr<AdwickAd>& ad)
{
    originalAdView_ = bannerView;
    originalAd_ = ad;
    // Always asks for the move to the top. The base may still open the page without a transition,
    // as chooseTransition decides.
    commandeerScreenFromAdView(bannerView, TransitionAdMoveToTop);
}

void AdwickSearchViewController::setPlaceholderText(std::optional<std::string> text)
{
    if (text && text->size() > maximumPlaceholderBytes)
        text->resize(UTF8::prefix(*text, maximumPlaceholderBytes).size());
    placeholderText_ = std::move(text);
}

void AdwickSearchViewController::loadViewWithBounds(const Rect& bounds)
{
    const float W = bounds.width(), H = bounds.height();
    auto self = sharedSelf();
    auto content = view();
    content->setBackgroundColor(Color::fromWhite(1.0f / 3.0f));

    // searchBarHeight_ defaults to 0, so it must be set before the view loads or the bar has no
    // height.
    searchBar_ = AdwickSearchBar::create(Rect(0, 0, W, searchBarHeight_), tileImage_, tintColor_);
    // The bar stores its delegate as a weak_ptr, so passing self here makes no ownership cycle.
    searchBar_->setDelegate(std::static_pointer_cast<SearchBarDelegate>(self));
    searchBar_->setPlaceholder(placeholderText_.value_or(""));
    searchBar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    content->addSubview(searchBar_);

    // The table and the web view share this rect below the bar. The web view is added later, so it
    // starts above the table.
    Rect below(0, searchBarHeight_, W, H - searchBarHeight_);
    suggestionTable_ = TableView::create(below);
    suggestionTable_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    suggestionTable_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    suggestionTable_->setScrollEnabled(true);
    suggestionTable_->setHidden(true);
    suggestionTable_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    content->addSubview(suggestionTable_);

    // The help page comes from the ad server: only a web address is shown.
    if (webpageURL_) {
        if (auto url = webAddress(*webpageURL_)) {
            webView_ = WebView::create(below);
            webView_->setDelegate(std::static_pointer_cast<WebViewDelegate>(self));
            webView_->setAutoresizingMask(Autoresizing::FlexibleWidth);
            webView_->loadRequest(URLRequest(url));
            content->addSubview(webView_);
        }
    }
    // The platform sends no appearance calls to a page in its own window,
    // so the keyboard is watched from the page's start to its end.
    startObservingKeyboard();
}

void AdwickSearchViewController::landingPageDidAppear()
{
    // A search already resigned the keyboard, so focus is given only before one.
    if (searchBar_ && !searching_)
        searchBar_->becomeFirstResponder();
}

// Paired with startObservingKeyboard in loadViewWithBounds. The observingKeyboard_ flag makes
// repeated starts and stops harmless.
void AdwickSearchViewController::landingPageDidDisappear() { stopObservingKeyboard(); }

void AdwickSearchViewController::didReceiveMemoryWarning()
{
    // Only the help page is given up. Every later use checks webView_ for null, so the search goes
    // on without it.
    if (webView_) {
        webView_->setDelegate({});
        webView_->removeFromSuperview();
        webView_.reset();
    }
    AdwickModalViewController::didReceiveMemoryWarning();
}

void AdwickSearchViewController::startObservingKeyboard()
{
    if (observingKeyboard_)
        return;
    observingKeyboard_ = true;
    std::weak_ptr<AdwickSearchViewController> weak = sharedSelf();
    auto& center = NotificationCenter::defaultCenter();
    // Observers are registered under this, the same token removeObserver takes. The weak capture
    // makes a late notification do nothing.
    center.addObserver(this, Keyboard::DidShowNotification, nullptr, [weak](const Notification& note) {
        if (auto self = weak.lock())
            self->keyboardDidShow(note);
    });
    center.addObserver(this, Keyboard::WillHideNotification, nullptr, [weak](const Notification& note) {
        if (auto self = weak.lock())
            self->keyboardWillHide(note);
    });
}

void AdwickSearchViewController::stopObservingKeyboard()
{
    if (!observingKeyboard_)
        return;
    observingKeyboard_ = false;
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AdwickSearchViewController::setTableFrameLeaving(float keyboardHeight)
{
    // The isViewLoaded check keeps a keyboard notification from loading the view through view().
    if (!suggestionTable_ || !searchBar_ || !isViewLoaded())
        return;
    Rect bounds = view()->bounds();
    float barHeight = searchBar_->bounds().height();
    // The table runs from the bar's bottom to the keyboard's top. For example, bounds 480 high, a
    // 44-point bar and a 216-point keyboard give a table 220 high.
    suggestionTable_->setFrame(Rect(0, barHeight, bounds.width(), bounds.height() - barHeight - keyboardHeight));
}

void AdwickSearchViewController::keyboardDidShow(const Notification& note)
{
    // A missing or unreadable keyboard rect counts as height 0, which gives the table the full
    // height below the bar.
    float keyboardHeight = 0;
    if (const Value* value = note.userInfo.find(Keyboard::BoundsUserInfoKey)) {
        if (auto rect = Keyboard::rectFromValue(*value))
            keyboardHeight = rect->height();
    }
    setTableFrameLeaving(keyboardHeight);
}

void AdwickSearchViewController::keyboardWillHide(const Notification&) { setTableFrameLeaving(0); }

// MARK: Suggestions

std::string AdwickSearchViewController::suggestionRequestAddress(std::string_view base, std::string_view text, const Value& demographics)
{
    // Each field escaped on its own, as the ad request's are: "&", "=", "+",
    // "#" and "?" in a search would otherwise end the query or add parameters.
    std::string address(base);
    address += "&query=";
    address += URL::percentEscape(text, URL::allowedInQueryComponent());
    // With no demographic entries, the address ends right after the escaped text, with no trailing
    // "&".
    if (!demographics.entries().empty()) {
        address += '&';
        address += AdwickAd::queryStringFromDictionary(demographics);
    }
    return address;
}

std::vector<std::string> AdwickSearchViewController::suggestionsFromAnswer(std::string_view body)
{
    std::vector<std::string> suggestions;
    // Returns nothing both for bytes that fail to parse and for JSON that is not an object.
    // Non-string elements are skipped, so {"data":["a",1,"b"]} gives "a" and "b".
    auto answer = JSONDeserializer::deserializer().deserializeAsDictionary(body);
    if (!answer || !answer->isDictionary())
        return suggestions;
    const Value* data = answer->find("data");
    if (!data || !data->isArray())
        return suggestions;
    for (const auto& element : data->elements()) {
        if (element.isString())
            suggestions.push_back(element.string());
    }
    return suggestions;
}

void AdwickSearchViewController::searchBarTextDidChange(SearchBar&, const std::string& text)
{
    // After a search, typing no longer fetches suggestions or moves views.
    if (searching_ || !isViewLoaded())
        return;
    if (webView_) {
        // The help page is in front only while the field is empty. Otherwise it goes behind the
        // table.
        if (text.empty())
            view()->bringSubviewToFront(webView_);
        else
            view()->sendSubviewToBack(webView_);
    }
    const auto* base = originalAd_ ? &originalAd_->suggestionUrl() : nullptr;
    // With no ad, no suggestion address, or empty text, the table is hidden and emptied, and
    // nothing is fetched.
    if (!base || !*base || text.empty()) {
        if (suggestionTable_) {
            suggestionTable_->setHidden(true);
            suggestionList_.reset();
            suggestionTable_->reloadData();
        }
        return;
    }

    auto download = AdwickURLDownload::create();
    std::weak_ptr<AdwickSearchViewController> weak = sharedSelf();
    download->setDelegate(weak);
    download->setSuccessSelector([weak](AdwickURLDownload& done) {
        if (auto self = weak.lock())
            self->suggestionDownloadDidSucceed(done);
    });
    download->setFailureSelector([weak](AdwickURLDownload& failed) {
        if (auto self = weak.lock())
            self->suggestionDownloadDidFail(failed);
    });
    // The text tags the download, so its answer can be matched against the field when it arrives.
    download->setIdentifier(text);
    download->setMaximumBodySize(maximumSuggestionAnswerSize);
    // Held before it starts: an address that cannot be loaded fails at once.
    activeSuggestionDownloads_.insert(download);
    download->loadContentsOfURLAtString(suggestionRequestAddress(**base, text, originalAd_->userDemographicInfo()));
}

std::shared_ptr<AdwickURLDownload> AdwickSearchViewController::takeDownload(AdwickURLDownload& download)
{
    // Callbacks pass only a reference, so the owning pointer is found by address. A download not
    // in the set yields null.
    for (auto it = activeSuggestionDownloads_.begin(); it != activeSuggestionDownloads_.end(); ++it) {
        if (it->get() == &download) {
            auto held = *it;
            activeSuggestionDownloads_.erase(it);
            return held;
        }
    }
    return nullptr;
}

void AdwickSearchViewController::suggestionDownloadDidSucceed(AdwickURLDownload& download)
{
    // held keeps the download alive while its data is read and until it is cancelled.
    auto held = takeDownload(download);
    if (download.identifier())
        suggestionsDidArrive(*download.identifier(), download.data());
    download.cancel();
}

void AdwickSearchViewController::suggestionsDidArrive(const std::string& text, std::string_view answer)
{
    // Only the answer for the text in the field is shown; a search in flight shows none.
    if (searching_ || !searchBar_ || !suggestionTable_ || text != searchBar_->text())
        return;
    // An empty answer clears the rows but leaves the table's visibility as it was.
    suggestionList_.reset();
    auto suggestions = suggestionsFromAnswer(answer);
    if (!suggestions.empty()) {
        suggestionTable_->setHidden(false);
        suggestionList_ = std::move(suggestions);
    }
    suggestionTable_->reloadData();
}

void AdwickSearchViewController::suggestionDownloadDidFail(AdwickURLDownload& download)
{
    auto held = takeDownload(download);
    // A search in flight keeps the bar frozen until the click's outcome.
    if (searchBar_ && !searching_)
        searchBar_->setUserInteractionEnabled(true);
    download.cancel();
}

// MARK: Search

void AdwickSearchViewController::searchBarSearchButtonClicked(SearchBar&)
{
    if (searchBar_)
        performSearch(searchBar_->text());
}

void AdwickSearchViewController::searchBarCancelButtonClicked(SearchBar&)
{
    if (searchBar_)
        searchBar_->resignFirstResponder();
    // relinquishScreen waits until the page has appeared if it is still opening, and does nothing
    // if the page is already closing.
    relinquishScreen();
}

void AdwickSearchViewController::performSearch(const std::optional<std::string>& query)
{
    // An absent or empty query, a second search, or a missing bar is ignored. searching_ is set
    // first, so suggestion answers and text changes stop at once.
    if (!query || query->empty() || searching_ || !searchBar_)
        return;
    searching_ = true;
    searchBar_->setUserInteractionEnabled(false);
    searchBar_->setShowsCancelButton(false);
    // The keyboard would stand over the page that opens with the result.
    searchBar_->resignFirstResponder();

    // The demographic entries are copied, with a "query" entry replaced by the search text, or one
    // appended if there is none. For example, {age: 30, query: "x"} searched as "shoes" becomes
    // {age: 30, query: "shoes"}.
    std::vector<std::pair<std::string, Value>> entries;
    bool replaced = false;
    if (originalAd_) {
        // Kept in a variable: a range over the entries of a temporary would
        // outlive the value that holds them.
        const Value demographics = originalAd_->userDemographicInfo();
        for (const auto& entry : demographics.entries()) {
            std::string key(entry.key.asString());
            if (key == "query") {
                entries.emplace_back(key, Value(*query));
                replaced = true;
            } else {
                entries.emplace_back(std::move(key), entry.value);
            }
        }
    }
    if (!replaced)
        entries.emplace_back("query", Value(*query));
    // Keeps this controller alive for the rest of the method, in case the click's outcome ends the
    // page during the call.
    auto self = sharedSelf();
    if (originalAd_)
        originalAd_->clickWithData(Value::dictionary(std::move(entries)));

    if (suggestionTable_)
        suggestionTable_->removeFromSuperview();
    if (webView_)
        webView_->removeFromSuperview();
    searchBar_->setText(*query);

    // The spinner is centred where the table was, or at the origin with no table. A centre of
    // (160, 262) gives Rect(147.5, 249.5, 25, 25).
    Point center = suggestionTable_ ? suggestionTable_->frame().center() : Point();
    spinner_ = ActivityIndicatorView::create(ActivityIndicatorView::Style::White);
    spinner_->setFrame(Rect(center.x - spinnerSide / 2, center.y - spinnerSide / 2, spinnerSide, spinnerSide));
    spinner_->startAnimating();
    if (isViewLoaded())
        view()->addSubview(spinner_);
}

// MARK: Table

int AdwickSearchViewController::numberOfRowsInSection(TableView&, int)
{
    // Before any answer, or after the list is cleared, the table has no rows.
    return suggestionList_ ? static_cast<int>(suggestionList_->size()) : 0;
}

std::shared_ptr<TableViewCell> AdwickSearchViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    std::string suggestion;
    // A row outside the list gets an empty suggestion rather than an out-of-range read.
    if (suggestionList_ && path.row >= 0 && static_cast<size_t>(path.row) < suggestionList_->size())
        suggestion = (*suggestionList_)[static_cast<size_t>(path.row)];
    // A cell is known by its suggestion: equal suggestions share an identifier.
    if (auto cell = table.dequeueReusableCellWithIdentifier(suggestion))
        return cell;
    // The suggestion is the new cell's reuse identifier, matching the dequeue above.
    auto cell = TableViewCell::create(Rect(), suggestion);
    cell->setText(suggestion);
    // One font for every row: looking it up is dearer than the cell.
    if (!suggestionFont_)
        suggestionFont_ = Font::withName("Helvetica", suggestionFontSize);
    cell->setFont(suggestionFont_);
    return cell;
}

void AdwickSearchViewController::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    // The visible cell's text is used first, and the list is the fallback when the table has no
    // cell for the row.
    if (auto cell = table.cellForRowAtIndexPath(path))
        performSearch(cell->text());
    else if (suggestionList_ && path.row >= 0 && static_cast<size_t>(path.row) < suggestionList_->size())
        performSearch((*suggestionList_)[static_cast<size_t>(path.row)]);
}

bool AdwickSearchViewController::shouldStartLoadWithRequest(WebView&, const URLRequest& request, WebViewNavigationType)
{
    const auto& url = request.url();
    // A request with no URL is refused, and so is any scheme other than HTTP or "about" (compared
    // ignoring case).
    return url && (url->isHTTP() || ASCII::equalIgnoringCase(url->scheme(), "about"));
}
