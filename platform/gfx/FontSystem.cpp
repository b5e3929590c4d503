#include "platform/gfx/FontSystem.h"

#include "platform/core/MarkupText.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>

namespace platform {

namespace {

// Where Debian puts the URW base fonts (Nimbus Sans answers to Helvetica with
// its metrics). TW_FONT_DIR may add a directory in front, for machines that
// keep them elsewhere.
std::vector<std::string> candidateDirectories()
{
    std::vector<std::string> directories;
    if (const char* extra = std::getenv("TW_FONT_DIR"); extra && *extra)
        directories.emplace_back(extra);
    directories.emplace_back("/usr/share/fonts/opentype/urw-base35");
    return directories;
}

}  // namespace

FontSystem& FontSystem::shared()
{
    static FontSystem* system = new FontSystem;  // leaked on purpose
    return *system;
}

FontSystem::FontSystem() : directories_(candidateDirectories())
{
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const auto& directory : directories_) {
        std::error_code error;
        if (std::filesystem::is_directory(directory, error)) {
            xml += "  <dir>" + MarkupText::escaped(directory) + "</dir>\n";
            hasFonts_ = true;
        }
    }
    // A private cache keeps start-up quick without touching the system's;
    // Fontconfig writes to the first of these it can.
    if (const gchar* cache = g_get_user_cache_dir(); cache && *cache)
        xml += "  <cachedir>" + MarkupText::escaped(std::string(cache) + "/tarnwick-fontconfig") + "</cachedir>\n";
    xml += "  <cachedir>" + MarkupText::escaped(std::string(g_get_tmp_dir()) + "/tarnwick-fontconfig-" + std::to_string(getuid()))
        + "</cachedir>\n";
    // Generic names and the phone's family names land on the same faces.
    for (const char* generic : {"sans-serif", "Helvetica", "system-ui"})
        xml += std::string("  <alias><family>") + generic + "</family><prefer><family>Nimbus Sans</family></prefer></alias>\n";
    xml += "  <alias><family>serif</family><prefer><family>Nimbus Roman</family></prefer></alias>\n";
    xml += "  <alias><family>monospace</family><prefer><family>Nimbus Mono PS</family></prefer></alias>\n";
    xml += "</fontconfig>\n";

    config_ = FcConfigCreate();
    FcConfigParseAndLoadFromMemory(config_, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue);
    FcConfigBuildFonts(config_);

    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config_);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72);  // one point per unit
    context_ = pango_font_map_create_context(fontMap_);

    // Unhinted outlines and metrics: the layout of a text is the same at 1×,
    // at 2× and under any transform.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
    pango_context_set_language(context_, pango_language_from_string("en"));
}

}  // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig stores its internal pointers as encoded offsets, so the leak
// checker cannot follow them from the font caches Pango keeps for the life of
// the process and reports those caches as lost. Every binary that draws text
// links this file, so the suppression travels with the fonts.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
