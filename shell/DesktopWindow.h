#pragma once

#include "platform/ui/Touch.h"
#include "shell/InspectorHooks.h"
#include "shell/RunLoopSource.h"

#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <vector>

namespace shell {

// The phone's screen in a desktop window: the compositor's image at 1 or 2
// pixels a point, mouse presses, drags and releases as one finger, key
// presses to the first responder. The platform's run loop runs inside GTK's
// main loop; closing the window ends run().
class DesktopWindow {
public:
    // Opens the display. GTK adopts the user's locale; numbers written or
    // read for machines (files, queries, JSON) keep the C locale's form.
    static bool initializeToolkit(int* argc, char*** argv);

    // Call only after initializeToolkit succeeded.
    DesktopWindow(const std::string& title, float scale);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void show();
    // Shows the window and runs until it is closed.
    void run();
    // As if the user closed the window.
    void close();
    bool isClosed() const { return closed_; }

    // F12 opens and closes the ad inspector's panel.
    void setInspector(InspectorHooks hooks) { inspector_ = std::move(hooks); }

    // The drawing area that stands for the screen (tests send it events).
    GtkWidget* screenWidget() const { return screen_; }

private:
    static gboolean onDraw(GtkWidget*, cairo_t*, gpointer self);
    static gboolean onButtonPress(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean onButtonRelease(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean onMotion(GtkWidget*, GdkEventMotion*, gpointer self);
    static gboolean onKeyPress(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer self);
    static void onDestroy(GtkWidget*, gpointer self);
    static gboolean onSignal(gpointer self);
    static void didRunLoop(void* self);

    void redraw();
    void touch(platform::TouchPhase, double x, double y);

    float scale_;
    GtkWidget* window_ = nullptr;
    GtkWidget* screen_ = nullptr;
    std::unique_ptr<RunLoopSource> runLoopSource_;
    std::vector<guint> signalSources_;
    InspectorHooks inspector_;
    bool fingerDown_ = false;
    bool closed_ = false;
    bool animating_ = false;
};

}  // namespace shell
