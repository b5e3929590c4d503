/*
 * Exercises platform::Image decoding and encoding. Helpers build small PNG and JPEG byte vectors
 * in memory: the PNG comes from a GraphicsContext and the JPEG from gdk-pixbuf, and a hand-written
 * two-frame GIF sits beside them. The tests feed these to Image::decode, Image::fromData and
 * Image::adoptSurface. The first test checks sizes, scale and sampled colours per format. The
 * second checks that each kind of bad input gives an error in Image::errorDomain with a specific
 * code. The third mutates the samples at random and requires only that decoding never crashes and
 * does not accept every mutation.
 */
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <random>

using namespace platform;

namespace {

// A 1×1 GIF whose first frame is red and second black: only the first counts.
const std::vector<uint8_t> twoFrameGif = {
    'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen 1×1, two-colour table
    0xff, 0, 0, 0, 0, 0,                                     // red, black
    0x21, 0xf9, 4, 0, 10, 0, 0xff, 0,                        // frame delay
    0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,    // frame 1: index 0
    0x21, 0xf9, 4, 0, 10, 0, 0xff, 0,                        //
    0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0,    // frame 2: index 1
    0x3b,
};

// Draws a 6×4 context at scale 1, with the left half in half-transparent blue and the right half
// in opaque yellow, so decoding can check alpha and a second colour. value() assumes the encoding
// succeeds.
std::vector<uint8_t> samplePNG()
{
    auto context = GraphicsContext::createImageContext(Size(6, 4), 1);
    context->setFillColor(Color(0, 0, 1, 0.5f));
    context->fillRect(Rect(0, 0, 3, 4));
    context->setFillColor(Color(1, 1, 0));
    context->fillRect(Rect(3, 0, 3, 4));
    return context->encodePNG().value();
}

std::vector<uint8_t> sampleJPEG()
{
    // A 16×16 RGB pixbuf with no alpha channel, so the alpha byte of the RGBA fill value has no
    // effect.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
    gdk_pixbuf_fill(pixbuf, 0x20c040ff);
    gchar* buffer = nullptr;
    gsize length = 0;
    // High quality keeps the lossy compression close to the flat colour, and the decode test still
    // allows 0.03 per channel.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "jpeg", nullptr, "quality", "95", nullptr));
    // The bytes are copied out before g_free and g_object_unref release the buffer and pixbuf that
    // this function owns.
    std::vector<uint8_t> bytes(buffer, buffer + length);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// Decoded colours pass through 8-bit channels and cannot match float inputs exactly; the default
// 0.02 is about five steps of 1/255 on each of the four channels.
void expectNear(Color actual, Color expected, float tolerance = 0.02f)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

}  // namespace

TEST(ImageTest, DecodesEachFormatWithItsScale)
{
    // Scale 2 turns the 6×4-pixel PNG into a 3×2-point image while pixelWidth stays 6. pixelAt
    // indexes pixels, so (5, 3) is the bottom-right yellow pixel.
    auto png = Image::decode(samplePNG(), 2);
    ASSERT_FALSE(png.isError()) << png.error().description();
    EXPECT_EQ((*png)->size(), Size(3, 2));
    EXPECT_EQ((*png)->pixelWidth(), 6);
    expectNear((*png)->pixelAt(0, 0), Color(0, 0, 1, 0.5f));  // alpha survives the round trip
    expectNear((*png)->pixelAt(5, 3), Color(1, 1, 0));

    // fromData takes no scale, and the 16×16 size shows that it maps one pixel to one point. It
    // reports failure with a null pointer rather than an error result.
    auto jpeg = Image::fromData(sampleJPEG());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), Size(16, 16));
    expectNear(jpeg->pixelAt(8, 8), Color(0x20 / 255.0f, 0xc0 / 255.0f, 0x40 / 255.0f), 0.03f);

    auto gif = Image::fromData(twoFrameGif);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->size(), Size(1, 1));
    EXPECT_EQ(gif->pixelAt(0, 0), Color(1, 0, 0));

    // An opaque Cairo surface is taken in with full alpha; other kinds are refused.
    cairo_surface_t* opaque = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
    // The test drops its own surface reference before reading pixels back, so the adopted image
    // has to stay readable without that reference.
    auto adopted = Image::adoptSurface(opaque, 1);
    cairo_surface_destroy(opaque);
    ASSERT_TRUE(adopted);
    // A new Cairo image surface starts zeroed, so with alpha forced full its pixels read back as
    // opaque black.
    EXPECT_EQ(adopted->pixelAt(1, 1), Color::black());
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 2, 2);
    EXPECT_EQ(Image::adoptSurface(mask, 1), nullptr);
    cairo_surface_destroy(mask);

    // Encoding and decoding again changes nothing.
    auto again = Image::decode((*png)->encodePNG().value(), 2);
    // Pixel (1, 1) lies in the half-transparent blue half, so this checks that alpha also survives
    // a second encode at scale 2.
    ASSERT_FALSE(again.isError());
    EXPECT_EQ((*again)->pixelAt(1, 1), (*png)->pixelAt(1, 1));
}

TEST(ImageTest, RefusesBadDataWithAnError)
{
    // hugePNG raises one byte of the PNG width, and hugeGif sets four header bytes to 0xff, which
    // must read as more than that case's 1000-pixel limit. badChecksum flips every bit of the
    // middle byte and is expected to be Corrupt.
    std::vector<uint8_t> png = samplePNG();
    std::vector<uint8_t> jpeg = sampleJPEG();
    std::vector<uint8_t> hugePNG = png;
    hugePNG[16] = 0x7f;  // IHDR width 2³⁰-ish
    std::vector<uint8_t> hugeGif = twoFrameGif;
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xff;
    std::vector<uint8_t> badChecksum = png;
    badChecksum[png.size() / 2] ^= 0xff;

    // limits defaults to ImageDecodingLimits(), so only the two cases with designated initialisers
    // decode under tighter limits.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
        ImageDecodingLimits limits = {};
    };
    const Case cases[] = {
        {"empty", {}, Image::EmptyData},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, Image::UnknownFormat},
        {"PNG signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8), Image::Corrupt},
        {"truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), Image::Corrupt},
        {"damaged PNG", badChecksum, Image::Corrupt},
        {"truncated JPEG", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 3), Image::Corrupt},
        {"truncated GIF", std::vector<uint8_t>(twoFrameGif.begin(), twoFrameGif.begin() + 20), Image::Corrupt},
        {"PNG claiming a huge size", hugePNG, Image::TooLarge},
        {"GIF claiming a huge size", hugeGif, Image::TooLarge, {.maximumPixels = 1000}},
        {"over the byte limit", png, Image::TooLarge, {.maximumBytes = 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Image::decode(c.bytes, 1, c.limits);
        ASSERT_TRUE(result.isError());
        EXPECT_EQ(result.error().domain(), Image::errorDomain);
        EXPECT_EQ(result.error().code(), c.code) << result.error().description();
        // fromData takes no limits, so it is checked only where the byte limit is the default.
        // With the 10-byte limit it would see a valid PNG. The huge-GIF case passes this check, so
        // its size must also exceed the default pixel limit.
        if (c.limits.maximumBytes == ImageDecodingLimits().maximumBytes) {
            EXPECT_EQ(Image::fromData(c.bytes), nullptr);
        }
    }
    // A missing file gives an error result from fromFile, not a null image.
    EXPECT_TRUE(Image::fromFile("/nonexistent/icon.png").isError());
}

TEST(ImageTest, MangledImagesNeverCrashTheDecoder)
{
    // Flipped bytes, cut tails and spliced headers in every format, with a
    // fixed seed so a failure repeats; under the sanitizers this catches any
    // out-of-bounds read in the header checks or the pixel conversion.
    std::mt19937 random(20090609);
    // Three originals at 150 rounds each make 450 decode attempts, which is the bound checked at
    // the end.
    const std::vector<uint8_t> originals[] = {samplePNG(), sampleJPEG(), twoFrameGif};
    int decoded = 0;
    for (const auto& original : originals) {
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = original;
            // Each round overwrites 1 to 8 random bytes, and every third round also cuts the data
            // to a random length from 1 up to the full size.
            int edits = 1 + int(random() % 8);
            for (int e = 0; e < edits; ++e)
                bytes[random() % bytes.size()] = uint8_t(random());
            if (round % 3 == 0)
                bytes.resize(1 + random() % bytes.size());
            // Both limits are 1 << 20 (1,048,576), so a mutated size field larger than that is
            // refused instead of decoded.
            auto result = Image::decode(bytes, 1, {.maximumBytes = 1 << 20, .maximumPixels = 1 << 20});
            if (!result.isError()) {
                ++decoded;
                // Reading the bottom-right pixel turns any mismatch between the reported size and
                // the decoded buffer into an out-of-bounds read.
                EXPECT_GT((*result)->pixelWidth(), 0);
                (*result)->pixelAt((*result)->pixelWidth() - 1, (*result)->pixelHeight() - 1);
            }
        }
    }
    // At least one of the 450 mutations must be rejected, so a decoder that accepts anything
    // fails.
    EXPECT_LT(decoded, 450);
}
