/*
 * Builds a flex ad's view tree from markup in two phases. buildFlexAd first checks the asset table
 * and tree size and applies touch settings to the container. It then either takes asset bytes from
 * a map or starts one download per asset, and completions pass through downloadDidSucceed or
 * downloadDidFail into storeAsset. When no download is pending, assetsDidFinishLoading builds
 * views recursively through viewsFromArray and the per-kind builders. finished_ makes the delegate
 * hear one outcome and late callbacks do nothing, and asset bytes, decoded images and markup are
 * kept only until the views exist.
 */
#include "ads/flex/AdwickFlexAd.h"

#include "ads/core/AdwickDelegate.h"
#include "ads/core/AdwickURLDownload.h"
#include "ads/flex/AdwickFlexAdDictionaryParsing.h"
#include "ads/flex/AdwickFlexAnimationBuilder.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "ads/views/AdwickGradientView.h"
#include "ads/views/AdwickImageView.h"
#include "ads/views/AdwickLabelView.h"
#include "ads/views/AdwickPagingScrollView.h"
#include "ads/views/AdwickPlainView.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UTF8.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"
#include "platform/ui/AnimationGroup.h"

#include <algorithm>
#include <span>

using namespace platform;
using Parsing = AdwickFlexAdDictionaryParsing;

namespace {

// The value under the key only when it is a string, so callers can read its text without checking
// its kind again.
const Value* stringFor(const Value& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    return value && value->isString() ? value : nullptr;
}

// The view list of a page, or of the top level: nothing unless an array.
const Value* viewListOf(const Value& dictionary)
{
    const Value* list = dictionary.find("v");
    return list && list->isArray() ? list : nullptr;
}

// Counts the elements of the whole tree and its depth without recursion, so
// hostile nesting costs neither stack nor time beyond the first excess.
std::optional<Error> checkTreeSize(const Value& markup)
{
    const Value* top = viewListOf(markup);
    if (!top)
        return std::nullopt;
    // The top list is depth 1 and each page's view list is one deeper; an explicit stack replaces
    // recursion over pages.
    std::vector<std::pair<const Value*, int>> pending {{top, 1}};
    size_t elements = 0;
    while (!pending.empty()) {
        auto [list, depth] = pending.back();
        pending.pop_back();
        // Depth is checked when a list is taken, so even an empty view list fails at the fifth
        // level: top list 1, its page 2, a page within that 3, then 4, then 5 > 4.
        if (depth > AdwickFlexAd::maximumDepth)
            return Error(std::string(AdwickFlexAd::errorDomain), AdwickFlexAd::MarkupTooLarge,
                         "Flex markup nests views deeper than " + std::to_string(AdwickFlexAd::maximumDepth) + " levels");
        // Every element counts, dictionary or not, so the budget also bounds what viewsFromArray
        // walks.
        elements += list->size();
        if (elements > AdwickFlexAd::maximumElements)
            return Error(std::string(AdwickFlexAd::errorDomain), AdwickFlexAd::MarkupTooLarge,
                         "Flex markup has more than " + std::to_string(AdwickFlexAd::maximumElements) + " view elements");
        for (const Value& element : list->elements()) {
            // Pages are followed for any element with a "p" array, whatever its "t", so the check
            // covers at least what the builders reach.
            const Value* pages = element.isDictionary() ? element.find("p") : nullptr;
            if (!pages || !pages->isArray())
                continue;
            // A page costs about what an element does (its place, a dot of the indicator).
            elements += pages->size();
            if (elements > AdwickFlexAd::maximumElements)
                return Error(std::string(AdwickFlexAd::errorDomain), AdwickFlexAd::MarkupTooLarge,
                             "Flex markup has more than " + std::to_string(AdwickFlexAd::maximumElements)
                                 + " view elements and pages");
            for (const Value& page : pages->elements()) {
                if (const Value* content = page.isDictionary() ? viewListOf(page) : nullptr)
                    pending.emplace_back(content, depth + 1);
            }
        }
    }
    return std::nullopt;
}

Error assetsTooLarge(const std::string& what)
{
    return Error(std::string(AdwickFlexAd::errorDomain), AdwickFlexAd::AssetsTooLarge, what);
}

// At most `limit` bytes, cut at a character boundary.
struct ColorCache {
    // For each colour the outer optional stays empty until the host has been asked; the inner one
    // is the kept answer, which may be nothing.
    std::optional<std::optional<Color>> primaryText;
    std::optional<std::optional<Color>> secondaryText;
    std::optional<std::optional<Color>> adBackground;
};

// Shared by every flex ad for the life of the process (main thread only).
ColorCache& colorCache()
{
    // Never deleted, so the cache stays valid until the process ends.
    static auto* cache = new ColorCache;
    return *cache;
}

// Asks the host only on the first call for a slot; with no host or no answer the fallback is
// stored instead. Later calls return the slot even when another ad has another host.
std::optional<Color> cachedColor(std::optional<std::optional<Color>>& slot, const std::weak_ptr<AdwickDelegate>& host,
                                 AdwickDelegate::NullableAnswer<Color> (AdwickDelegate::*question)(), Color fallback)
{
    if (!slot) {
        AdwickDelegate::NullableAnswer<Color> answer;
        if (auto delegate = host.lock())
            answer = ((*delegate).*question)();
        slot = answer ? *answer : std::optional<Color>(fallback);
    }
    return *slot;
}

}  // namespace

std::shared_ptr<AdwickFlexAd> AdwickFlexAd::create(const Value& markup, std::weak_ptr<AdwickFlexAdDelegate> delegate,
                                                   std::weak_ptr<AdwickDelegate> adwickDelegate, const Rect& frame)
{
    // Owned by a shared_ptr before buildFlexAd runs, because buildFlexAd and the paths it reaches
    // call weak_from_this and shared_from_this, which need an existing owner.
    std::shared_ptr<AdwickFlexAd> flexAd(new AdwickFlexAd(std::move(delegate), std::move(adwickDelegate), frame));
    flexAd->decodedMarkup_ = markup;
    // A null map selects the network path.
    flexAd->buildFlexAd(nullptr);
    return flexAd;
}

std::shared_ptr<AdwickFlexAd> AdwickFlexAd::createWithAssets(const Value& markup,
                                                             const std::map<std::string, std::string>& assets,
                                                             std::weak_ptr<AdwickFlexAdDelegate> delegate,
                                                             std::weak_ptr<AdwickDelegate> adwickDelegate, const Rect& frame)
{
    std::shared_ptr<AdwickFlexAd> flexAd(new AdwickFlexAd(std::move(delegate), std::move(adwickDelegate), frame));
    flexAd->decodedMarkup_ = markup;
    flexAd->buildFlexAd(&assets);
    return flexAd;
}

AdwickFlexAd::AdwickFlexAd(std::weak_ptr<AdwickFlexAdDelegate> delegate, std::weak_ptr<AdwickDelegate> adwickDelegate,
                           const Rect& frame)
    : delegate_(std::move(delegate)), adwickDelegate_(std::move(adwickDelegate)),
      containerView_(AdwickFlexAdContainerView::create(frame))
{
}

// Download callbacks hold only weak pointers and the downloads are cancelled here, so the delegate
// hears nothing about an ad destroyed while loading.
AdwickFlexAd::~AdwickFlexAd() { cancelDownloads(); }

void AdwickFlexAd::cancelDownloads()
{
    // Moved into a local and then cleared, since a moved-from set is left unspecified, so anything
    // reached from a cancel sees no pending downloads.
    auto downloads = std::move(downloads_);
    downloads_.clear();
    for (const auto& download : downloads)
        download->cancel();
}

void AdwickFlexAd::buildFlexAd(const std::map<std::string, std::string>* assetsInHand)
{
    const Value& markup = *decodedMarkup_;
    // The asset table is optional; without one no asset is wanted.
    const Value* assetTable = markup.find("$");
    if (assetTable && !assetTable->isDictionary()) {
        didFailWithError(Error(std::string(errorDomain), AssetTableNotADictionary));
        return;
    }
    // The tree is checked before any download starts or any view is built.
    if (auto error = checkTreeSize(markup)) {
        didFailWithError(*error);
        return;
    }

    std::vector<std::pair<std::string, std::string>> wanted;
    if (assetTable) {
        for (const auto& entry : assetTable->entries()) {
            // Entries that are not dictionaries or lack a string "u" are skipped rather than
            // failing the ad, and they do not count toward maximumAssets.
            if (const Value* url = entry.value.isDictionary() ? stringFor(entry.value, "u") : nullptr)
                wanted.emplace_back(entry.key.string(), url->string());
        }
    }
    if (wanted.size() > maximumAssets) {
        didFailWithError(assetsTooLarge("Flex markup names more than " + std::to_string(maximumAssets) + " assets"));
        return;
    }

    // Touchable area and touch settings come before any download can finish the ad.
    Rect area = Parsing::rectWithValue(markup.find("ta"), Rect());
    // Example: a "ta" of [0, 0, 320, 30] has height 30 < 44, so the container bounds are used; a
    // missing or malformed "ta" gives an empty Rect and the same result.
    if (area.width() < minimumTouchableSide || area.height() < minimumTouchableSide)
        area = containerView_->bounds();
    containerView_->setTouchableArea(area);
    containerView_->setInitialTouchIgnoreDuration(Parsing::floatWithValue(markup.find("itid"), 0.0f));
    containerView_->setUseCATransaction(Parsing::boolWithValue(markup.find("ucat"), true));

    if (assetsInHand) {
        // Names missing from the map fail the ad; extra map entries are ignored.
        for (const auto& [name, url] : wanted) {
            auto bytes = assetsInHand->find(name);
            if (bytes == assetsInHand->end()) {
                didFailWithError(Error(std::string(AdwickURLDownload::errorDomain), AdwickURLDownload::ConnectionFailed,
                                       "No bytes for the asset \"" + name + "\" (" + url + ")"));
                return;
            }
            // storeAsset has already reported the failure.
            if (!storeAsset(name, bytes->second))
                return;
        }
        assetsDidFinishLoading();
        return;
    }

    // The callbacks capture a weak pointer, so a download outliving the ad calls nothing.
    std::weak_ptr<AdwickFlexAd> weak = weak_from_this();
    for (auto& [name, url] : wanted) {
        auto download = AdwickURLDownload::create();
        download->setDelegate(weak);
        download->setIdentifier(name);
        download->setSuccessSelector([weak](AdwickURLDownload& d) {
            if (auto self = weak.lock())
                self->downloadDidSucceed(d);
        });
        download->setFailureSelector([weak](AdwickURLDownload& d) {
            if (auto self = weak.lock())
                self->downloadDidFail(d);
        });
        // Inserted before loading so that a failure reported inside the load call finds the
        // download in the set.
        downloads_.insert(download);
        // An address that cannot be loaded fails inside this call.
        download->loadContentsOfURLAtString(url);
        // A failure during the load set finished_; no further download is started.
        if (finished_)
            return;
    }
    // An empty set means no download is left to call back, so the ad finishes now; with no asset
    // wanted this is the only way it finishes.
    if (downloads_.empty())
        assetsDidFinishLoading();
}

void AdwickFlexAd::downloadDidSucceed(AdwickURLDownload& download)
{
    // Keeps the download alive while it is erased, since the set may hold its last reference.
    auto kept = download.shared_from_this();
    // A download no longer in the set, or any arriving after the outcome, is ignored.
    if (finished_ || downloads_.erase(kept) == 0)
        return;
    // The bytes are copied before cancel runs.
    std::string bytes = download.data();
    download.cancel();
    // A download without an identifier stores its bytes under the empty name.
    if (!storeAsset(download.identifier().value_or(std::string()), std::move(bytes)))
        return;
    if (downloads_.empty())
        assetsDidFinishLoading();
}

bool AdwickFlexAd::storeAsset(const std::string& name, std::string bytes)
{
    // A running total over all assets: with 1.5 MiB stored, a 0.6 MiB asset makes 2.1 MiB > 2 MiB,
    // so the other downloads are cancelled and the ad fails without storing it.
    assetBytes_ += bytes.size();
    if (assetBytes_ > maximumAssetBytes) {
        cancelDownloads();
        didFailWithError(assetsTooLarge("Flex assets exceed " + std::to_string(maximumAssetBytes) + " bytes"));
        return false;
    }
    assets_[name] = std::move(bytes);
    return true;
}

void AdwickFlexAd::downloadDidFail(AdwickURLDownload& download)
{
    if (finished_)
        return;
    auto kept = download.shared_from_this();
    downloads_.erase(kept);
    // One failed asset fails the whole ad, and the remaining downloads are cancelled.
    cancelDownloads();
    didFailWithError(download.error() ? *download.error()
                                      : Error(std::string(AdwickURLDownload::errorDomain),
                                              AdwickURLDownload::ConnectionFailed));
}

void AdwickFlexAd::didFailWithError(const Error& error)
{
    // Set before the delegate is told, so download callbacks that arrive later are ignored.
    finished_ = true;
    auto self = shared_from_this();
    // The delegate may let go of this flex ad in its callback.
    RunLoop::main().keepAliveUntilEndOfTurn(self);
    if (auto delegate = delegate_.lock())
        delegate->flexAdDidFailLoadWithError(*this, error);
}

void AdwickFlexAd::assetsDidFinishLoading()
{
    finished_ = true;
    // finished_ is set first so no download result arriving during the build is acted on; the
    // views then keep the images they hold after the inputs below are released.
    if (const Value* list = viewListOf(*decodedMarkup_)) {
        for (const auto& view : viewsFromArray(*list))
            containerView_->addSubview(view);
    }
    cancelDownloads();
    // From here on, assets() and decodedMarkup() are empty.
    assets_.clear();
    decodedImages_.clear();
    decodedMarkup_.reset();

    auto self = shared_from_this();
    RunLoop::main().keepAliveUntilEndOfTurn(self);
    if (auto delegate = delegate_.lock())
        delegate->flexAdDidLoad(*this);
}

std::vector<std::shared_ptr<View>> AdwickFlexAd::viewsFromArray(const Value& array)
{
    std::vector<std::shared_ptr<View>> views;
    for (const Value& element : array.elements()) {
        if (!element.isDictionary())
            continue;
        // Elements that are not dictionaries, lack a string "t" or name an unknown kind are
        // skipped without an error.
        const Value* kind = stringFor(element, "t");
        if (!kind)
            continue;
        Rect frame = Parsing::rectWithValue(element.find("f"), Rect());
        std::string_view t = kind->asString();
        std::shared_ptr<View> view;
        if (t == "l")
            view = labelFromDictionary(element, frame);
        else if (t == "i")
            view = imageViewFromDictionary(element, frame);
        else if (t == "bg")
            view = gradientViewFromDictionary(element, frame);
        else if (t == "p")
            view = pagesViewFromDictionary(element, frame);
        else if (t == "P")
            view = plainViewFromDictionary(element, frame);
        // A builder returns nothing for an image whose asset is missing or does not decode, and
        // for pages with an unsupported presentation.
        if (!view)
            continue;

        // Applied after the builder, so it replaces the clear background a label sets; a missing
        // or malformed "bgc" gives clear.
        view->setBackgroundColor(Parsing::colorWithValue(element.find("bgc"), Color::clear()));
        // The presence of "cav" is enough, whatever its value; when several views have it, the
        // last one built wins.
        if (element.find("cav"))
            containerView_->setClickAnimationView(view);
        // Animation, tag and container are set only on views that implement the protocol; other
        // views keep only their frame and background.
        auto* flexView = dynamic_cast<AdwickFlexAdViewProtocol*>(view.get());
        if (const Value* list = element.find("a"); list && list->isArray() && flexView) {
            const Value* properties = element.find("ag");
            // "ag" is passed along only when it is a dictionary.
            flexView->setAnimation(AdwickFlexAnimationBuilder::animationGroupFromArray(
                *list, properties && properties->isDictionary() ? properties : nullptr));
        }
        if (const Value* tag = stringFor(element, "ut"); tag && flexView)
            flexView->setUiTag(tag->string());
        if (flexView && flexView->acceptsContainerView())
            flexView->setContainerView(containerView_);
        views.push_back(std::move(view));
    }
    return views;
}

std::shared_ptr<View> AdwickFlexAd::labelFromDictionary(const Value& element, const Rect& frame)
{
    auto label = AdwickLabelView::create(frame);
    label->setBackgroundColor(Color::clear());
    // A non-string "x" leaves the label without text; longer text is cut to maximumTextBytes by
    // UTF8::prefix.
    if (const Value* text = stringFor(element, "x"))
        label->setText(std::string(UTF8::prefix(text->asString(), maximumTextBytes)));
    // Example: an "fs" of 500 becomes 144, and a missing one gives the system size.
    float size = std::clamp(Parsing::floatWithValue(element.find("fs"), Font::systemFontSize), Font::minimumPointSize,
                            maximumFontSize);
    std::shared_ptr<Font> font;
    // No font has a name this long; such a name is not looked up.
    if (const Value* name = stringFor(element, "fn"); name && name->asString().size() <= 256)
        font = Font::withName(name->asString(), size);
    // An unknown or over-long font name falls back to the system font at the same size.
    label->setFont(font ? font : Font::systemFont(size));
    if (auto color = Parsing::colorWithValue(element.find("fco"), std::nullopt)) {
        label->setTextColor(*color);
    } else {
        // An "fc" of 1 picks the secondary colour, and any other value or none picks the primary;
        // a host answer of nothing gives black.
        auto fallback = Parsing::integerWithValue(element.find("fc"), 0) == 1 ? secondaryTextColor() : primaryTextColor();
        label->setTextColor(fallback.value_or(Color::black()));
    }
    label->setAdjustsFontSizeToFitWidth(Parsing::boolWithValue(element.find("afstfw"), true));
    // Defaults to 8 and is clamped to [0, maximumFontSize].
    label->setMinimumFontSize(std::clamp(Parsing::floatWithValue(element.find("mfs"), 8.0f), 0.0f, maximumFontSize));
    int lines = Parsing::integerWithValue(element.find("nol"), 1);
    // Example: -3 gives 1, 250 gives 100, and 0 stays 0.
    label->setNumberOfLines(lines < 0 ? 1 : std::min(lines, maximumNumberOfLines));
    return label;
}

std::shared_ptr<const Image> AdwickFlexAd::imageForAsset(const std::string& name)
{
    // A failed decode is cached as null too, so it is not retried for other views.
    if (auto found = decodedImages_.find(name); found != decodedImages_.end())
        return found->second;
    std::shared_ptr<const Image> image;
    if (auto bytes = assets_.find(name); bytes != assets_.end()) {
        // The byte bound matches the total for all assets; the pixel bound applies to this one
        // decoded image.
        Image::Limits limits;
        limits.maximumBytes = maximumAssetBytes;
        limits.maximumPixels = maximumAssetPixels;
        auto decoded = Image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes->second.data()), bytes->second.size()),
                                     1, limits);
        if (decoded)
            image = *decoded;
    }
    decodedImages_.emplace(name, image);
    return image;
}

std::shared_ptr<View> AdwickFlexAd::imageViewFromDictionary(const Value& element, const Rect& frame)
{
    const Value* name = stringFor(element, "$");
    // An element without a string "$", or whose asset yields no image, produces no view.
    auto image = name ? imageForAsset(name->string()) : nullptr;
    if (!image)
        return nullptr;
    auto view = AdwickImageView::create(frame, std::move(image));
    view->setBeveled(Parsing::boolWithValue(element.find("b"), false));
    if (view->beveled()) {
        // A bevel wider or rounder than any banner, or a meeting point off
        // the corner arc, would only cost drawing time.
        view->setBevelWidth(std::clamp(Parsing::floatWithValue(element.find("bw"), 0.5f), 0.0f, 100.0f));
        view->setBevelRadius(std::clamp(Parsing::floatWithValue(element.find("br"), 6.5f), 0.0f, 1000.0f));
        view->setBevelCornerMeetingPoint(std::clamp(Parsing::floatWithValue(element.find("bcmp"), 0.5f), 0.0f, 1.0f));
        // colorWithValue returns its non-empty default when "bdc" is unusable, so the dereference
        // always has a colour.
        view->setBevelDarkColor(*Parsing::colorWithValue(element.find("bdc"), Color::fromWhite(0.4f)));
        view->setBevelLightColor(*Parsing::colorWithValue(element.find("blc"), Color::fromWhite(0.937f)));
    }
    return view;
}

std::shared_ptr<View> AdwickFlexAd::gradientViewFromDictionary(const Value& element, const Rect& frame)
{
    const Value* strength = element.find("ia");
    float initialAlpha = Parsing::floatWithValue(strength, 0.5f);
    float endPointY = Parsing::floatWithValue(strength, 0.4375f);
    // "bc" wins when usable; otherwise the host's background colour is used, and clear if that is
    // nothing.
    auto base = Parsing::colorWithValue(element.find("bc"), adBackgroundColor());
    return AdwickGradientView::create(frame, base.value_or(Color::clear()), initialAlpha, endPointY);
}

std::shared_ptr<View> AdwickFlexAd::pagesViewFromDictionary(const Value& element, const Rect& frame)
{
    const Value* presentation = element.find("pr");
    // A missing or non-string "pr" is accepted; any other string than "s" gives no view.
    if (presentation && presentation->isString() && presentation->asString() != "s")
        return nullptr;
    const Value* pages = element.find("p");
    size_t count = pages && pages->isArray() ? pages->size() : 0;
    // The tree check bounds the count; the first page is shown for a page that does not exist.
    int initialPage = Parsing::integerWithValue(element.find("ip"), 0);
    // Example: an "ip" of 5 with 3 pages gives 0, and so does -1.
    unsigned first = initialPage < 0 || size_t(initialPage) >= count ? 0 : unsigned(initialPage);
    auto view = AdwickPagingScrollView::create(frame, first);
    // Pages that are not dictionaries or have no view list still count and stay empty.
    view->setNumberOfPages(unsigned(count), containerView_);
    for (size_t n = 0; n < count; ++n) {
        const Value& page = pages->at(n);
        const Value* content = page.isDictionary() ? viewListOf(page) : nullptr;
        if (!content)
            continue;
        // Recursion through nested pages is bounded by the depth that checkTreeSize enforced.
        for (const auto& subview : viewsFromArray(*content))
            view->addContentSubview(subview, unsigned(n));
    }
    return view;
}

std::shared_ptr<View> AdwickFlexAd::plainViewFromDictionary(const Value&, const Rect& frame)
{
    // The element is not read; only the frame and the settings applied in viewsFromArray shape
    // this view.
    return AdwickPlainView::create(frame);
}

std::optional<Color> AdwickFlexAd::primaryTextColor() const
{
    // The cache is process-wide, so the host of whichever ad asks first decides the colour for all
    // later ads.
    return cachedColor(colorCache().primaryText, adwickDelegate_, &AdwickDelegate::primaryTextColor,
                       AdwickDelegate::defaultPrimaryTextColor());
}

std::optional<Color> AdwickFlexAd::secondaryTextColor() const
{
    return cachedColor(colorCache().secondaryText, adwickDelegate_, &AdwickDelegate::secondaryTextColor,
                       AdwickDelegate::defaultSecondaryTextColor());
}

std::optional<Color> AdwickFlexAd::adBackgroundColor() const
{
    return cachedColor(colorCache().adBackground, adwickDelegate_, &AdwickDelegate::adBackgroundColor,
                       AdwickDelegate::defaultAdBackgroundColor());
}
