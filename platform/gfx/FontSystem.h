#pragma once

#include <mutex>
#include <string>
#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _FcConfig FcConfig;

namespace platform {

// The process's fonts: a font configuration that knows only the project's font
// directories (so text looks the same whatever else the machine has), a Pango
// font map on it and a context set up for unhinted, device-independent
// layout. Created on first use and never freed. Pango is not thread-safe:
// hold lock() around anything that touches the context or layouts made from it.
class FontSystem {
public:
    static FontSystem& shared();

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    PangoContext* context() const { return context_; }
    PangoFontMap* fontMap() const { return fontMap_; }
    FcConfig* config() const { return config_; }
    // The directories searched, in order; those that exist were loaded.
    const std::vector<std::string>& fontDirectories() const { return directories_; }
    // False when none of the project's fonts could be found.
    bool hasFonts() const { return hasFonts_; }

private:
    FontSystem();

    std::mutex mutex_;
    FcConfig* config_ = nullptr;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    std::vector<std::string> directories_;
    bool hasFonts_ = false;
};

}  // namespace platform
