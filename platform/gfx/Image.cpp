/*
 * Turns PNG, JPEG and GIF bytes, files and Cairo surfaces into immutable Image objects that hold a
 * premultiplied ARGB32 Cairo surface, and reads pixels back or encodes PNG from them. Decoding
 * goes in this order: limits on the raw bytes, then sniff reads the format and declared dimensions
 * from the header, then a GdkPixbuf loader of the sniffed type decodes while a size-prepared
 * handler checks the size again, and finally surfaceFromPixbuf copies the result into a Cairo
 * surface. Each Image owns one reference to its surface and drops it when destroyed. Every failure
 * becomes an Error in Image::errorDomain with an ErrorCode.
 */
#include "platform/gfx/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

Error imageError(Image::ErrorCode code, std::string message)
{
    return Error(Image::errorDomain, code, std::move(message));
}

// loaderType stays null when no format matched, and decode refuses that. When dimensionsKnown is
// false, the pixel limit is left to the size-prepared handler.
struct Sniffed {
    const char* loaderType = nullptr;
    uint64_t width = 0;
    uint64_t height = 0;
    bool dimensionsKnown = false;
};

uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t bigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint16_t littleEndian16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }

// Reads the format and declared dimensions from the header, so an image that
// claims to be enormous is refused before any decoder allocates for it.
Sniffed sniff(std::span<const uint8_t> b)
{
    Sniffed s;
    static constexpr uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() >= 8 && std::memcmp(b.data(), pngSignature, 8) == 0) {
        s.loaderType = "png";
        // The IHDR chunk must directly follow the signature, with width and height big-endian at
        // offsets 16 and 20. If it is missing, the format is still png but the size is unknown.
        if (b.size() >= 24 && std::memcmp(b.data() + 12, "IHDR", 4) == 0) {
            s.width = bigEndian32(b.data() + 16);
            s.height = bigEndian32(b.data() + 20);
            s.dimensionsKnown = true;
        }
        return s;
    }
    if (b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0)) {
        s.loaderType = "gif";
        if (b.size() >= 10) {
            // These are the GIF's logical screen size, little-endian. A frame can be larger, which
            // the size-prepared handler in decode catches.
            s.width = littleEndian16(b.data() + 6);
            s.height = littleEndian16(b.data() + 8);
            s.dimensionsKnown = true;
        }
        return s;
    }
    if (b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) {
        s.loaderType = "jpeg";
        // Walks the markers after the first one. A marker is 0xff plus a code byte. Non-0xff bytes
        // and repeated 0xff fill bytes are skipped one at a time.
        size_t i = 2;
        // Four bytes are needed so the 16-bit length after the marker can be read.
        while (i + 4 <= b.size()) {
            if (b[i] != 0xff) {
                ++i;
                continue;
            }
            uint8_t marker = b[i + 1];
            if (marker == 0xff) {
                ++i;
                continue;
            }
            // These codes carry no length field, so only the two marker bytes are skipped.
            if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
                i += 2;
                continue;
            }
            uint16_t length = bigEndian16(b.data() + i + 2);
            // Frame headers hold height at marker+5 and width at marker+7. A frame header cut off
            // before those bytes is skipped like any other segment.
            bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (startOfFrame && i + 9 <= b.size()) {
                s.height = bigEndian16(b.data() + i + 5);
                s.width = bigEndian16(b.data() + i + 7);
                s.dimensionsKnown = true;
                break;
            }
            // A length below 2 would not move i past the marker. Scanning also stops at 0xda,
            // leaving the size unknown.
            if (marker == 0xda || length < 2)
                break;
            // The length counts its own two bytes. For example, a segment at i=2 with length 16
            // puts the next marker at 20.
            i += 2 + length;
        }
        return s;
    }
    return s;
}

struct PixbufLoaderDeleter {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

// Premultiplies the pixbuf's RGB(A) rows into a Cairo ARGB32 surface.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf)
{
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Only 8-bit samples with at least 3 channels (4 with alpha) are handled. Anything else
    // returns null, which decode reports as Unreadable.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (hasAlpha ? 4 : 3))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo requires a flush before writing its data directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* destination = cairo_image_surface_get_data(surface);
    int destinationStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + size_t(y) * sourceStride;
        // ARGB32 pixels are native-endian 32-bit words with alpha in the top byte. Writing whole
        // uint32_t values is therefore correct on either byte order.
        auto* out = reinterpret_cast<uint32_t*>(destination + size_t(y) * destinationStride);
        for (int x = 0; x < width; ++x, in += channels) {
            uint32_t a = hasAlpha ? in[3] : 255;
            // Rounds to nearest. For example, c=200 and a=128 gives (25600+127)/255 = 100.
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Cairo's PNG stream callback. Each chunk is appended to the vector passed as closure, and the
// callback always reports success.
cairo_status_t appendToVector(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

float sanitizedScale(float scale)
{
    // NaN, infinite, zero or negative scales become 1, so size() never divides by them.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0f;
}

}  // namespace

Image::Image(cairo_surface_t* surface, float scale) : surface_(surface), scale_(sanitizedScale(scale)) {}

Image::~Image()
{
    cairo_surface_destroy(surface_);
}

ErrorOr<std::shared_ptr<Image>> Image::decode(std::span<const uint8_t> bytes, float scale, Limits limits)
{
    // The cheap checks come first: empty data, then the byte limit, then the format, then the
    // declared pixel count. For example, a 5000×5000 PNG is 25,000,000 pixels, above the default
    // 16,777,216, so it is refused before any decoder exists.
    if (bytes.empty())
        return imageError(EmptyData, "no image data");
    if (bytes.size() > limits.maximumBytes)
        return imageError(TooLarge, "image data of " + std::to_string(bytes.size()) + " bytes is over the limit");
    Sniffed sniffed = sniff(bytes);
    if (!sniffed.loaderType)
        return imageError(UnknownFormat, "not a PNG, JPEG or GIF image");
    if (sniffed.dimensionsKnown && sniffed.width * sniffed.height > limits.maximumPixels)
        return imageError(TooLarge, "image of " + std::to_string(sniffed.width) + "×" + std::to_string(sniffed.height)
                                        + " pixels is over the limit");

    GError* error = nullptr;
    std::unique_ptr<GdkPixbufLoader, PixbufLoaderDeleter> loader(
        gdk_pixbuf_loader_new_with_type(sniffed.loaderType, &error));
    if (!loader) {
        std::string message = error ? error->message : "no decoder";
        g_clear_error(&error);
        return imageError(Unreadable, "no " + std::string(sniffed.loaderType) + " decoder: " + message);
    }
    // The decoder may announce a size the header sniffing did not see (a GIF
    // frame larger than its screen); shrink such an image to nothing instead
    // of allocating for it.
    struct SizeCheck {
        uint64_t maximumPixels;
        bool tooLarge = false;
    } sizeCheck {limits.maximumPixels};
    // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK.
    // sizeCheck lives on this stack frame, which is safe because the handler only fires inside
    // write and close below.
    g_signal_connect(loader.get(), "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* l, int width, int height, gpointer data) {
                         auto* check = static_cast<SizeCheck*>(data);
                         if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > check->maximumPixels) {
                             check->tooLarge = true;
                             gdk_pixbuf_loader_set_size(l, 1, 1);
                         }
                     }),
                     &sizeCheck);
    bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    // The write error is discarded. The message reported is the one from close.
    g_clear_error(&error);
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    std::string message = error ? error->message : "";
    g_clear_error(&error);
    // This is checked before the corrupt-data test, so an oversized image is reported as TooLarge
    // even though shrinking it may also make the loader fail.
    if (sizeCheck.tooLarge)
        return imageError(TooLarge, "image is over the pixel limit");
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    // A truncated image that still produced its first rows is refused too:
    // showing half a picture is worse than showing none.
    if (!written || !closed || !pixbuf)
        return imageError(Corrupt, message.empty() ? "corrupt image data" : message);
    // The pixbuf belongs to the loader, so its pixels are copied into the surface before the
    // loader is released on return.
    cairo_surface_t* surface = surfaceFromPixbuf(pixbuf);
    if (!surface)
        return imageError(Unreadable, "unsupported pixel layout");
    return std::shared_ptr<Image>(new Image(surface, scale));
}

std::shared_ptr<Image> Image::fromData(std::span<const uint8_t> bytes, float scale)
{
    auto result = decode(bytes, scale);
    // Any error is dropped, leaving only null or an image.
    return result ? std::move(result).value() : nullptr;
}

ErrorOr<std::shared_ptr<Image>> Image::fromFile(const std::string& path, float scale, Limits limits)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return imageError(Unreadable, "cannot open " + path);
    in.seekg(0, std::ios::end);
    auto length = in.tellg();
    if (length < 0)
        return imageError(Unreadable, "cannot read " + path);
    // The length comes from seeking to the end, so a file over the byte limit is refused without
    // being read. decode applies the same limit again.
    if (size_t(length) > limits.maximumBytes)
        return imageError(TooLarge, path + " is over the size limit");
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        return imageError(Unreadable, "cannot read " + path);
    return decode(bytes, scale, limits);
}

std::shared_ptr<Image> Image::adoptSurface(cairo_surface_t* surface, float scale)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format == CAIRO_FORMAT_ARGB32) {
        // The image takes its own reference, so the caller still owns and must release theirs.
        cairo_surface_reference(surface);
        cairo_surface_flush(surface);
        return std::shared_ptr<Image>(new Image(surface, scale));
    }
    if (format != CAIRO_FORMAT_RGB24)
        return nullptr;
    // Opaque pixels become ARGB32 with full alpha so every image reads the same way.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                       cairo_image_surface_get_height(surface));
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface, 0, 0);
    // SOURCE replaces the copy's transparent pixels outright instead of blending over them, so
    // every pixel ends up with full alpha.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return std::shared_ptr<Image>(new Image(copy, scale));
}

std::shared_ptr<Image> Image::filled(int pixelWidth, int pixelHeight, Color color, float scale)
{
    if (pixelWidth < 0 || pixelHeight < 0 || pixelWidth > 32767 || pixelHeight > 32767)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cairo_t* cr = cairo_create(surface);
    Color c = color.clamped();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // adoptSurface adds a reference, and destroying the local one leaves the image as the only
    // owner.
    auto image = adoptSurface(surface, scale);
    cairo_surface_destroy(surface);
    return image;
}

Size Image::size() const
{
    // For example, 90×60 pixels at scale 3 gives 30×20 points.
    return {float(pixelWidth()) / scale_, float(pixelHeight()) / scale_};
}

int Image::pixelWidth() const
{
    return cairo_image_surface_get_width(surface_);
}

int Image::pixelHeight() const
{
    return cairo_image_surface_get_height(surface_);
}

Color Image::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return Color::clear();
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + size_t(y) * cairo_image_surface_get_stride(surface_) + x * 4);
    float a = float(pixel >> 24) / 255.0f;
    if (a == 0)
        return Color::clear();
    // Divides out the premultiplication. For example, alpha byte 128 and red byte 100 give about
    // 100/255/0.502 ≈ 0.78. A fully transparent pixel returns clear, which avoids dividing by
    // zero.
    auto channel = [a](uint32_t v) { return float(v & 0xff) / 255.0f / a; };
    return {channel(pixel >> 16), channel(pixel >> 8), channel(pixel), a};
}

ErrorOr<std::vector<uint8_t>> Image::encodePNG() const
{
    std::vector<uint8_t> bytes;
    // A zero-width or zero-height image is refused before Cairo is asked to write it.
    if (pixelWidth() == 0 || pixelHeight() == 0)
        return imageError(Unreadable, "cannot encode an empty image");
    if (cairo_surface_write_to_png_stream(surface_, appendToVector, &bytes) != CAIRO_STATUS_SUCCESS)
        return imageError(Unreadable, "PNG encoding failed");
    return bytes;
}

}  // namespace platform
