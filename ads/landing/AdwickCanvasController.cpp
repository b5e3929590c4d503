#include "ads/landing/AdwickCanvasController.h"

#include "ads/landing/AdwickCanvasWebView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"

using namespace platform;

std::shared_ptr<AdwickCanvasController> AdwickCanvasController::create() { return std::make_shared<AdwickCanvasController>(); }

AdwickCanvasController::AdwickCanvasController() = default;

AdwickCanvasController::~AdwickCanvasController() = default;

void AdwickCanvasController::presentCanvasFromView(const std::shared_ptr<View>& bannerView, const std::optional<URL>& url,
    const std::string& title)
{
    // A canvas needs a banner to open from, and opens once.
    if (!bannerView || isPresenting())
        return;
    Rect application = Screen::mainScreen().applicationFrame();
    canvas_ = AdwickCanvasWebView::create({(application.width() - canvasWidth) * 0.5f, (application.height() - canvasHeight) * 0.5f,
        canvasWidth, canvasHeight});
    canvas_->setController(std::static_pointer_cast<AdwickModalViewController>(shared_from_this()));
    canvas_->setDismissSelector(&AdwickModalViewController::relinquishScreen);
    canvas_->setCanvasUrl(url);
    canvas_->setCanvasTitle(title);
    canvas_->startLoadingCanvas();
    commandeerScreenFromAdView(bannerView, TransitionBackgroundExpand);
}

void AdwickCanvasController::loadViewWithBounds(const Rect& bounds)
{
    // Beside the canvas, the darkened screen: a tap there gives up on a
    // page that has not arrived (a recognised page closes itself).
    auto beside = Button::create(Button::Type::Custom, bounds);
    beside->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    std::weak_ptr<AdwickCanvasController> weak = std::static_pointer_cast<AdwickCanvasController>(shared_from_this());
    beside->addTarget(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock(); self && self->canvas_)
            self->canvas_->closeWhileLoading();
    });
    view()->addSubview(beside);
    if (canvas_)
        view()->addSubview(canvas_);
}

void AdwickCanvasController::landingPageDidAppear()
{
    // Opened over another landing page there is no panel to darken.
    const auto& panel = background();
    if (!panel)
        return;
    Color color = panel->backgroundColor().value_or(Color::clear());
    View::beginAnimations(darkenAnimationID);
    View::setAnimationDuration(darkenDuration);
    panel->setBackgroundColor(color.withAlpha(1.0f));
    View::commitAnimations();
}

void AdwickCanvasController::landingPageDidDisappear()
{
    // A closed canvas runs no page: nothing it does can reach the user now.
    if (canvas_) {
        canvas_->setController({});
        canvas_->stopLoading();
        canvas_->removeFromSuperview();
        canvas_.reset();
    }
}
