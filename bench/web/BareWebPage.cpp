// The anchor for the web benchmark's memory figures: a bare program that
// shows one page in an engine view the way the engine's own examples do,
// nothing of ours around it. Usage: bare_web_page PROXY URL. It prints
// "loaded SECONDS" once the page has loaded and runs until its input closes.

#include <chrono>
#include <cstdio>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

std::chrono::steady_clock::time_point started;

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    std::printf("loaded %.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::fflush(stdout);
}

gboolean onInput(GIOChannel*, GIOCondition, gpointer)
{
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROXY URL\n", argv[0]);
        return 2;
    }
    started = std::chrono::steady_clock::now();
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(argv[1], nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    GtkWidget* window = gtk_offscreen_window_new();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_widget_set_size_request(GTK_WIDGET(view), 640, 744);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);
    webkit_web_view_load_uri(view, argv[2]);
    gtk_main();
    g_io_channel_unref(input);
    gtk_widget_destroy(window);
    return 0;
}
