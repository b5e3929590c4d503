/*
 * Drives a banner's ads. The first request goes straight into the displayed slot, while each fresh
 * request loads into a second slot and, once loaded, replaces the displayed ad with a flip
 * animation. Load results come back through the ad-delegate callbacks, which match the reporting
 * ad by address against the two slots and ignore any other ad. Taps go from the ad views to the
 * ad, and the ad's click answer returns to clickDidSucceed. That method picks a landing page from
 * the action and redirect address and calls the matching virtual presenter. Store links pass
 * through cleaners, which are held until they report an address.
 */
#include "ads/core/AdwickController.h"

#include "ads/core/AdwickAd.h"
#include "ads/core/AdwickDelegate.h"
#include "ads/core/AdwickInspector.h"
#include "ads/core/AdwickView.h"
#include "ads/flex/AdwickFlexAd.h"
#include "ads/landing/AdwickBrowserController.h"
#include "ads/landing/AdwickCanvasController.h"
#include "ads/landing/AdwickClickToCallAlert.h"
#include "ads/landing/AdwickClickToContactsAlert.h"
#include "ads/landing/AdwickSearchViewController.h"
#include "ads/landing/AdwickStoreURLCleaner.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "ads/views/AdwickOldSchoolSingleAdView.h"
#include "ads/views/AdwickSearchAdView.h"
#include "ads/views/AdwickSingleAdView.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"

using namespace platform;

namespace {

// A missing response, a missing key or a non-string value all give nullopt.
std::optional<std::string> stringIn(const std::optional<Value>& response, std::string_view key)
{
    if (!response)
        return std::nullopt;
    const Value* value = response->find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->string();
}

// page is the key dispatchClick compares against; reason only goes to the inspector record.
struct Landing {
    const char* page;
    const char* reason;
};

// Which landing page a click's answer leads to, and why.
Landing chooseLanding(const std::string& action, const std::optional<URL>& destination)
{
    // Order matters: store actions and store addresses win over everything, so action "url" with a
    // store destination still goes to the cleaner. For example, action "call" gives "call" even
    // with no destination, while an unknown action "foo" gives "outside" only when a destination
    // parsed, and "none" otherwise.
    if (action == "app" || action == "store")
        return {"store", "a store action goes through the store link cleaner"};
    if (destination && AdwickStoreURLCleaner::isStoreURL(*destination))
        return {"store", "a store address goes through the store link cleaner"};
    if (action == "url")
        return {"browser", "the action \"url\" opens the in-app browser"};
    if (action == "canvas")
        return {"canvas", "the action \"canvas\" opens the canvas"};
    if (action == "call")
        return {"call", "the action \"call\" offers to call"};
    if (action == "contact")
        return {"contact", "the action \"contact\" offers to add a contact"};
    if (destination)
        return {"outside", "an action the client does not know opens the destination outside the application"};
    return {"none", "an action the client does not know, without a destination, opens nothing"};
}

}  // namespace

// The constructor is protected, so the shared_ptr is built with new rather than make_shared. It
// must be owned by a shared_ptr for weak_from_this and shared_from_this to work.
std::shared_ptr<AdwickController> AdwickController::create() { return std::shared_ptr<AdwickController>(new AdwickController); }

AdwickController::~AdwickController()
{
    // Both slots lose their ad delegate here, and dropAd clears the host delegate, so an ad still
    // alive elsewhere reports to neither.
    for (auto* field : {&currentlyDisplayedAd_, &loadingAd_}) {
        if (*field)
            (*field)->setAdDelegate({});
        dropAd(*field);
    }
}

// Only the host delegate is cleared; the ad delegate is left as it is, which is why callers that
// need it cut also call setAdDelegate.
void AdwickController::dropAd(std::shared_ptr<AdwickAd>& ad)
{
    if (ad)
        ad->setDelegate({});
    ad.reset();
}

std::shared_ptr<AdwickAd> AdwickController::createAdWithInitiatedAdRequest()
{
    auto ad = AdwickAd::create(AdwickAd::bannerFormat);
    // Both delegates are set before request is called, so the load result can reach adDidLoad or
    // adDidFailToLoad.
    ad->setDelegate(delegate_);
    ad->setAdDelegate(weak_from_this());
    ad->request();
    return ad;
}

void AdwickController::startFirstAdRequest() { currentlyDisplayedAd_ = createAdWithInitiatedAdRequest(); }

void AdwickController::requestFreshAd()
{
    // timeIntervalSinceNow is negative for a past date. With freshAdInterval 30, a request 12
    // seconds after the last one (-12 > -30) is ignored, while one 31 seconds after goes on. The
    // stamp is taken before the image-banner check, so even a skipped request restarts the window.
    if (lastRequestForFreshAd_ && lastRequestForFreshAd_->timeIntervalSinceNow() > -freshAdInterval)
        return;
    lastRequestForFreshAd_ = Date::now();
    // An image banner stays until the host goes away.
    if (currentlyDisplayedAd_ && currentlyDisplayedAd_->medium() == AdwickAd::ImageBanner)
        return;
    // An earlier ad still loading is cut off from both delegates, so its late result reports
    // nowhere.
    if (loadingAd_) {
        loadingAd_->setAdDelegate({});
        dropAd(loadingAd_);
    }
    loadingAd_ = createAdWithInitiatedAdRequest();
}

Size AdwickController::adSize()
{
    // Uses the banner's current bounds while the banner is alive, and otherwise the fixed banner
    // size.
    if (auto banner = view())
        return banner->bounds().size;
    return {AdwickView::bannerWidth, AdwickView::bannerHeight};
}

std::shared_ptr<AdwickSingleAdView> AdwickController::createSingleAdViewWithAd(const std::shared_ptr<AdwickAd>& ad)
{
    auto banner = view();
    Rect frame = banner ? banner->bounds() : Rect {0, 0, AdwickView::bannerWidth, AdwickView::bannerHeight};
    // A flex ad shows the container its builder filled, a search ad the
    // search banner, any other the classic view.
    std::shared_ptr<AdwickSingleAdView> adView;
    if (const auto& flexAd = ad->flexAd(); flexAd && flexAd->containerView())
        adView = flexAd->containerView();
    else if (ad->medium() == AdwickAd::SearchAd)
        adView = AdwickSearchAdView::create(frame);
    else
        adView = AdwickOldSchoolSingleAdView::create(frame);
    // The view gets the ad and a weak pointer back to this controller, through which its taps
    // reach click and clickWithData.
    adView->setAd(ad);
    adView->setController(weak_from_this());
    return adView;
}

std::shared_ptr<AdwickSingleAdView> AdwickController::displayedAdView() const
{
    auto banner = view();
    if (!banner)
        return nullptr;
    // Only the banner's own subviews: an ad's views may carry tags of their own.
    for (const auto& subview : banner->subviews()) {
        // adDidLoad retags the retiring view to 0, so during a flip only the new view matches. A
        // matching subview that is not an AdwickSingleAdView gives nullptr.
        if (subview->tag() == displayedAdTag)
            return std::dynamic_pointer_cast<AdwickSingleAdView>(subview);
    }
    return nullptr;
}

void AdwickController::adDidLoad(AdwickAd& ad)
{
    // The first ad sits in currentlyDisplayedAd_ from the start, so its load tells the host and
    // adds its view without a flip.
    if (&ad == currentlyDisplayedAd_.get()) {
        auto self = shared_from_this();
        // The host may let the banner go from its callback.
        RunLoop::main().keepAliveUntilEndOfTurn(self);
        auto host = delegate();
        auto banner = view();
        if (host && banner)
            host->didReceiveAd(*banner);
        // The banner and the ad are checked again after the host callback, because the callback
        // may have released either.
        banner = view();
        if (!banner || !currentlyDisplayedAd_)
            return;
        auto adView = createSingleAdViewWithAd(currentlyDisplayedAd_);
        adView->setTag(displayedAdTag);
        banner->addSubview(adView);
        return;
    }
    // Results from an ad in neither slot, such as one already replaced, are ignored.
    if (&ad != loadingAd_.get())
        return;

    auto banner = view();
    if (banner) {
        auto oldView = displayedAdView();
        auto newView = createSingleAdViewWithAd(loadingAd_);
        newView->setTag(displayedAdTag);
        std::any context;
        // The old view loses its tag and travels as the animation context, so the stop callback
        // knows which view to remove.
        if (oldView) {
            oldView->setTag(0);
            context = std::shared_ptr<View>(oldView);
        }
        View::beginAnimations(newAdAnimationID, context);
        View::setAnimationDuration(flipDuration);
        View::setAnimationTransition(ViewAnimationTransition::FlipFromRight, banner, true);
        std::weak_ptr<AdwickController> weak = weak_from_this();
        View::setAnimationDelegate(weak);
        // The callback captures the controller weakly; if the controller is gone by the end of the
        // flip, the callback removes the retired view itself.
        View::setAnimationDidStopSelector([weak](const std::string& id, bool finished, const std::any& stopped) {
            if (auto self = weak.lock())
                self->newAdAnimationDidStop(id, finished, stopped);
            else if (auto retired = std::any_cast<std::shared_ptr<View>>(&stopped); retired && *retired)
                (*retired)->removeFromSuperview();
        });
        banner->addSubview(newView);
        // The swap happens inside the animation block, so the flip transition shows it.
        if (oldView)
            oldView->removeFromSuperview();
        View::commitAnimations();
    }
    // The swap happens even without a banner: the loaded ad becomes the displayed one and the
    // loading slot is emptied.
    dropAd(currentlyDisplayedAd_);
    currentlyDisplayedAd_ = std::move(loadingAd_);
    loadingAd_.reset();
}

void AdwickController::newAdAnimationDidStop(const std::string&, bool, const std::any& context)
{
    if (auto retired = std::any_cast<std::shared_ptr<View>>(&context); retired && *retired)
        (*retired)->removeFromSuperview();
}

void AdwickController::adDidFailToLoad(AdwickAd& ad)
{
    // Only the first ad's failure reaches the host. A failed fresh ad is dropped quietly, and the
    // displayed ad stays.
    if (&ad == currentlyDisplayedAd_.get()) {
        // Kept alive for the same reason as in adDidLoad: the host may release the banner from its
        // callback.
        RunLoop::main().keepAliveUntilEndOfTurn(shared_from_this());
        auto host = delegate();
        auto banner = view();
        if (host && banner)
            host->didFailToReceiveAd(*banner);
        dropAd(currentlyDisplayedAd_);
    } else if (&ad == loadingAd_.get()) {
        dropAd(loadingAd_);
    }
}

void AdwickController::click(AdwickSingleAdView& adView)
{
    // The view's click animation starts even when the view holds no ad.
    if (auto ad = adView.ad())
        ad->click();
    adView.animateForClick();
}

void AdwickController::clickWithData(AdwickSingleAdView& adView, const Value& interactionData)
{
    if (auto ad = adView.ad())
        ad->clickWithData(interactionData);
    adView.animateForClick();
}

void AdwickController::restoreAdAfterClickAnimationIfPossibleForAd(AdwickAd& ad)
{
    // The animation is undone only when the displayed view still shows this ad; after a swap, the
    // clicked ad may no longer be on show.
    if (auto adView = displayedAdView(); adView && adView->ad().get() == &ad)
        adView->restoreAdAfterClickAnimation();
}

void AdwickController::clickDidFail(AdwickAd& ad)
{
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // A search page waiting for this click has nothing left to show.
    if (searchController_)
        searchController_->relinquishScreen();
}

void AdwickController::clickDidSucceed(AdwickAd& ad, const std::optional<Value>& response)
{
    // Whatever still goes wrong in the dispatch ends as a failed click.
    try {
        dispatchClick(ad, response);
    } catch (...) {
        clickDidFail(ad);
    }
}

void AdwickController::dispatchClick(AdwickAd& ad, const std::optional<Value>& response)
{
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // A response that is not an object, or an address that does not parse,
    // is no destination.
    std::optional<URL> destination;
    // The destination comes only from a redirect_url string that parses. acquisition_url stays raw
    // text for the call and contact alerts.
    if (auto redirect = stringIn(response, "redirect_url"))
        destination = URL::parse(*redirect);
    auto acquisition = stringIn(response, "acquisition_url");
    // A missing action becomes the empty string, which chooseLanding treats as unknown.
    const std::string action = ad.action().value_or("");
    const Landing landing = chooseLanding(action, destination);

    // The landing choice is recorded before any page opens, and only while an observer listens.
    if (AdwickInspector::isListening()) {
        AdwickInspector::shared().record(AdwickInspectorEvent::Kind::Landing, ad.inspectorNumber(),
                                         {{"action", Value(action)},
                                          {"destination", destination ? Value(destination->absoluteString()) : Value()},
                                          {"acquisition", acquisition ? Value(*acquisition) : Value()},
                                          {"page", Value(landing.page)},
                                          {"reason", Value(landing.reason)}});
    }

    const std::string_view page = landing.page;
    if (page == "store") {
        cleanStoreURL(destination);
    } else if (page == "browser") {
        launchWebClick(destination);
    } else if (page == "canvas") {
        displayCanvasWithURL(destination, ad);
    } else if (page == "call") {
        showClickToCallAlert(destination, acquisition);
    } else if (page == "contact") {
        std::optional<Value> contact;
        // The card goes to the alert only when the response holds a dictionary under "contact";
        // otherwise nullopt is passed.
        if (response) {
            if (const Value* card = response->find("contact"); card && card->isDictionary())
                contact = *card;
        }
        showClickToContactsAlert(contact, acquisition);
    } else if (page == "outside") {
        // chooseLanding returns "outside" only when destination holds a value. For "none", nothing
        // opens.
        Application::shared().openURL(*destination);
    }
}

// MARK: Landing pages

void AdwickController::launchWebClick(const std::optional<URL>& url) { displayEmbeddedBrowserWithURL(url); }

void AdwickController::displayEmbeddedBrowserWithURL(const std::optional<URL>& url)
{
    // Each launch replaces the held browser controller, releasing this controller's reference to
    // the earlier one.
    browserController_ = AdwickBrowserController::create();
    browserController_->presentBrowserFromView(view(), url);
}

void AdwickController::displayCanvasWithURL(const std::optional<URL>& url, AdwickAd& ad)
{
    canvasController_ = AdwickCanvasController::create();
    // The ad's user string goes with the canvas, or an empty string when the ad has none.
    canvasController_->presentCanvasFromView(view(), url, ad.userString().value_or(""));
}

void AdwickController::showClickToCallAlert(const std::optional<URL>& phoneNumber, const std::optional<std::string>& acquisitionURL)
{
    // The alert keeps itself alive until the user has answered.
    if (auto alert = AdwickClickToCallAlert::create(phoneNumber, acquisitionURL))
        alert->showOrCall();
}

void AdwickController::showClickToContactsAlert(const std::optional<Value>& contact, const std::optional<std::string>& acquisitionURL)
{
    if (auto alert = AdwickClickToContactsAlert::create(contact, acquisitionURL))
        alert->show();
}

// Always returns true, unlike the default. Whenever the host answers adBackgroundColor, its
// answer, nil included, replaces the ad's tint.
bool AdwickController::displaySearchWithAd(AdwickAd& ad, const std::optional<std::string>& placeholderText,
                                           const std::optional<std::string>& webpageURL)
{
    searchController_ = AdwickSearchViewController::create();
    auto banner = view();
    // The search bar takes the banner's height, or the fixed banner height when the banner is
    // gone.
    searchController_->setSearchBarHeight(banner ? banner->bounds().height() : AdwickView::bannerHeight);
    searchController_->setTileImage(ad.userImage());
    searchController_->setTintColor(ad.backgroundColor());
    searchController_->setPlaceholderText(placeholderText);
    searchController_->setWebpageURL(webpageURL);
    if (auto host = delegate()) {
        if (auto tint = host->adBackgroundColor())
            searchController_->setTintColor(*tint);
    }
    // Needs the ad to be owned by a shared_ptr, as ads made by createAdWithInitiatedAdRequest are.
    searchController_->presentFromView(banner, ad.shared_from_this());
    return true;
}

void AdwickController::cleanStoreURL(const std::optional<URL>& url)
{
    if (!url) {
        Log::write("cleanStoreURL: no store address to open");
        return;
    }
    // A store-host link is opened at once, inside create; only a cleaner
    // still following redirects needs keeping until it reports.
    auto cleaner = AdwickStoreURLCleaner::create(*url, std::static_pointer_cast<AdwickStoreURLCleanerDelegate>(shared_from_this()));
    // A null cleaner, or one that has already opened its link, is not stored.
    if (cleaner && cleaner->isFollowing())
        storeURLCleaners_.push_back(std::move(cleaner));
}

// Opens the generated address outside the application.
void AdwickController::cleanerDidGenerateURL(const URL& url) { Application::shared().openURL(url); }

void AdwickController::cleanerDidGenerateURL(AdwickStoreURLCleaner& cleaner, const URL& url)
{
    // The cleaner may be dropped inside its own callback: keep it to the end of the turn.
    for (auto it = storeURLCleaners_.begin(); it != storeURLCleaners_.end(); ++it) {
        if (it->get() == &cleaner) {
            RunLoop::main().keepAliveUntilEndOfTurn(*it);
            // The loop breaks right after erase, because the iterator is invalid after erase.
            storeURLCleaners_.erase(it);
            break;
        }
    }
    cleanerDidGenerateURL(url);
}
