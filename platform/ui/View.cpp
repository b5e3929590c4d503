/*
 * Implements a view on top of its own layer. Geometry setters write the layer's model and tell the
 * open animation block first. A change in bounds size triggers redraw, relayout and autoresizing
 * of subviews. The hierarchy methods keep subview lists and superview links in step and send move
 * notifications in a fixed order, and coordinate conversion composes each layer's transform up to
 * the root. Drawing renders into an image at the screen scale, only the visible part when the
 * whole would be too large, charged to the nearest budget up the tree.
 */
#include "platform/ui/View.h"

#include "platform/core/LiveObjectCounter.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/DrawingBudget.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimationBlock.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Views are never copied, so the constructor and destructor count them all.
LiveObjectCounter liveViews("views");

}  // namespace

using Property = LayerKeyPath::Property;

std::shared_ptr<View> View::create(const Rect& frame) { return std::make_shared<View>(frame); }

View::View(const Rect& frame) : layer_(Layer::create())
{
    liveViews.increment();
    // The layer points back to this view without owning it; the destructor clears the link.
    layer_->view_ = this;
    // The frame is stored as a bounds size at the origin plus a centre position.
    layer_->setBounds({0, 0, frame.size.width, frame.size.height});
    layer_->setPosition(frame.center());
}

View::~View()
{
    liveViews.decrement();
    // Also returns any budget bytes charged for this view's picture.
    releaseContents();
    layer_->view_ = nullptr;
    // Subviews' back links are cleared so none keeps pointing at this view.
    for (auto& subview : subviews_)
        subview->superview_.reset();
}

// Geometry ------------------------------------------------------------------

void View::changeModel(Property property, const AnimationValue& value)
{
    // The open block, if any, is notified before the model changes.
    if (auto* block = ViewAnimationBlock::current())
        block->willChange(layer_, property);
    layer_->setModelValue(property, value);
}

Rect View::frame() const { return layer_->model().frame(); }

void View::setFrame(const Rect& frame)
{
    // A frame with any NaN or infinite part is ignored entirely.
    if (!std::isfinite(frame.origin.x) || !std::isfinite(frame.origin.y) || !std::isfinite(frame.size.width)
        || !std::isfinite(frame.size.height))
        return;
    Rect bounds = this->bounds();
    bounds.size = frame.size;
    // The frame is the transformed bounds around the centre: keep the centre
    // in place and let the size go to the bounds.
    changeModel(Property::Position, frame.center());
    setBounds(bounds);
}

void View::setBounds(const Rect& bounds)
{
    Size oldSize = this->bounds().size;
    changeModel(Property::Bounds, bounds);
    // Only a change of size redraws, relayouts and autoresizes subviews; moving the origin alone
    // does none of these.
    if (oldSize != this->bounds().size) {
        setNeedsDisplay();
        setNeedsLayout();
        resizeSubviews(oldSize);
    }
}

void View::setCenter(Point center) { changeModel(Property::Position, center); }

void View::setTransform(const AffineTransform& transform) { changeModel(Property::Transform, Transform3D::makeAffine(transform)); }

void View::setAlpha(float alpha) { changeModel(Property::Opacity, double(alpha)); }

// Hiding goes straight to the layer, without notifying any animation block.
void View::setHidden(bool hidden) { layer_->setHidden(hidden); }

void View::setBackgroundColor(std::optional<Color> color)
{
    backgroundColor_ = color;
    // A null colour stays null in backgroundColor_ and shows as clear on the layer.
    changeModel(Property::BackgroundColor, color.value_or(Color::clear()));
}

std::shared_ptr<View> View::viewWithTag(int tag)
{
    // Depth-first, this view before its subviews; the first match in subview order wins.
    if (tag_ == tag)
        return sharedView();
    for (const auto& subview : subviews_) {
        if (auto found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

// Autoresizing --------------------------------------------------------------

namespace {

// Shares a change of the superview's size among the flexible parts of one
// axis (leading margin, size, trailing margin) in proportion to their sizes.
void distribute(float delta, float sizes[3], const bool flexible[3], float out[3])
{
    // Example: delta 40, sizes {10, 100, 50}, width and right margin flexible: the total is 150,
    // so the width gets 40·100/150 ≈ 26.7 and the right margin 13.3.
    float total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        out[i] = 0;
        if (flexible[i]) {
            // Negative sizes count as 0.
            total += std::max(0.0f, sizes[i]);
            ++count;
        }
    }
    if (count == 0)
        return;
    for (int i = 0; i < 3; ++i) {
        // When every flexible part has zero size, the change is split evenly among them.
        if (flexible[i])
            out[i] = total > 0 ? delta * std::max(0.0f, sizes[i]) / total : delta / float(count);
    }
}

}  // namespace

void View::resizeSubviews(Size oldSize)
{
    if (!autoresizesSubviews_)
        return;
    Size newSize = bounds().size;
    // A copy is iterated, so changes to subviews_ during the loop cannot invalidate it.
    auto subviews = subviews_;
    for (const auto& subview : subviews)
        subview->autoresize(oldSize, newSize);
}

void View::autoresize(Size oldSuper, Size newSuper)
{
    unsigned mask = autoresizingMask_;
    if (mask == Autoresizing::None)
        return;
    Rect f = frame();
    float out[3];

    // Leading margin, size and trailing margin in the old superview; only the first two shares are
    // applied, since the trailing margin follows from them.
    float horizontal[3] = {f.origin.x, f.size.width, oldSuper.width - f.origin.x - f.size.width};
    bool flexH[3] = {(mask & Autoresizing::FlexibleLeftMargin) != 0, (mask & Autoresizing::FlexibleWidth) != 0,
        (mask & Autoresizing::FlexibleRightMargin) != 0};
    distribute(newSuper.width - oldSuper.width, horizontal, flexH, out);
    f.origin.x += out[0];
    f.size.width += out[1];

    float vertical[3] = {f.origin.y, f.size.height, oldSuper.height - f.origin.y - f.size.height};
    bool flexV[3] = {(mask & Autoresizing::FlexibleTopMargin) != 0, (mask & Autoresizing::FlexibleHeight) != 0,
        (mask & Autoresizing::FlexibleBottomMargin) != 0};
    distribute(newSuper.height - oldSuper.height, vertical, flexV, out);
    f.origin.y += out[0];
    f.size.height += out[1];

    // This goes through setFrame, so the view's own subviews may be autoresized in turn.
    setFrame(f);
}

void View::layoutIfNeeded()
{
    // The flag is cleared before layoutSubviews, so a setNeedsLayout made during layout is kept
    // for a later pass.
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    // Subviews are visited even when this view needed no layout itself.
    auto subviews = subviews_;
    for (const auto& subview : subviews)
        subview->layoutIfNeeded();
}

void View::sizeToFit()
{
    // The origin is kept, so the view grows or shrinks toward the right and bottom.
    Size size = sizeThatFits(bounds().size);
    Rect f = frame();
    setFrame({f.origin, size});
}

// Hierarchy -----------------------------------------------------------------

std::shared_ptr<Window> View::window() const
{
    const View* root = this;
    // holder keeps each ancestor alive while the raw pointer walks upward.
    std::shared_ptr<View> holder;
    while (auto parent = root->superview()) {
        holder = parent;
        root = holder.get();
    }
    // Only a tree whose root is a Window has a window; the const_cast lets a const method reach
    // shared_from_this.
    if (auto* window = dynamic_cast<const Window*>(root))
        return std::static_pointer_cast<Window>(const_cast<Window*>(window)->shared_from_this());
    return nullptr;
}

bool View::isDescendantOfView(const View* ancestor) const
{
    if (!ancestor)
        return false;
    std::shared_ptr<View> holder;
    for (const View* v = this; v; v = holder.get()) {
        if (v == ancestor)
            return true;
        holder = v->superview();
    }
    return false;
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow)
{
    if (oldWindow == newWindow)
        return;
    willMoveToWindow(newWindow);
    auto subviews = subviews_;
    for (const auto& subview : subviews)
        subview->notifyWindowChange(oldWindow, newWindow);
}

namespace {

void announceWindowMove(View& view)
{
    view.didMoveToWindow();
    auto subviews = view.subviews();
    for (const auto& subview : subviews)
        announceWindowMove(*subview);
}

}  // namespace

void View::attach(const std::shared_ptr<View>& view, size_t index)
{
    // Adding null, the view itself or one of this view's ancestors, which would form a cycle, does
    // nothing.
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return;
    auto self = std::static_pointer_cast<View>(weak_from_this().lock());
    // Re-adding an existing subview only reorders it, with no notifications; the index is clamped
    // to the list after the erase.
    if (view->superview().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        return;
    }
    // Keeps the view alive while it is detached from its old superview, whose list may hold the
    // last other reference.
    auto keepAlive = view;
    auto oldWindow = view->window();
    auto newWindow = window();
    // The order is will-move notices, detach from the old parent, insert here, link back, then
    // did-move notices, so didMoveToWindow runs after the new link exists.
    view->willMoveToSuperview(this);
    view->notifyWindowChange(oldWindow.get(), newWindow.get());
    view->detachFromSuperview();
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = self;
    view->didMoveToSuperview();
    if (oldWindow != newWindow)
        announceWindowMove(*view);
    didAddSubview(*view);
}

void View::detachFromSuperview()
{
    auto parent = superview();
    if (!parent)
        return;
    parent->willRemoveSubview(*this);
    auto& siblings = parent->subviews_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
    if (it != siblings.end())
        siblings.erase(it);
    superview_.reset();
}

void View::addSubview(const std::shared_ptr<View>& view) { attach(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) { attach(view, index); }

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end())
        return addSubview(view);
    size_t index = size_t(it - subviews_.begin()) + 1;
    // A view already before the sibling here shifts it down one when removed. Example: [a, v, b],
    // v above b: b is at 2, index 3 drops to 2, giving [a, b, v].
    if (view && view->superview().get() == this && std::find(subviews_.begin(), subviews_.end(), view) < it)
        --index;
    attach(view, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // An unknown sibling sends the view to the back, index 0, the last place hit testing reaches.
    if (it == subviews_.end())
        return insertSubview(view, 0);
    size_t index = size_t(it - subviews_.begin());
    if (view && view->superview().get() == this && std::find(subviews_.begin(), subviews_.end(), view) < it)
        --index;
    attach(view, index);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this)
        attach(view, subviews_.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this)
        attach(view, 0);
}

void View::exchangeSubviews(size_t first, size_t second)
{
    // Out-of-range indices are ignored; a swap sends no notifications.
    if (first < subviews_.size() && second < subviews_.size())
        std::swap(subviews_[first], subviews_[second]);
}

void View::removeFromSuperview()
{
    auto parent = superview();
    if (!parent)
        return;
    // Keeps this view alive once the superview drops its reference.
    auto self = sharedView();
    auto oldWindow = window();
    willMoveToSuperview(nullptr);
    notifyWindowChange(oldWindow.get(), nullptr);
    detachFromSuperview();
    didMoveToSuperview();
    if (oldWindow)
        announceWindowMove(*this);
}

// Coordinates ---------------------------------------------------------------

AffineTransform View::transformToRoot(const View** root) const
{
    AffineTransform t;
    const View* v = this;
    std::shared_ptr<View> holder;
    while (auto parent = v->superview()) {
        // Composes each view's transform to its superlayer from this view upward, stopping below
        // the root, so the result maps into the root's coordinates.
        t = t.concatenated(v->layer_->model().affineToSuperlayer());
        holder = parent;
        v = holder.get();
    }
    if (root)
        *root = v;
    return t;
}

AffineTransform View::transformToScreen() const
{
    const View* root = nullptr;
    AffineTransform t = transformToRoot(&root);
    // The root's own transform is added last, placing the root on the screen.
    return t.concatenated(root->layer_->model().affineToSuperlayer());
}

Point View::convertPointToView(Point p, const View* to) const
{
    if (!to)
        return transformToRoot(nullptr).apply(p);
    // Maps to the screen and back through the target's inverse, so views in different trees still
    // convert; a null target means this view's root.
    return transformToScreen().concatenated(to->transformToScreen().inverted()).apply(p);
}

Point View::convertPointFromView(Point p, const View* from) const
{
    if (!from)
        return transformToRoot(nullptr).inverted().apply(p);
    // Delegates to the other view's conversion toward this one.
    return from->convertPointToView(p, this);
}

Rect View::convertRectToView(const Rect& r, const View* to) const
{
    if (!to)
        return transformToRoot(nullptr).apply(r);
    return transformToScreen().concatenated(to->transformToScreen().inverted()).apply(r);
}

Rect View::convertRectFromView(const Rect& r, const View* from) const
{
    if (!from)
        return transformToRoot(nullptr).inverted().apply(r);
    return from->convertRectToView(r, this);
}

// Drawing -------------------------------------------------------------------

void View::drawRect(GraphicsContext&, const Rect&)
{
    // Reaching the base version means the view has no drawing of its own.
    inDefaultDrawRect_ = true;
}

namespace {

// Pixels along one side of a picture, as an image context makes it.
double pixelsAlong(float points, float scale)
{
    // Example: 50.25 points at scale 2 give 101 pixels; the 1e-6 keeps a product like 200.0000001
    // from rounding to 201. Non-positive and non-finite results give 0, and the result is capped
    // at the largest side.
    double pixels = std::ceil(double(points) * scale - 1e-6);
    return pixels > 0 && std::isfinite(pixels) ? std::min<double>(pixels, GraphicsContext::maximumPixelSide) : 0;
}

// `area` grown to whole pixels of a picture whose pixel grid starts at the
// bounds' origin (so a part lines up with the whole), within the bounds.
Rect alignedToPixels(const Rect& area, const Rect& bounds, float scale)
{
    if (area.isEmpty())
        return Rect::null();
    // Offsets are taken from the bounds' origin. Example at scale 2, origin 0: an area from 10.3
    // to 20.2 widens to 10.0 … 20.5.
    auto down = [scale](float offset) { return float(std::floor(double(offset) * scale) / scale); };
    auto up = [scale](float offset) { return float(std::ceil(double(offset) * scale) / scale); };
    float x0 = std::max(bounds.minX(), bounds.minX() + down(area.minX() - bounds.minX()));
    float y0 = std::max(bounds.minY(), bounds.minY() + down(area.minY() - bounds.minY()));
    float x1 = std::min(bounds.maxX(), bounds.minX() + up(area.maxX() - bounds.minX()));
    float y1 = std::min(bounds.maxY(), bounds.minY() + up(area.maxY() - bounds.minY()));
    // Also rejects NaN edges.
    if (!(x1 > x0) || !(y1 > y0))
        return Rect::null();
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::shared_ptr<DrawingBudget> View::drawingBudget() const
{
    std::shared_ptr<View> holder;
    for (const View* view = this; view; view = holder.get()) {
        // The nearest view with its own budget wins, searching up through superviews.
        if (view->drawingBudget_)
            return view->drawingBudget_;
        holder = view->superview();
    }
    return nullptr;
}

void View::releaseContents()
{
    layer_->setContents(nullptr);
    if (chargedBudget_)
        chargedBudget_->release(chargedBytes_);
    chargedBudget_.reset();
    chargedBytes_ = 0;
}

void View::displayIfNeeded(float scale)
{
    // Without a compositor's clip, what can be seen is what lies on the screen.
    Rect visible = bounds();
    // Only a view whose whole picture would exceed the pixel limit narrows drawing to the part on
    // the screen.
    if (drawsContent_ && double(visible.size.width) * scale * double(visible.size.height) * scale > maximumWholePicturePixels) {
        // A non-invertible transform leaves the whole bounds as the visible area.
        if (auto toBounds = transformToScreen().inverse())
            visible = toBounds->apply(Screen::mainScreen().bounds());
    }
    displayIfNeeded(scale, visible);
}

void View::displayIfNeeded(float scale, const Rect& visible)
{
    // A picture made at another scale must be redrawn.
    if (drawsContent_ && layer_->contents() && layer_->contents()->scale() != scale)
        needsDisplay_ = true;
    Rect bounds = this->bounds();
    bool partial = drawsContent_ && double(bounds.size.width) * scale * double(bounds.size.height) * scale > maximumWholePicturePixels;
    Rect area = partial ? alignedToPixels(visible.intersected(bounds), bounds, scale) : bounds;
    if (!needsDisplay_ && !waitsForRoom_) {
        // With no redraw pending, a partial picture is still redrawn when the visible area leaves
        // the part last drawn.
        if (!partial || area.isEmpty() || (layer_->contents() && layer_->contentsRect().contains(area)))
            return;
    }
    auto budget = drawsContent_ && !area.isEmpty() ? drawingBudget() : nullptr;
    if (budget && !budget->mayDrawNow()) {
        // Out of time for this frame: the old picture stays until the next.
        needsDisplay_ = true;
        return;
    }
    needsDisplay_ = false;
    waitsForRoom_ = false;
    // The old picture and its charge are released before a new reservation is made.
    releaseContents();
    if (!drawsContent_ || area.isEmpty())
        return;
    // Four bytes a pixel: 100 × 50 points at scale 2 reserve 200 · 100 · 4 = 80 000 bytes.
    size_t bytes = size_t(pixelsAlong(area.size.width, scale) * pixelsAlong(area.size.height, scale)) * 4;
    if (budget && !budget->reserve(bytes)) {
        // Shown without its picture; tried again at the next frame drawn,
        // when other views may have made room (which asks for no frame).
        waitsForRoom_ = true;
        return;
    }
    double started = budget ? RunLoop::realTime() : 0;
    chargedBudget_ = budget;
    chargedBytes_ = bytes;
    auto context = GraphicsContext::createImageContext(area.size, scale, false);
    // Shifts drawing so the area's origin lands at the image's top-left corner.
    context->translate(-area.origin.x, -area.origin.y);
    inDefaultDrawRect_ = false;
    drawRect(*context, area);
    // The base drawRect ran, so drawsContent_ is turned off, later calls skip drawing, and the
    // reservation is returned.
    if (inDefaultDrawRect_) {
        drawsContent_ = false;
        releaseContents();
        return;
    }
    // Only the drawing time counts against the budget.
    if (budget)
        budget->spend(RunLoop::realTime() - started);
    // A whole picture is set with a null rect; a partial one records which part of the bounds it
    // covers.
    layer_->setContents(context->takeImage(), partial ? area : Rect::null());
}

// Events --------------------------------------------------------------------

bool View::pointInside(Point p, const Event*) const { return bounds().contains(p); }

std::shared_ptr<View> View::hitTest(Point p, const Event* event)
{
    // Hidden, non-interactive or nearly transparent views (alpha under 0.01) and their subtrees
    // cannot be hit.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01f)
        return nullptr;
    if (!pointInside(p, event))
        return nullptr;
    auto subviews = subviews_;
    // Front-most subviews, at the end of the list, are tested first, each with the point in its
    // own coordinates.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        auto toSubview = (*it)->layer_->model().affineToSuperlayer().inverse();
        // A subview whose transform cannot be inverted is skipped.
        if (!toSubview)
            continue;
        if (auto hit = (*it)->hitTest(toSubview->apply(p), event))
            return hit;
    }
    // No subview took the point, so this view is the hit.
    return sharedView();
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // The controller managing this view comes before its superview.
    if (auto controller = viewController_.lock())
        return controller;
    return superview();
}

// Animation blocks ----------------------------------------------------------

void View::beginAnimations(const std::string& animationID, std::any context) { ViewAnimationBlock::begin(animationID, std::move(context)); }
void View::commitAnimations() { ViewAnimationBlock::commit(); }

namespace {

// Settings outside an open block are ignored.
template<typename Change>
void changeOpenBlock(Change change)
{
    if (auto* block = ViewAnimationBlock::open())
        change(*block);
}

}  // namespace

void View::setAnimationDuration(double seconds) { changeOpenBlock([&](auto& b) { b.setDuration(seconds); }); }
void View::setAnimationDelay(double seconds) { changeOpenBlock([&](auto& b) { b.setDelay(seconds); }); }
void View::setAnimationCurve(ViewAnimationCurve curve) { changeOpenBlock([&](auto& b) { b.setCurve(curve); }); }
void View::setAnimationBeginsFromCurrentState(bool flag) { changeOpenBlock([&](auto& b) { b.setBeginsFromCurrentState(flag); }); }
void View::setAnimationDelegate(std::weak_ptr<void> delegate) { changeOpenBlock([&](auto& b) { b.setDelegate(std::move(delegate)); }); }

void View::setAnimationWillStartSelector(AnimationWillStartSelector selector)
{
    changeOpenBlock([&](auto& b) { b.setWillStartSelector(std::move(selector)); });
}

void View::setAnimationDidStopSelector(AnimationDidStopSelector selector)
{
    changeOpenBlock([&](auto& b) { b.setDidStopSelector(std::move(selector)); });
}

void View::setAnimationTransition(ViewAnimationTransition transition, const std::shared_ptr<View>& container, bool cache)
{
    changeOpenBlock([&](auto& b) { b.setTransition(transition, container, cache); });
}

void View::setAnimationsEnabled(bool enabled) { ViewAnimationBlock::setEnabled(enabled); }
bool View::areAnimationsEnabled() { return ViewAnimationBlock::isEnabled(); }

}  // namespace platform
