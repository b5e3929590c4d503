#include "platform/web/WebEngine.h"

#include "platform/core/AppContainer.h"
#include "platform/core/FileManager.h"
#include "platform/net/SandboxMode.h"
#include "platform/web/GLibEventSource.h"
#include "platform/web/VirtualDisplay.h"

#include "platform/core/Log.h"
#include "platform/core/ProcessMemory.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtk/gtk.h>
#include <unistd.h>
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
    // A hostile page must not take the machine: past its limit a content
    // process is killed (its views hear of it and close their page), and
    // the engine is asked to shed memory well before that. The poll is
    // frequent, so a runaway page is caught within a second or so.
    WebKitMemoryPressureSettings* network = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(network, networkProcessMemoryLimitMB);
    webkit_memory_pressure_settings_set_poll_interval(network, 1.0);
    webkit_website_data_manager_set_memory_pressure_settings(network);
    webkit_memory_pressure_settings_free(network);
    GLibEventSource::installOnMainRunLoop();
}

void WebEngine::startContext()
{
    if (context_)
        return;
    compactTimeout_.cancel();
    watchMemorySoon();
    std::string data = dataDirectory();
    std::string cache = cacheDirectory();
    (void)FileManager::createDirectory(data, true);
    (void)FileManager::createDirectory(cache, true);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitMemoryPressureSettings* content = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(content, webProcessMemoryLimitMB);
    webkit_memory_pressure_settings_set_conservative_threshold(content, 0.4);
    webkit_memory_pressure_settings_set_strict_threshold(content, 0.6);
    webkit_memory_pressure_settings_set_kill_threshold(content, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(content, 1.0);
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, "memory-pressure-settings", content, nullptr));
    webkit_memory_pressure_settings_free(content);
    // Landing pages are seen once: the small caches of a document viewer,
    // not a browser's page cache of everything visited.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
    std::string cookieFile = FileManager::appendingPathComponent(data, "cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(cookies, cookieFile.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(manager);
    appliedProxy_.reset();
    applyProxySettings();
    anchor_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr)));
}

void WebEngine::prestart()
{
    startContext();
    // A blank page in the hidden anchor has the engine start its content
    // and network processes now, before the first page needs them.
    if (!anchorStarted_) {
        anchorStarted_ = true;
        webkit_web_view_load_uri(anchor_, "about:blank");
    }
    if (viewCount_ == 0)
        scheduleRelease();
}

void WebEngine::viewWillStart() { ++viewCount_; releaseTimeout_.cancel(); }

void WebEngine::viewDidEnd()
{
    if (viewCount_ > 0 && --viewCount_ == 0)
        scheduleRelease();
}

void WebEngine::scheduleRelease()
{
    releaseTimeout_.start(static_cast<unsigned>(idleReleaseSeconds * 1000), [this] { releaseContext(); });
}

void WebEngine::releaseContext()
{
    // No view needs the engine: its processes end with its context, and
    // the next view starts them afresh.
    if (!context_ || viewCount_ > 0)
        return;
    g_object_unref(anchor_);
    anchor_ = nullptr;
    anchorStarted_ = false;
    g_object_unref(context_);
    context_ = nullptr;
    memoryWatch_.cancel();
    // Once the engine has finished letting go, what it leaves in this
    // process goes too: the heap it freed, and its libraries' code, which
    // the next page maps again.
    compactTimeout_.start(static_cast<unsigned>(compactDelaySeconds * 1000), [this] { compact(); });
}

void WebEngine::compact()
{
    if (context_)
        return;
    ProcessMemory::returnFreedHeap();
    ProcessMemory::reclaimMappedFiles({reinterpret_cast<const void*>(&webkit_web_view_new), reinterpret_cast<const void*>(&jsc_context_new)});
}

WebKitWebView* WebEngine::createView(WebKitUserContentManager* content)
{
    startContext();
    applyProxySettings();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor_, "user-content-manager", content, nullptr));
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
    if (!context_)
        return;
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

std::vector<WebEngine::Process> WebEngine::processes()
{
    std::vector<Process> found;
    for (pid_t pid : ProcessMemory::childProcesses(getpid())) {
        std::string name;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
        // The kernel keeps 15 bytes of a name.
        bool content = name.starts_with("WebKitWebProces");
        if (!content && !name.starts_with("WebKitNetworkPr"))
            continue;
        found.push_back({pid, content, size_t(ProcessMemory::residentKilobytes(pid)) * 1024});
    }
    return found;
}

bool WebEngine::endedForMemoryRecently() const
{
    return lastMemoryEnd_ && std::chrono::steady_clock::now() - *lastMemoryEnd_ < std::chrono::seconds(10);
}

void WebEngine::watchMemorySoon()
{
    // Only while the context lives: its processes end with it, and an idle
    // program is not woken every second for nothing.
    memoryWatch_.start(1000, [this] {
        watchMemory();
        watchMemorySoon();
    });
}

void WebEngine::watchMemory()
{
    for (const auto& process : processes()) {
        if (!process.isContentProcess || process.residentBytes <= size_t(webProcessResidentLimitMB) << 20)
            continue;
        Log::write("web: ending a page process holding " + std::to_string(process.residentBytes >> 20) + " MB");
        lastMemoryEnd_ = std::chrono::steady_clock::now();
        kill(process.pid, SIGKILL);
    }
}

}  // namespace platform
