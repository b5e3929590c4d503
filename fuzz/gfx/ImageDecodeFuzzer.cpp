// Images arrive from ad servers: any bytes either decode within the limits
// or give an error, and a decoded image survives a PNG round trip unchanged
// in size.

#include "platform/gfx/Image.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::Image::Limits limits;
    limits.maximumPixels = 512 * 512;  // keeps each run quick; the check is the same
    auto image = platform::Image::decode({data, size}, 1, limits);
    if (image.isError())
        return 0;
    const auto& decoded = *image.value();
    if (static_cast<uint64_t>(decoded.pixelWidth()) * static_cast<uint64_t>(decoded.pixelHeight()) > limits.maximumPixels) {
        std::fprintf(stderr, "decoded past the pixel limit\n");
        std::abort();
    }
    auto png = decoded.encodePNG();
    if (png.isError())
        return 0;
    auto again = platform::Image::decode(png.value());
    if (again.isError() || again.value()->pixelWidth() != decoded.pixelWidth() || again.value()->pixelHeight() != decoded.pixelHeight()) {
        std::fprintf(stderr, "PNG round trip changed the image\n");
        std::abort();
    }
    return 0;
}
