#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Size.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Decoding refuses anything bigger than this rather than allocating it.
struct ImageDecodingLimits {
    size_t maximumBytes = 32 * 1024 * 1024;
    uint64_t maximumPixels = 4096ull * 4096ull;
};

// An immutable bitmap: premultiplied ARGB pixels and the scale that maps them
// to points (a 2× image of 80×80 pixels is 40×40 points). Shared by
// std::shared_ptr; never changes after creation, so any thread may read it.
class Image {
public:
    using Limits = ImageDecodingLimits;

    static constexpr const char* errorDomain = "ImageErrorDomain";
    enum ErrorCode { EmptyData = -1, UnknownFormat = -2, Corrupt = -3, TooLarge = -4, Unreadable = -5 };

    // PNG, JPEG or GIF (the first frame). Oversized, truncated or corrupt data
    // is an error, never a crash.
    static ErrorOr<std::shared_ptr<Image>> decode(std::span<const uint8_t> bytes, float scale = 1, Limits = {});
    // The same, for callers that only care whether there is an image.
    static std::shared_ptr<Image> fromData(std::span<const uint8_t> bytes, float scale = 1);
    static ErrorOr<std::shared_ptr<Image>> fromFile(const std::string& path, float scale = 1, Limits = {});
    // Takes a reference to an ARGB32 image surface (an RGB24 one is copied);
    // null for other kinds or a surface in an error state. The caller must not
    // draw on an adopted surface afterwards.
    static std::shared_ptr<Image> adoptSurface(cairo_surface_t*, float scale);
    // A solid image, handy as a placeholder and in tests.
    static std::shared_ptr<Image> filled(int pixelWidth, int pixelHeight, Color, float scale = 1);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Size in points: pixels divided by scale.
    Size size() const;
    float scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;

    // The unpremultiplied colour of one pixel; clear outside the image.
    Color pixelAt(int x, int y) const;

    ErrorOr<std::vector<uint8_t>> encodePNG() const;

    // For drawing; the surface stays owned by the image.
    cairo_surface_t* cairoSurface() const { return surface_; }

private:
    Image(cairo_surface_t*, float scale);

    cairo_surface_t* surface_;
    float scale_;
};

}  // namespace platform
