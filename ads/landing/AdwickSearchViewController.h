#pragma once

#include "ads/landing/AdwickModalViewController.h"
#include "platform/core/Value.h"
#include "platform/gfx/Color.h"
#include "platform/ui/controls/SearchBarDelegate.h"
#include "platform/ui/controls/TableViewDataSource.h"
#include "platform/ui/controls/TableViewDelegate.h"
#include "platform/web/WebViewDelegate.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class AdwickAd;
class AdwickSearchBar;
class AdwickURLDownload;

namespace platform {
class ActivityIndicatorView;
class Font;
class Image;
class TableView;
class WebView;
struct Notification;
}

// The page a search ad opens: the banner slides to the top and becomes a
// search bar; below it the ad's help page shows while the field is empty,
// and suggestions from the ad's suggestion address while the user types.
// A search (the search button or a suggestion) is reported as the ad's click
// with the query; the banner controller opens what the answer names, or
// closes this page when the click fails.
class AdwickSearchViewController : public AdwickModalViewController,
                                   public platform::SearchBarDelegate,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public platform::WebViewDelegate {
public:
    static std::shared_ptr<AdwickSearchViewController> create();
    AdwickSearchViewController();
    ~AdwickSearchViewController() override;

    // Suggestion answers are short; anything longer is a failed request.
    static constexpr size_t maximumSuggestionAnswerSize = 1024 * 1024;
    static constexpr float suggestionFontSize = 15;
    static constexpr float spinnerSide = 25;

    float searchBarHeight() const { return searchBarHeight_; }
    void setSearchBarHeight(float height) { searchBarHeight_ = height; }
    const std::optional<platform::Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<platform::Color> color) { tintColor_ = color; }
    const std::shared_ptr<const platform::Image>& tileImage() const { return tileImage_; }
    void setTileImage(std::shared_ptr<const platform::Image> image) { tileImage_ = std::move(image); }
    const std::optional<std::string>& placeholderText() const { return placeholderText_; }
    // Kept to its first maximumPlaceholderBytes (cut between characters): it
    // comes from the ad server, and a field shows one line of it.
    void setPlaceholderText(std::optional<std::string> text);
    static constexpr size_t maximumPlaceholderBytes = 4096;
    const std::optional<std::string>& webpageURL() const { return webpageURL_; }
    void setWebpageURL(std::optional<std::string> url) { webpageURL_ = std::move(url); }

    void presentFromView(const std::shared_ptr<platform::View>& bannerView, const std::shared_ptr<AdwickAd>& ad);

    // Modal page hooks.
    void loadViewWithBounds(const platform::Rect&) override;
    void landingPageDidAppear() override;
    void landingPageDidDisappear() override;
    void didReceiveMemoryWarning() override;

    void suggestionDownloadDidSucceed(AdwickURLDownload&);
    void suggestionDownloadDidFail(AdwickURLDownload&);
    // An answer's bytes for a text: shown when the text is still the one in
    // the field, dropped otherwise.
    void suggestionsDidArrive(const std::string& text, std::string_view answer);
    // Reports the query as the ad's click and waits for its outcome.
    void performSearch(const std::optional<std::string>& query);
    void keyboardDidShow(const platform::Notification&);
    void keyboardWillHide(const platform::Notification&);

    // SearchBarDelegate
    void searchBarTextDidChange(platform::SearchBar&, const std::string& searchText) override;
    void searchBarSearchButtonClicked(platform::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::SearchBar&) override;
    // TableViewDataSource
    int numberOfSectionsInTableView(platform::TableView&) override { return 1; }
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    // TableViewDelegate
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    // WebViewDelegate: the help page stays on the web.
    bool shouldStartLoadWithRequest(platform::WebView&, const platform::URLRequest&, platform::WebViewNavigationType) override;

    // The suggestion request: the base unchanged, then "&query=" and the
    // text, then "&key=value" for every demographic entry, each key, value
    // and the text escaped so that none can end its field or add another.
    static std::string suggestionRequestAddress(std::string_view base, std::string_view text, const platform::Value& demographics);
    // The string elements of the answer's "data" array; nothing for an
    // answer that is not a JSON object or has no such array.
    static std::vector<std::string> suggestionsFromAnswer(std::string_view body);

    const std::shared_ptr<AdwickSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<platform::TableView>& suggestionTable() const { return suggestionTable_; }
    const std::optional<std::vector<std::string>>& suggestionList() const { return suggestionList_; }
    size_t activeSuggestionDownloadCount() const { return activeSuggestionDownloads_.size(); }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<AdwickAd>& originalAd() const { return originalAd_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    // From the search until the page goes.
    bool isSearching() const { return searching_; }

private:
    std::shared_ptr<AdwickSearchViewController> sharedSelf();
    std::shared_ptr<AdwickURLDownload> takeDownload(AdwickURLDownload&);
    void startObservingKeyboard();
    void stopObservingKeyboard();
    void setTableFrameLeaving(float keyboardHeight);

    std::shared_ptr<AdwickSearchBar> searchBar_;
    float searchBarHeight_ = 0;
    std::optional<platform::Color> tintColor_;
    std::shared_ptr<const platform::Image> tileImage_;
    std::optional<std::string> placeholderText_;
    std::shared_ptr<platform::TableView> suggestionTable_;
    std::optional<std::vector<std::string>> suggestionList_;
    std::set<std::shared_ptr<AdwickURLDownload>> activeSuggestionDownloads_;
    std::shared_ptr<platform::WebView> webView_;
    std::optional<std::string> webpageURL_;
    std::shared_ptr<AdwickAd> originalAd_;
    std::shared_ptr<platform::View> originalAdView_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    std::shared_ptr<platform::Font> suggestionFont_;
    bool searching_ = false;
    bool observingKeyboard_ = false;
};
