/*
 * Compares a rendered platform::Image with a PNG under tests/gfx/reference, or rewrites that PNG
 * when TW_UPDATE_REFERENCES is set to anything other than empty or "0". The image is encoded to
 * PNG first because both the update path and the failure path write those bytes. On a missing
 * reference, a size difference or a pixel mismatch, the rendering is saved as <name>.actual.png in
 * the working directory, and the message explains how to accept it.
 */
#include "ReferenceImage.h"

#include <cstdlib>
#include <fstream>

namespace testing_gfx {

namespace {

// The TW_SOURCE_DIR environment variable takes precedence when set; otherwise the compile-time
// TW_SOURCE_DIR value is used.
std::string referencePath(const std::string& name)
{
    const char* root = std::getenv("TW_SOURCE_DIR");
    return std::string(root ? root : TW_SOURCE_DIR) + "/tests/gfx/reference/" + name + ".png";
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The result is true only if the open and the write both succeeded, because the stream's state
    // records either failure.
    return bool(out);
}

}  // namespace

testing::AssertionResult matchesReference(const platform::Image& image, const std::string& name, int tolerance)
{
    auto png = image.encodePNG();
    if (png.isError())
        return testing::AssertionFailure() << "cannot encode " << name << ": " << png.error().description();
    const char* update = std::getenv("TW_UPDATE_REFERENCES");
    if (update && *update && std::string(update) != "0") {
        if (!writeFile(referencePath(name), png.value()))
            return testing::AssertionFailure() << "cannot write " << referencePath(name);
        return testing::AssertionSuccess() << "rewrote " << name;
    }
    auto reference = platform::Image::fromFile(referencePath(name));
    // Every failure after this point goes through fail, which writes the actual PNG and appends
    // the hint. A failure to write that file is not reported.
    auto fail = [&](testing::AssertionResult result) {
        writeFile(name + ".actual.png", png.value());
        return result << " (rendering written to " << name << ".actual.png; TW_UPDATE_REFERENCES=1 rewrites)";
    };
    if (reference.isError())
        return fail(testing::AssertionFailure() << "no reference " << referencePath(name) << ": "
                                                << reference.error().description());
    const platform::Image& expected = *reference.value();
    if (expected.pixelWidth() != image.pixelWidth() || expected.pixelHeight() != image.pixelHeight())
        return fail(testing::AssertionFailure() << name << " is " << image.pixelWidth() << "×" << image.pixelHeight()
                                                << " pixels, the reference " << expected.pixelWidth() << "×"
                                                << expected.pixelHeight());
    int worst = 0, worstX = 0, worstY = 0, differing = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            platform::Color a = image.pixelAt(x, y), b = expected.pixelAt(x, y);
            // Compare premultiplied values so fully transparent pixels agree.
            int difference = 0;
            // Each channel difference is scaled to 0–255 and rounded. For example, red 1.0 against
            // 0.98 at alpha 1 gives 0.02·255 + 0.5 = 5.6, so 5. The pixel's difference is the
            // largest of its four channels.
            for (auto [p, q] : {std::pair(a.red * a.alpha, b.red * b.alpha), std::pair(a.green * a.alpha, b.green * b.alpha),
                                std::pair(a.blue * a.alpha, b.blue * b.alpha), std::pair(a.alpha, b.alpha)})
                difference = std::max(difference, int(std::abs(p - q) * 255 + 0.5f));
            // Every pixel over the tolerance is counted. Ties keep the earlier position in row
            // order, so only the first pixel with the largest difference is reported.
            if (difference > tolerance)
                ++differing;
            if (difference > worst) {
                worst = difference;
                worstX = x;
                worstY = y;
            }
        }
    }
    if (differing > 0)
        return fail(testing::AssertionFailure() << name << ": " << differing << " pixels differ by more than " << tolerance
                                                << "; worst " << worst << " at (" << worstX << ", " << worstY << ")");
    return testing::AssertionSuccess();
}

}  // namespace testing_gfx
