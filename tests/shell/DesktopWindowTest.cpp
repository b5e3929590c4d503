/*
 * Tests the GTK desktop shell, which shows the platform window at a pixel scale, turns mouse
 * buttons and drags into one-finger touches in screen points, runs posts, timers and the web
 * engine from GLib's main loop, and toggles an inspector panel on F12. The fixture sets up the
 * toolkit, skipping when there is no display, and resets the shared Application around each test.
 * Its helpers build synthetic GDK events and pump GLib's loop until a condition holds or ten real
 * seconds pass. A separate test checks that starting the toolkit under a comma locale leaves
 * machine-read numbers with their point.
 */
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewDelegate.h"
#include "shell/DesktopWindow.h"

#include "CommaDecimalLocale.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>

using namespace platform;

namespace {

// A view that records the touches it gets, in screen points.
class TouchRecorder : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet& touches, const Event&) override { record("began", touches); }
    void touchesMoved(const TouchSet& touches, const Event&) override { record("moved", touches); }
    void touchesEnded(const TouchSet& touches, const Event&) override { record("ended", touches); }

    std::vector<std::string> log;

private:
    // Only the first touch of the set is logged; asking for the location in no view gives screen
    // points, truncated to whole numbers for the log.
    void record(const char* phase, const TouchSet& touches)
    {
        Point p = touches.front()->locationInView(nullptr);
        log.push_back(std::string(phase) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
};

class DesktopWindowTest : public ::testing::Test {
protected:
    // The skip comes before the reset, so without a display the shared Application is never
    // touched; resetting it gives each test a fresh application state.
    void SetUp() override
    {
        // The accessibility bridge's bus connection is never freed; tests do not need it.
        ::setenv("NO_AT_BRIDGE", "1", 1);
        if (!shell::DesktopWindow::initializeToolkit(nullptr, nullptr))
            GTEST_SKIP() << "no display";
        Application::shared().resetForTesting();
    }
    void TearDown() override { Application::shared().resetForTesting(); }

    // Runs GLib's loop until `done` or a real-time deadline.
    static bool iterateUntil(const std::function<bool()>& done)
    {
        // The deadline is measured in real time, so a condition that never comes true fails the
        // test after ten seconds instead of hanging it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE) || g_main_context_iteration(nullptr, TRUE);
        return done();
    }

    // The window field gets its own reference because gdk_event_free releases it along with the
    // event.
    static void sendButton(GtkWidget* widget, GdkEventType type, double x, double y)
    {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }

    static void sendMotion(GtkWidget* widget, double x, double y)
    {
        GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
        event->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->motion.x = x;
        event->motion.y = y;
        // Button 1 held in the state mask makes this motion a drag, which reaches the view as a
        // moved touch.
        event->motion.state = GDK_BUTTON1_MASK;
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
};

}  // namespace

TEST_F(DesktopWindowTest, MouseBecomesOneFingerInScreenPoints)
{
    auto window = Window::create({ 0, 0, 320, 480 });
    auto recorder = std::make_shared<TouchRecorder>(Rect(0, 0, 320, 480));
    window->addSubview(recorder);
    window->makeKeyAndVisible();

    // With scale 2 the 320-point screen is allocated 640 pixels wide, as checked below.
    shell::DesktopWindow desktop("test", 2);
    desktop.show();
    ASSERT_TRUE(iterateUntil([&] { return gtk_widget_get_mapped(desktop.screenWidget()); }));
    int width = gtk_widget_get_allocated_width(desktop.screenWidget());
    EXPECT_EQ(width, 640);

    // What the window shows is the compositor's screen at 2x.
    recorder->setBackgroundColor(Color(1, 0, 0, 1));
    cairo_surface_t* shown = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 960);
    cairo_t* cr = cairo_create(shown);
    gtk_widget_draw(desktop.screenWidget(), cr);
    cairo_destroy(cr);
    cairo_surface_flush(shown);
    // ARGB32 pixels are read as native 32-bit words, so opaque red reads 0xFFFF0000; pixel (300,
    // 500) is point (150, 250), inside the red recorder.
    auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shown));
    EXPECT_EQ(pixels[500 * 640 + 300], 0xFFFF0000u);
    cairo_surface_destroy(shown);

    sendButton(desktop.screenWidget(), GDK_BUTTON_PRESS, 100, 200);
    sendMotion(desktop.screenWidget(), 120, 240);
    sendButton(desktop.screenWidget(), GDK_BUTTON_RELEASE, 140, 260);
    // Each pixel coordinate is halved by the scale: (100, 200) becomes 50,100, (120, 240) becomes
    // 60,120 and (140, 260) becomes 70,130.
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "began 50,100", "moved 60,120", "ended 70,130" }));

    desktop.close();
    EXPECT_TRUE(desktop.isClosed());
}

TEST_F(DesktopWindowTest, PostsFromOtherThreadsAndTimersRunInsideGLibsLoop)
{
    shell::DesktopWindow desktop("test", 1);
    desktop.show();
    std::atomic<bool> posted = false;
    // The post comes from another thread, so it only runs if it wakes GLib's loop, which the main
    // thread is pumping.
    std::thread poster([&] { RunLoop::main().post([&] { posted = true; }); });
    EXPECT_TRUE(iterateUntil([&] { return posted.load(); }));
    poster.join();

    bool fired = false;
    // A one-shot 50 ms timer must fire from GLib's loop as well, with nothing else driving the run
    // loop.
    auto timer = Timer::scheduled(0.05, false, [&](Timer&) { fired = true; });
    EXPECT_TRUE(iterateUntil([&] { return fired; }));
    desktop.close();
}

// GTK adopts the user's locale when it starts; numbers written and read for
// machines (the location cache, queries, JSON) must keep their point.
TEST(DesktopWindowToolkitTest, NumbersKeepTheirPointUnderACommaLocale)
{
    testing_support::CommaDecimalLocale comma;
    // An empty name means no comma locale could be made, so the test cannot run.
    if (comma.name().empty())
        GTEST_SKIP() << "cannot compile a locale";
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::unsetenv("LC_ALL");
    ::setenv("LC_NUMERIC", comma.name().c_str(), 1);
    // LC_ALL is unset above so that LC_NUMERIC is the setting in force when the toolkit adopts the
    // user's locale.
    if (!shell::DesktopWindow::initializeToolkit(nullptr, nullptr))
        GTEST_SKIP() << "no display";
    char text[32];
    // Both printf's "%f" and strtod follow LC_NUMERIC, so a comma here would show that the
    // toolkit's locale leaked into number formatting.
    std::snprintf(text, sizeof text, "%f", 1.5);
    EXPECT_STREQ(text, "1.500000");
    EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
}

// The web engine's work arrives through GLib's loop; in the desktop window
// that loop is the outer one and nothing else drives the run loop.
TEST_F(DesktopWindowTest, AWebPageLoadsAndShowsUnderTheWindowsLoop)
{
    // The container directory is pointed at a fresh temporary directory before the sandbox scope
    // is entered.
    testing_support::TemporaryDirectory container;
    ::setenv("TW_CONTAINER_DIR", container.path().c_str(), 1);
    testing_support::SandboxScope sandbox;
    struct Finished : WebViewDelegate {
        int count = 0;
        void webViewDidFinishLoad(WebView&) override { ++count; }
    };
    auto finished = std::make_shared<Finished>();
    auto window = Window::create({0, 0, 320, 480});
    auto page = WebView::create({0, 20, 320, 460});
    window->addSubview(page);
    window->makeKeyAndVisible();
    page->setDelegate(finished);

    shell::DesktopWindow desktop("test", 2);
    desktop.show();
    page->loadRequest(URLRequest::fromString("http://www.demo.test/"));
    // A finished load alone is not enough; the page's content generation must also have moved past
    // zero before the title is checked.
    EXPECT_TRUE(iterateUntil([&] { return finished->count > 0 && page->contentGeneration() > 0; }));
    EXPECT_EQ(page->title(), "Demo Web");
    desktop.close();
    page->removeFromSuperview();
    // The view is detached and released only after the window is closed.
    page.reset();
    // The engine's answers to the cancelled work free what they hold; a
    // ticking source keeps the blocking iterations short.
    guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Half a second of blocking iterations lets the engine's answers to the cancelled work arrive
    // before the test ends.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settle)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

// F12 opens the ad inspector's panel and closes it again; a program without
// an inspector takes no notice of the key.
TEST_F(DesktopWindowTest, F12TogglesTheInspectorPanel)
{
    shell::DesktopWindow desktop("test", 1);
    desktop.show();
    ASSERT_TRUE(iterateUntil([&] { return gtk_widget_get_mapped(desktop.screenWidget()); }));
    GtkWidget* toplevel = gtk_widget_get_toplevel(desktop.screenWidget());
    auto pressF12 = [&] {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
        event->key.keyval = GDK_KEY_F12;
        gboolean taken = FALSE;
        // The key event goes straight to the toplevel's key-press-event signal; taken reports
        // whether a handler claimed it.
        g_signal_emit_by_name(toplevel, "key-press-event", event, &taken);
        gdk_event_free(event);
        return taken == TRUE;
    };
    // Without inspector hooks the key is left unclaimed.
    EXPECT_FALSE(pressF12()) << "no inspector";

    bool open = false;
    std::vector<bool> asked;
    shell::InspectorHooks hooks;
    hooks.showPanel = [&](bool show) {
        asked.push_back(show);
        open = show;
    };
    hooks.isPanelOpen = [&] { return open; };
    desktop.setInspector(hooks);
    // isPanelOpen picks the direction: the first press finds the panel closed and asks to show it,
    // the second finds it open and asks to hide it.
    EXPECT_TRUE(pressF12());
    EXPECT_TRUE(pressF12());
    EXPECT_EQ(asked, (std::vector<bool> {true, false}));
    desktop.close();
}
