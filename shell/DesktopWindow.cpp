/*
 * Shows the platform's screen in a GTK window and turns the window's input into touches and keys.
 * The constructor sizes a drawing area from the screen and the scale, and connects draw, mouse,
 * key, tick, destroy and SIGINT/SIGTERM callbacks, each given this. Input handlers end in
 * redraw(), which only queues a GTK draw that onDraw fills from the compositor. onDestroy marks
 * the window closed, nulls both widget pointers and quits gtk_main, so close(), redraw() and the
 * destructor check them before touching widgets.
 */
#include "shell/DesktopWindow.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/KeyboardInput.h"

#include <clocale>
#include <csignal>
#include <glib-unix.h>

namespace shell {

using namespace platform;

bool DesktopWindow::initializeToolkit(int* argc, char*** argv)
{
    // gtk_init_check returns false when no display can be opened, where gtk_init would end the
    // process.
    if (!gtk_init_check(argc, argv))
        return false;
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

DesktopWindow::DesktopWindow(const std::string& title, float scale) : scale_(scale)
{
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);

    screen_ = gtk_drawing_area_new();
    // At scale 2 each screen point is 2 by 2 window pixels; the product is truncated to whole
    // pixels.
    gtk_widget_set_size_request(screen_, static_cast<int>(Screen::Width * scale), static_cast<int>(Screen::Height * scale));
    gtk_widget_add_events(screen_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    gtk_widget_set_can_focus(screen_, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), screen_);

    g_signal_connect(screen_, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(screen_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(screen_, "button-release-event", G_CALLBACK(onButtonRelease), this);
    g_signal_connect(screen_, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
    gtk_widget_add_tick_callback(screen_, onTick, this, nullptr);

    runLoopSource_ = std::make_unique<RunLoopSource>(didRunLoop, this);
    // Ctrl-C and kill close the window the same way its close button does.
    for (int signal : { SIGINT, SIGTERM })
        signalSources_.push_back(g_unix_signal_add(signal, onSignal, this));
}

DesktopWindow::~DesktopWindow()
{
    // Each source carries this, so they are removed before the object goes.
    for (guint source : signalSources_)
        g_source_remove(source);
    runLoopSource_.reset();
    if (!closed_ && window_)
        gtk_widget_destroy(window_);
}

void DesktopWindow::show()
{
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(screen_);
}

void DesktopWindow::run()
{
    show();
    // If the window was destroyed before run(), no destroy would come to quit gtk_main, so it is
    // not entered.
    if (!closed_)
        gtk_main();
}

void DesktopWindow::close()
{
    if (!closed_ && window_)
        gtk_widget_destroy(window_);
}

void DesktopWindow::redraw()
{
    if (screen_ && !closed_)
        gtk_widget_queue_draw(screen_);
}

// Window pixels to screen points, and the finger's step to the application.
void DesktopWindow::touch(TouchPhase phase, double x, double y)
{
    // At scale 2 a click at window pixel (100, 60) reaches the application as point (50, 30).
    Application::shared().handleTouch(phase, { static_cast<float>(x / scale_), static_cast<float>(y / scale_) });
    redraw();
}

void DesktopWindow::didRunLoop(void* self) { static_cast<DesktopWindow*>(self)->redraw(); }

gboolean DesktopWindow::onDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    std::shared_ptr<Image> image;
    {
        RunLoop::WorkScope work;
        image = Compositor(self->scale_).renderScreen();
    }
    // The image was rendered at scale_, already the drawing area's pixel size, so it is painted at
    // the origin unscaled.
    cairo_set_source_surface(cr, image->cairoSurface(), 0, 0);
    cairo_paint(cr);
    return TRUE;
}

gboolean DesktopWindow::onButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    // Double-click events come after the two presses they repeat: ignore them.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS)
        return FALSE;
    gtk_widget_grab_focus(widget);
    self->fingerDown_ = true;
    self->touch(TouchPhase::Began, event->x, event->y);
    return TRUE;
}

gboolean DesktopWindow::onMotion(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    if (!self->fingerDown_)
        return FALSE;
    self->touch(TouchPhase::Moved, event->x, event->y);
    return TRUE;
}

gboolean DesktopWindow::onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    // A release of another button, or one whose press was not taken here, is passed on to GTK.
    if (event->button != 1 || !self->fingerDown_)
        return FALSE;
    self->fingerDown_ = false;
    self->touch(TouchPhase::Ended, event->x, event->y);
    return TRUE;
}

gboolean DesktopWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    bool taken = false;
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        taken = KeyboardInput::pressKey("Return");
        break;
    case GDK_KEY_BackSpace:
        taken = KeyboardInput::pressKey("BackSpace");
        break;
    case GDK_KEY_F12:
        // F12 counts as handled only when there is a panel; togglePanel is called either way.
        taken = self->inspector_.hasPanel();
        self->inspector_.togglePanel();
        break;
    default:
        // Keys below 0x20 (control characters, and 0 for keys without a character) and Ctrl or Alt
        // combinations are not typed; 'a' gives 0x61 and inserts "a".
        if (gunichar character = gdk_keyval_to_unicode(event->keyval); character >= 0x20 && !(event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
            char utf8[8] = {};
            g_unichar_to_utf8(character, utf8);
            taken = KeyboardInput::insertText(utf8);
        }
    }
    if (taken)
        self->redraw();
    return taken;
}

gboolean DesktopWindow::onTick(GtkWidget*, GdkFrameClock*, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    // Animations move on the clock, not on run-loop work: redraw every frame
    // while anything on screen is still moving.
    bool animating = Compositor::isAnimating(Application::shared().windows(), Clock::shared().now());
    // One more frame after the last movement shows where it came to rest.
    if (animating || self->animating_)
        self->redraw();
    self->animating_ = animating;
    return G_SOURCE_CONTINUE;
}

gboolean DesktopWindow::onSignal(gpointer data)
{
    static_cast<DesktopWindow*>(data)->close();
    // The source stays installed; later signals call close(), which does nothing once the window
    // is closed.
    return G_SOURCE_CONTINUE;
}

void DesktopWindow::onDestroy(GtkWidget*, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    self->closed_ = true;
    self->screen_ = nullptr;
    self->window_ = nullptr;
    // Only quits a running main loop, as opposed to when the destructor or a close before run()
    // destroys the window.
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

}  // namespace shell
