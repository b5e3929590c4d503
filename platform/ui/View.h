#pragma once

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ViewAnimationTypes.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DrawingBudget;
class GraphicsContext;
class ViewController;
class Window;

// A rectangle of the screen that draws, takes touches and holds subviews.
// Views are shared: a superview owns its subviews, the back reference to the
// superview is weak. Geometry lives in the view's layer (model values); what
// is seen is the layer's presentation at the clock's time.
//
// Subclasses draw by overriding drawRect (the result is cached until
// setNeedsDisplay), lay out subviews in layoutSubviews, handle touches by
// overriding the Responder methods and may narrow hit testing with
// pointInside. Make them with std::make_shared or a create() of their own;
// the constructor takes the frame.
class View : public Responder {
public:
    static std::shared_ptr<View> create(const Rect& frame = {});
    explicit View(const Rect& frame = {});
    ~View() override;

    View(const View&) = delete;
    View& operator=(const View&) = delete;

    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }

    // Geometry (animatable inside an animation block).
    Rect frame() const;
    void setFrame(const Rect&);
    Rect bounds() const { return layer_->model().bounds; }
    void setBounds(const Rect&);
    Point center() const { return layer_->model().position; }
    void setCenter(Point);
    AffineTransform transform() const { return layer_->model().transform.affinePart(); }
    void setTransform(const AffineTransform&);

    // Appearance.
    float alpha() const { return layer_->model().opacity; }
    void setAlpha(float);
    bool isHidden() const { return layer_->model().hidden; }
    virtual void setHidden(bool);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // Nothing means no background (clear).
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color>);
    bool clipsToBounds() const { return layer_->model().masksToBounds; }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first, back to front) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool flag) { autoresizesSubviews_ = flag; }

    // Hierarchy.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<Window> window() const;
    void addSubview(const std::shared_ptr<View>&);
    void insertSubview(const std::shared_ptr<View>&, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>&, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>&, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>&);
    void sendSubviewToBack(const std::shared_ptr<View>&);
    void exchangeSubviews(size_t first, size_t second);
    void removeFromSuperview();
    bool isDescendantOfView(const View* ancestor) const;

    // Notifications for subclasses.
    virtual void didAddSubview(View&) {}
    virtual void willRemoveSubview(View&) {}
    virtual void willMoveToSuperview(View*) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window*) {}
    virtual void didMoveToWindow() {}

    // Layout.
    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size) const { return bounds().size; }
    void sizeToFit();

    // Coordinate conversion between any two views, in the same window or
    // not. A null view means the window (or the root view) of this one.
    Point convertPointToView(Point, const View* to) const;
    Point convertPointFromView(Point, const View* from) const;
    Rect convertRectToView(const Rect&, const View* to) const;
    Rect convertRectFromView(const Rect&, const View* from) const;
    // From this view's bounds to screen coordinates, using model values.
    AffineTransform transformToScreen() const;

    // Drawing. The view's drawRect output is cached in its layer until
    // setNeedsDisplay; the compositor redraws it when it next renders.
    virtual void drawRect(GraphicsContext&, const Rect& dirtyRect);
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    // Draws into the layer's cache now if needed (the compositor calls this).
    // `visible` is the part of the bounds that can reach the screen: a view
    // whose whole picture would pass maximumWholePicturePixels keeps only
    // that part, and draws again when more of it comes into view.
    void displayIfNeeded(float scale);
    void displayIfNeeded(float scale, const Rect& visible);
    static constexpr double maximumWholePicturePixels = 1024.0 * 1024.0;

    // The cached drawing of this view and every view below it is charged to
    // `budget` (docs/ui.md); null: to the budget above, if any.
    void setDrawingBudget(std::shared_ptr<DrawingBudget> budget) { drawingBudget_ = std::move(budget); }
    // This view's budget or its nearest ancestor's.
    std::shared_ptr<DrawingBudget> drawingBudget() const;

    Layer& layer() const { return *layer_; }
    const std::shared_ptr<Layer>& sharedLayer() const { return layer_; }

    // Hit testing, in this view's bounds coordinates; uses model geometry.
    virtual std::shared_ptr<View> hitTest(Point, const Event*);
    virtual bool pointInside(Point, const Event*) const;

    std::shared_ptr<Responder> nextResponder() const override;
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }

    // View animation blocks: property changes made between begin and commit
    // animate from their old values to the new ones.
    static void beginAnimations(const std::string& animationID = {}, std::any context = {});
    static void commitAnimations();
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(ViewAnimationCurve);
    static void setAnimationBeginsFromCurrentState(bool);
    // The selectors run only while the delegate is alive.
    static void setAnimationDelegate(std::weak_ptr<void> delegate);
    static void setAnimationWillStartSelector(AnimationWillStartSelector);
    static void setAnimationDidStopSelector(AnimationDidStopSelector);
    static void setAnimationTransition(ViewAnimationTransition, const std::shared_ptr<View>& container, bool cache);
    static void setAnimationsEnabled(bool);
    static bool areAnimationsEnabled();

private:
    friend class ViewController;
    friend class Window;

    void changeModel(LayerKeyPath::Property, const AnimationValue&);
    void resizeSubviews(Size oldSize);
    void autoresize(Size oldSuperSize, Size newSuperSize);
    void detachFromSuperview();
    void attach(const std::shared_ptr<View>&, size_t index);
    void notifyWindowChange(Window* oldWindow, Window* newWindow);
    AffineTransform transformToRoot(const View** root) const;
    void releaseContents();

    std::shared_ptr<Layer> layer_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> viewController_;
    std::optional<Color> backgroundColor_;
    std::shared_ptr<DrawingBudget> drawingBudget_;
    // What the cached picture is charged to, and how much.
    std::shared_ptr<DrawingBudget> chargedBudget_;
    size_t chargedBytes_ = 0;
    unsigned autoresizingMask_ = Autoresizing::None;
    int tag_ = 0;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    bool autoresizesSubviews_ = true;
    bool needsDisplay_ = true;
    // Refused by its drawing budget for want of room.
    bool waitsForRoom_ = false;
    bool needsLayout_ = true;
    bool drawsContent_ = true;
    bool inDefaultDrawRect_ = false;
};

}  // namespace platform
