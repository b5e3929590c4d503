#pragma once

#include "platform/ui/View.h"

namespace platform {

// A root view placed on the screen. Windows are hidden until shown; the
// visible ones are stacked by level, then by the order they were shown or
// made key. One window at a time is the key window, which receives the
// application's attention. A window's frame is in screen coordinates.
class Window : public View {
public:
    static constexpr float LevelNormal = 0;
    static constexpr float LevelAlert = 2000;
    static constexpr float LevelStatusBar = 1000;

    static std::shared_ptr<Window> create(const Rect& frame);
    explicit Window(const Rect& frame);
    ~Window() override;

    float windowLevel() const { return level_; }
    void setWindowLevel(float level);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    // Hiding takes the window off the screen (and from key); showing puts it
    // in front of the windows of its level.
    void setHidden(bool hidden) override;

    Point convertPointToWindow(Point, const Window* other) const;
    Point convertPointFromWindow(Point, const Window* other) const;
    Rect convertRectToWindow(const Rect&, const Window* other) const;
    Rect convertRectFromWindow(const Rect&, const Window* other) const;

    // Delivers a touch event to the views of the touches.
    virtual void sendEvent(const Event&);

    std::shared_ptr<Responder> nextResponder() const override;

    // Stacking order among windows of the same level (the application sets it).
    uint64_t orderNumber() const { return order_; }

private:
    friend class Application;
    float level_ = LevelNormal;
    uint64_t order_ = 0;
};

}  // namespace platform
