#include "platform/web/WebEngine.h"

#include "platform/core/AppContainer.h"
#include "platform/core/FileManager.h"
#include "platform/net/SandboxMode.h"
#include "platform/web/GLibEventSource.h"
#include "platform/web/VirtualDisplay.h"

#include <cstdlib>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform {

std::string WebEngine::dataDirectory()
{
    return FileManager::appendingPathComponent(AppContainer::containerDirectory(), "Library/WebKit");
}

std::string WebEngine::cacheDirectory()
{
    return FileManager::appendingPathComponent(AppContainer::containerDirectory(), "Library/Caches/WebKit");
}

WebEngine* WebEngine::shared()
{
    static WebEngine* engine = []() -> WebEngine* {
        // Offscreen widgets have nobody to read them aloud: no accessibility
        // bus connection for a toolkit started only for the engine.
        setenv("NO_AT_BRIDGE", "1", 0);
        if (!gdk_display_get_default()) {
            // Headless on a machine with no display, pages are drawn on a
            // private virtual one.
            VirtualDisplay::provideForProcess();
            if (!gtk_init_check(nullptr, nullptr))
                return nullptr;
        }
        return new WebEngine;
    }();
    return engine;
}

WebEngine::WebEngine()
{
    // The content is drawn into memory we composite ourselves; GPU buffers
    // shared with the display would not reach our frame.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    std::string data = dataDirectory();
    std::string cache = cacheDirectory();
    (void)FileManager::createDirectory(data, true);
    (void)FileManager::createDirectory(cache, true);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
    std::string cookieFile = FileManager::appendingPathComponent(data, "cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(cookies, cookieFile.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(manager);
    applyProxySettings();
    GLibEventSource::installOnMainRunLoop();
    anchor_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr)));
}

WebKitWebView* WebEngine::createView()
{
    applyProxySettings();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor_, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    return view;
}

void WebEngine::applyProxySettings()
{
    // The one place the engine's proxy is decided: the whole engine goes
    // through the sandbox, which serves its ".test" hosts and refuses others;
    // outside sandbox mode the system's own proxy setting holds.
    std::optional<std::string> proxy = SandboxMode::proxyURL();
    if (appliedProxy_ && *appliedProxy_ == proxy)
        return;
    appliedProxy_ = proxy;
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context_);
    if (proxy) {
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy->c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    } else {
        webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    }
}

}  // namespace platform
