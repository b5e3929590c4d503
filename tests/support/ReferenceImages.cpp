/*
 * Compares a rendered image with a PNG stored under the source tree. If TW_UPDATE_REFERENCES is
 * set, the reference is rewritten instead. Otherwise the reference is loaded and its dimensions
 * are checked, then pixels whose largest premultiplied channel difference exceeds the tolerance
 * are counted. Every failure after the update branch also writes the rendering as
 * <name>.actual.png in the working directory.
 */
#include "ReferenceImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace testing_support {

namespace {

std::string referencePath(const std::string& folder, const std::string& name)
{
    const char* root = std::getenv("TW_SOURCE_DIR");
    // TW_SOURCE_DIR in the environment wins over the compile-time macro of the same name.
    return std::string(root ? root : TW_SOURCE_DIR) + "/" + folder + "/" + name + ".png";
}

bool save(const std::string& path, const platform::Image& image)
{
    auto png = image.encodePNG();
    if (png.isError())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
    // Only true if the file opened and the whole buffer was written.
    return bool(out);
}

// Largest difference of premultiplied channels, in 1/255 steps, so fully
// transparent pixels agree whatever their colour.
int difference(platform::Color a, platform::Color b)
{
    // Premultiplying sends every channel of a fully transparent pixel to 0. For example, opaque
    // red 1.0 against 0.5 gives 0.5 × 255 = 127.5, which rounds to 128.
    float pairs[4][2] = {{a.red * a.alpha, b.red * b.alpha}, {a.green * a.alpha, b.green * b.alpha},
        {a.blue * a.alpha, b.blue * b.alpha}, {a.alpha, b.alpha}};
    int worst = 0;
    for (auto& pair : pairs)
        worst = std::max(worst, int(std::lround(std::fabs(pair[0] - pair[1]) * 255)));
    return worst;
}

}  // namespace

testing::AssertionResult matchesReference(const platform::Image& image, const std::string& folder,
                                          const std::string& name, int tolerance)
{
    std::string path = referencePath(folder, name);
    // Any value of the variable counts, even an empty one; only its presence is checked.
    if (std::getenv("TW_UPDATE_REFERENCES")) {
        if (!save(path, image))
            return testing::AssertionFailure() << "cannot write " << path;
        return testing::AssertionSuccess() << "rewrote " << name;
    }
    // The rendering is saved beside the working directory under the reference's name, and the
    // save's own result is ignored.
    auto fail = [&](testing::AssertionResult result) {
        save(name + ".actual.png", image);
        return result;
    };
    auto reference = platform::Image::fromFile(path);
    if (reference.isError())
        return fail(testing::AssertionFailure() << "no reference " << path << ": " << reference.error().description());
    const platform::Image& expected = *reference.value();
    if (expected.pixelWidth() != image.pixelWidth() || expected.pixelHeight() != image.pixelHeight())
        return fail(testing::AssertionFailure() << name << " is " << image.pixelWidth() << "x" << image.pixelHeight()
                                                << " pixels, the reference " << expected.pixelWidth() << "x"
                                                << expected.pixelHeight());
    int worst = 0, worstX = 0, worstY = 0, differing = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            int d = difference(image.pixelAt(x, y), expected.pixelAt(x, y));
            // Only differences strictly above the tolerance count, so a tolerance of 2 lets a
            // difference of 2 pass.
            differing += d > tolerance;
            // Strict ">" keeps the first worst pixel in row-major order when several tie.
            if (d > worst) {
                worst = d;
                worstX = x;
                worstY = y;
            }
        }
    }
    // This passes when no pixel exceeds the tolerance, even if the worst difference is nonzero.
    if (differing)
        return fail(testing::AssertionFailure() << name << ": " << differing << " pixels differ by more than "
                                                << tolerance << "; worst " << worst << " at (" << worstX << ", "
                                                << worstY << ")");
    return testing::AssertionSuccess();
}

}  // namespace testing_support
