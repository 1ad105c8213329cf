// Bitmap effects: colour key, the four resize methods, grayscale, black and
// white, smoothing, the pixel converters.
#include <gtest/gtest.h>

#include <cmath>

#include "media/bitmap.h"
#include "media/pixel_converters.h"
#include "media_test_support.h"

using namespace mediatest;

TEST(BitmapEffects, ColourKeyReplacesTheAlphaPlane)
{
    BitmapClass b;
    Paint(b, 3, 1, [](uint32_t x, uint32_t) { return x == 1 ? Rgb{255, 0, 255} : Rgb{255, 0, 254}; });
    const uint8_t own[3] = {9, 9, 9};  // as a PNG's own alpha
    ASSERT_EQ(b.SetAlphaPlane(0, own), 1);
    b.settings.fxHasAlphaColor = 0;
    b.settings.fxAlphaColor = 0xff00ff;
    ASSERT_EQ(b.Prepare(), 1);
    EXPECT_EQ(AlphaOf(b, 0, 0), 255);
    EXPECT_EQ(AlphaOf(b, 1, 0), 0);
    EXPECT_EQ(AlphaOf(b, 2, 0), 255);

    // Several keys: the first equal one gives the value.
    const uint32_t keys[2] = {0xff00fe, 0xff00fe};
    const uint8_t values[2] = {128, 1};
    ASSERT_EQ(b.ApplyColorKey(200, 2, keys, values), 1);
    EXPECT_EQ(AlphaOf(b, 0, 0), 128);
    EXPECT_EQ(AlphaOf(b, 1, 0), 200);
}

TEST(BitmapEffects, BoxAndNearestResizing)
{
    BitmapClass b;
    // 4 x 4 whose 2 x 2 blocks hold 1, 2, 3, 4 in red.
    const uint8_t block[4][4] = {{1, 2, 9, 9}, {3, 4, 9, 9}, {0, 0, 10, 10}, {0, 0, 10, 11}};
    Paint(b, 4, 4, [&](uint32_t x, uint32_t y) { return Rgb{block[y][x], 0, 0}; });
    ASSERT_EQ(b.Resize(2, 2, RESIZE_BOX), 1);
    EXPECT_EQ(b.width, 2u);
    EXPECT_EQ(PixelOf(b, 0, 0).r, 2);  // (1 + 2 + 3 + 4) / 4
    EXPECT_EQ(PixelOf(b, 1, 0).r, 9);
    EXPECT_EQ(PixelOf(b, 1, 1).r, 10);  // 41 / 4
    EXPECT_EQ(b.GetBounds()->xmax, 2);

    Paint(b, 2, 1, [](uint32_t x, uint32_t) { return Rgb{uint8_t(10 * (x + 1)), 0, 0}; });
    const uint8_t alpha[2] = {5, 6};
    ASSERT_EQ(b.SetAlphaPlane(0, alpha), 1);
    ASSERT_EQ(b.Resize(4, 1, RESIZE_NEAREST), 1);
    const uint8_t expected[4] = {10, 10, 20, 20};
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelOf(b, x, 0).r, expected[x]);
        EXPECT_EQ(AlphaOf(b, x, 0), x < 2 ? 5 : 6);
    }
}

TEST(BitmapEffects, ResizingToTheSameSizeKeepsNativeData)
{
    const uint8_t palette[4] = {1, 2, 3, 255};
    BitmapClass b;
    ASSERT_EQ(b.SetNativeBitmap8(3, 2, nullptr, 0, 0, palette, 1, 0), 1);
    for (uint32_t method : {0u, 1u, 2u, 3u}) {
        ASSERT_EQ(b.Resize(3, 2, method), 1);
        EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    }
    ASSERT_EQ(b.Resize(6, 2, RESIZE_BOX), 1);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_NONE));  // the stored bytes no longer match
}

TEST(BitmapEffects, EnlargingByInterpolationKeepsTheSourcePixels)
{
    BitmapClass source;
    Paint(source, 3, 2, [](uint32_t x, uint32_t y) { return Rgb{uint8_t(40 * x + 10), uint8_t(100 * y), 77}; });
    BitmapClass quadratic;
    ASSERT_EQ(source.CopyTo(&quadratic), 1);
    ASSERT_EQ(quadratic.Resize(6, 4, RESIZE_QUADRATIC), 1);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(quadratic, 2 * x, 2 * y), PixelOf(source, x, y));
    // Half way between 10 and 50.
    EXPECT_EQ(PixelOf(quadratic, 1, 0).r, 30);

    // The cubic B-spline weights sum to 1: a flat picture stays flat.
    BitmapClass flat;
    Paint(flat, 3, 3, [](uint32_t, uint32_t) { return Rgb{90, 91, 92}; });
    ASSERT_EQ(flat.Resize(7, 8, RESIZE_CUBIC), 1);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 7; ++x) {
            const Rgb c = PixelOf(flat, x, y);
            EXPECT_NEAR(c.r, 90, 1);
            EXPECT_NEAR(c.b, 92, 1);
        }
}

TEST(BitmapEffects, ShrinkingByTheWeightedMethods)
{
    // A flat block averages to itself with any weights; a ramp to the
    // centre's value.
    for (uint32_t method : {RESIZE_QUADRATIC, RESIZE_CUBIC}) {
        BitmapClass b;
        Paint(b, 8, 8, [](uint32_t x, uint32_t) { return Rgb{uint8_t(x < 4 ? 100 : 200), 50, 0}; });
        const uint8_t alpha[64] = {};
        ASSERT_EQ(b.SetAlphaPlane(0, alpha), 1);
        b.alphaPlane[0] = 255;
        ASSERT_EQ(b.Resize(2, 2, method), 1);
        EXPECT_NEAR(PixelOf(b, 0, 0).r, 100, 1) << method;
        EXPECT_NEAR(PixelOf(b, 1, 1).r, 200, 1) << method;
        EXPECT_NEAR(PixelOf(b, 0, 1).g, 50, 1) << method;
        EXPECT_EQ(AlphaOf(b, 0, 0), 255 / 16) << method;  // the box average
    }
}

TEST(BitmapEffects, BoxAverageOfALargeBlockDoesNotOverflow)
{
    // 4200 x 4200 white pixels sum to more than 32 bits per channel.
    BitmapClass b;
    const uint8_t white[3] = {255, 255, 255};
    ASSERT_EQ(b.CreateFilled(4200, 4200, white), 1);
    ASSERT_EQ(b.Resize(1, 1, RESIZE_BOX), 1);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{255, 255, 255}));
}

TEST(BitmapEffects, OneSideOfTheResizeFollowsTheBitmap)
{
    BitmapClass b;
    Paint(b, 4, 6, [](uint32_t, uint32_t) { return Rgb{1, 2, 3}; });
    b.settings.fxResizeWidth = 2;
    ASSERT_EQ(b.Prepare(), 1);
    EXPECT_EQ(b.width, 2u);
    EXPECT_EQ(b.height, 6u);  // the aspect ratio is not kept
}

TEST(BitmapPrepare, EachEffectAskedAloneChangesThePictureAndDropsItsStoredData)
{
    // A 4 x 4 palette picture (stored data of its own): each effect asked
    // alone runs, and the stored bytes, which no longer match, are dropped.
    struct Case {
        const char* name;
        void (*ask)(BitmapSettings&);
        bool asked;
        int prepared;
        bool keepsStoredData;
    };
    const Case cases[] = {
        {"nothing", [](BitmapSettings&) {}, false, 0, true},
        {"key colour", [](BitmapSettings& s) { s.fxHasAlphaColor = 0, s.fxAlphaColor = 0xff0000; }, true, 1, false},
        {"resize", [](BitmapSettings& s) { s.fxResizeWidth = 2; }, true, 1, false},
        {"resize to its own size", [](BitmapSettings& s) { s.fxResizeHeight = 4; }, true, 0, true},
        {"gray", [](BitmapSettings& s) { s.fxGrayScale = 1; }, true, 1, false},
        {"black and white", [](BitmapSettings& s) { s.fxBlackWhite = 128; }, true, 1, false},
        {"smoothing", [](BitmapSettings& s) { s.fxSmooth = 3; }, true, 1, false},
    };
    const uint8_t palette[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    const uint8_t indices[16] = {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0};
    for (const Case& c : cases) {
        BitmapClass b;
        ASSERT_EQ(b.SetNativeBitmap8(4, 4, indices, 1, 0, palette, 2, 0), 1);
        c.ask(b.settings);
        EXPECT_EQ(b.settings.HasEffect(), c.asked) << c.name;
        EXPECT_EQ(b.Prepare(), c.prepared) << c.name;
        EXPECT_EQ(b.nativeType == BITMAP_NATIVE_BITMAP8, c.keepsStoredData) << c.name;
    }
}

TEST(BitmapPrepare, EffectsRunInTheirOrder)
{
    // The key colour is found before gray changes the colours; smoothing
    // comes after black and white, so its edges stay soft.
    BitmapClass keyed;
    Paint(keyed, 2, 1, [](uint32_t x, uint32_t) { return x ? Rgb{0, 0, 255} : Rgb{255, 0, 0}; });
    keyed.settings.fxHasAlphaColor = 0;
    keyed.settings.fxAlphaColor = 0xff0000;
    keyed.settings.fxGrayScale = 1;
    ASSERT_EQ(keyed.Prepare(), 1);
    EXPECT_EQ(AlphaOf(keyed, 0, 0), 0);
    EXPECT_EQ(AlphaOf(keyed, 1, 0), 255);
    EXPECT_EQ(PixelOf(keyed, 0, 0).r, PixelOf(keyed, 0, 0).g);

    BitmapClass soft;
    Paint(soft, 4, 4, [](uint32_t x, uint32_t) { return x < 2 ? Rgb{20, 20, 20} : Rgb{230, 230, 230}; });
    soft.settings.fxBlackWhite = 128;
    soft.settings.fxSmooth = 50;
    ASSERT_EQ(soft.Prepare(), 1);
    bool between = false;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) between |= PixelOf(soft, x, y).r != 0 && PixelOf(soft, x, y).r != 255;
    EXPECT_TRUE(between);
}

TEST(BitmapEffects, GrayscaleKeepsEveryGrayLevel)
{
    BitmapClass b;
    Paint(b, 256, 1, [](uint32_t x, uint32_t) { return Rgb{uint8_t(x), uint8_t(x), uint8_t(x)}; });
    ASSERT_EQ(b.SetRegionAll(), 1);
    ASSERT_EQ(b.Grayscale(), 1);
    for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(PixelOf(b, x, 0), (Rgb{uint8_t(x), uint8_t(x), uint8_t(x)}));
    Paint(b, 2, 1, [](uint32_t x, uint32_t) { return x ? Rgb{0, 255, 0} : Rgb{0, 0, 255}; });
    ASSERT_EQ(b.SetRegionAll(), 1);
    ASSERT_EQ(b.Grayscale(), 1);
    EXPECT_EQ(PixelOf(b, 0, 0).r, 29);   // 0.114 x 255
    EXPECT_EQ(PixelOf(b, 1, 0).g, 149);  // 0.587 x 255
}

TEST(BitmapEffects, BlackAndWhiteThresholds)
{
    struct Case {
        uint32_t threshold;
        uint8_t gray;
        uint8_t result;
    } cases[] = {{128, 127, 0}, {128, 128, 255}, {0, 0, 255}, {255, 254, 0}, {0x180, 128, 255}, {0x180, 127, 0}};
    for (const Case& c : cases) {
        BitmapClass b;
        Paint(b, 1, 1, [&](uint32_t, uint32_t) { return Rgb{c.gray, c.gray, c.gray}; });
        ASSERT_EQ(b.SetRegionAll(), 1);
        ASSERT_EQ(b.BlackWhite(c.threshold), 1);
        EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{c.result, c.result, c.result})) << c.threshold << " " << int(c.gray);
    }
}

namespace {

// A small picture with edges for the smoothing comparisons.
void Checker(BitmapClass& b)
{
    Paint(b, 5, 4, [](uint32_t x, uint32_t y) { return (x + y) % 2 ? Rgb{250, 10, 0} : Rgb{0, 200, 90}; });
}

bool SamePixels(const BitmapClass& a, const BitmapClass& b)
{
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            if (!(PixelOf(a, x, y) == PixelOf(b, x, y))) return false;
    return true;
}

}  // namespace

TEST(BitmapEffects, SmoothingPasses)
{
    // Strength 5: one backward pass with c = 0.05.
    BitmapClass a, b;
    Checker(a);
    Checker(b);
    ASSERT_EQ(a.Smooth(5), 1);
    ASSERT_EQ(b.SmoothBackward(5), 1);
    EXPECT_TRUE(SamePixels(a, b));
    // The first row and column are left by a backward pass; (1, 1) mixes its
    // left, upper and upper-left neighbours: floor((0 + 0.05/3 x 500) / 1.05).
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{0, 200, 90}));
    EXPECT_EQ(PixelOf(b, 1, 1).r, 7);

    // Strength 25: forward, backward, forward, backward with c = 0.25.
    Checker(a);
    Checker(b);
    ASSERT_EQ(a.Smooth(25), 1);
    b.SmoothForward(25);
    b.SmoothBackward(25);
    b.SmoothForward(25);
    b.SmoothBackward(25);
    EXPECT_TRUE(SamePixels(a, b));

    // Strength 250: 50 passes at strength 100.
    Checker(a);
    Checker(b);
    ASSERT_EQ(a.Smooth(250), 1);
    for (int i = 0; i < 25; ++i) {
        b.SmoothForward(100);
        b.SmoothBackward(100);
    }
    EXPECT_TRUE(SamePixels(a, b));

    // A forward pass leaves the last row and column, a one-row bitmap whole.
    Checker(b);
    BitmapClass before;
    Checker(before);
    b.SmoothForward(50);
    EXPECT_EQ(PixelOf(b, 4, 1), PixelOf(before, 4, 1));
    EXPECT_EQ(PixelOf(b, 2, 3), PixelOf(before, 2, 3));
    Paint(b, 5, 1, [](uint32_t x, uint32_t) { return Rgb{uint8_t(x * 50), 0, 0}; });
    ASSERT_EQ(b.SmoothForward(50), 1);
    EXPECT_EQ(PixelOf(b, 1, 0).r, 50);
    // A huge strength ends in bounded time.
    ASSERT_EQ(a.Smooth(4e9), 1);
}

TEST(PixelConverters, Table)
{
    uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
    SwapRedBlue(bgr, 2);
    EXPECT_EQ((std::vector<uint8_t>(bgr, bgr + 6)), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    const uint8_t bgrx[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    uint8_t out[6];
    BgrxToRgb(bgrx, out, 2);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 6)), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    const uint8_t be[2] = {0x7F, 0xFF}, le[2] = {0x1F, 0x7C};
    Rgb555BEToRgb(be, out, 1);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 3)), (std::vector<uint8_t>{248, 248, 248}));
    Rgb555LEToRgb(le, out, 1);  // 0x7C1F: red and blue full
    EXPECT_EQ((std::vector<uint8_t>(out, out + 3)), (std::vector<uint8_t>{248, 0, 248}));
    const uint8_t argb[4] = {9, 10, 20, 30};
    uint8_t alpha = 0;
    ArgbSplit(argb, out, &alpha, 1);
    EXPECT_EQ(alpha, 9);
    EXPECT_EQ(out[2], 30);
    uint8_t ycc[3] = {100, 128, 128};
    YCbCrToRgb(ycc, 1);
    EXPECT_EQ((std::vector<uint8_t>(ycc, ycc + 3)), (std::vector<uint8_t>{100, 100, 100}));
    uint8_t red[3] = {0, 0, 255};  // Cr far above 128: red saturates
    YCbCrToRgb(red, 1);
    EXPECT_EQ(red[0], 178);  // 0 + 1.402 x 127
    EXPECT_EQ(red[2], 0);
}
