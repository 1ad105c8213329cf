// The bitmap character: content, 8-bit native data, rectangles, keys,
// preparation and the dump.
#include <gtest/gtest.h>

#include <cstring>

#include "../movie/dump_capture.h"
#include "media/bitmap.h"
#include "media_test_support.h"
#include "movie/dictionary.h"

using namespace mediatest;

namespace {

// Fill colours are three bytes, red, green and blue, read back through PixelOf as an Rgb in the
// same order.
const uint8_t kRed[3] = {255, 0, 0};
const uint8_t kBlue[3] = {0, 0, 255};

}  // namespace

TEST(BitmapContent, CreatePadsRowsAndSetsBounds)
{
    BitmapClass b;
    // CreateFilled returns 1 on success, and the bounds it sets run from the origin to the width
    // and height, so xmax is 5 and ymax is 3.
    ASSERT_EQ(b.CreateFilled(5, 3, kRed), 1);
    EXPECT_EQ(b.pitch, 16);  // (15 + 3) & ~3
    EXPECT_EQ(b.hasAlphaPlane, 0);
    EXPECT_EQ(PixelOf(b, 4, 2), (Rgb{255, 0, 0}));
    EXPECT_EQ(b.GetBounds()->xmax, 5);
    EXPECT_EQ(b.GetBounds()->ymax, 3);

    // Reusing b replaces the 5 x 3 content; a null colour gives no colour fill, while 77 fills the
    // new alpha plane.
    ASSERT_EQ(b.CreateFilledAlpha(2, 2, nullptr, 77), 1);
    EXPECT_EQ(b.hasAlphaPlane, 1);
    EXPECT_EQ(AlphaOf(b, 1, 1), 77);
    // A store left without colour is zero, never old heap contents.
    EXPECT_EQ(PixelOf(b, 1, 1), (Rgb{0, 0, 0}));
}

TEST(BitmapContent, SizesOutsideTheLimitsAreRefusedWithoutChange)
{
    BitmapClass b;
    ASSERT_EQ(b.CreateFilled(4, 4, kRed), 1);
    // Every size is tried through both Create and Allocate. 65535 x 65535 passes the per-side
    // limit but holds about 4.29 billion pixels, far over the default pixel limit.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 4}, {4, 0}, {65536, 1}, {1, 65536}, {65535, 65535}}) {
        EXPECT_EQ(b.Create(w, h, nullptr, nullptr, 1, nullptr, nullptr), 0) << w << "x" << h;
        EXPECT_EQ(b.Allocate(w, h, 1), 0) << w << "x" << h;
    }
    // A refused call returns 0 and leaves the earlier 4 x 4 red content, width included.
    EXPECT_EQ(b.width, 4u);
    EXPECT_EQ(PixelOf(b, 3, 3), (Rgb{255, 0, 0}));

    // The limit is inclusive: 10 x 10 is exactly 100 pixels and passes, while 10 x 11 is 110 and
    // is refused by SizeAllowed and by CreateFilled alike.
    b.SetPixelLimit(100);
    EXPECT_EQ(b.SizeAllowed(10, 10), 1);
    EXPECT_EQ(b.SizeAllowed(10, 11), 0);
    EXPECT_EQ(b.CreateFilled(11, 10, kRed), 0);
    // A limit of 0 restores the default, 8192 x 8192 = 67,108,864 pixels; one more column goes
    // over it.
    b.SetPixelLimit(0);
    EXPECT_EQ(b.SizeAllowed(8192, 8192), 1);  // the default: 64 megapixels
    EXPECT_EQ(b.SizeAllowed(8193, 8192), 0);
}

TEST(BitmapContent, CreateFromRowsFlipsAndSwaps)
{
    // Two rows of two BGR pixels, 8 bytes apart.
    const uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    BitmapClass b;
    // With the last two flags set, the last source row becomes row 0 and each pixel's bytes are
    // reversed. For example, source bytes 7, 8, 9 become {9, 8, 7} at (0, 0).
    ASSERT_EQ(b.CreateFromRows(2, 2, 8, rows, 1, 1), 1);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{9, 8, 7}));
    EXPECT_EQ(PixelOf(b, 1, 0), (Rgb{12, 11, 10}));
    EXPECT_EQ(PixelOf(b, 0, 1), (Rgb{3, 2, 1}));
    // With both flags clear, rows and byte order are kept, so pixel (1, 1) reads bytes 10, 11 and
    // 12 of the second row.
    ASSERT_EQ(b.CreateFromRows(2, 2, 8, rows, 0, 0), 1);
    EXPECT_EQ(PixelOf(b, 1, 1), (Rgb{10, 11, 12}));
    EXPECT_EQ(b.CreateFromRows(2, 2, 5, rows, 0, 0), 0);  // a stride shorter than a row
}

TEST(BitmapContent, AlphaPlaneAndCopy)
{
    BitmapClass b, copy;
    ASSERT_EQ(b.CreateFilled(3, 2, kBlue), 1);
    // Without an alpha array the plane is filled from the first argument, and 0x1280 gives 0x80,
    // its low byte.
    ASSERT_EQ(b.SetAlphaPlane(0x1280, nullptr), 1);
    EXPECT_EQ(AlphaOf(b, 2, 1), 0x80);
    const uint8_t alpha[6] = {1, 2, 3, 4, 5, 6};
    // The array is read row by row: element 5 lands at (2, 1) of a 3-wide image, which is why the
    // copy shows 6 there.
    ASSERT_EQ(b.SetAlphaPlane(0, alpha), 1);
    // CopyTo carries the size, the colour and the alpha plane into the target.
    ASSERT_EQ(b.CopyTo(&copy), 1);
    EXPECT_EQ(copy.width, 3u);
    EXPECT_EQ(AlphaOf(copy, 2, 1), 6);
    EXPECT_EQ(PixelOf(copy, 1, 1), (Rgb{0, 0, 255}));
}

TEST(BitmapNative8, IndicesDecodeThroughThePaletteAndAreClamped)
{
    // Palette entries take four bytes each, colour then alpha: entry 0 is {10, 20, 30} with alpha
    // 255, and entry 1 is {40, 50, 60} with alpha 0.
    const uint8_t palette[8] = {10, 20, 30, 255, 40, 50, 60, 0};
    const uint8_t rows[6] = {0, 1, 7, 1, 0, 200};  // 3 x 2, unpadded, bottom-up
    BitmapClass b;
    ASSERT_EQ(b.SetNativeBitmap8(3, 2, rows, 0, 1, palette, 2, 1), 1);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    EXPECT_EQ(b.hasAlphaPlane, 1);
    EXPECT_EQ(b.indices[0], 1);  // the last source row comes first
    // EnsurePixels decodes the stored indices into colour and alpha. Source row {1, 0, 200} ends
    // up at y = 0, so (0, 0) takes entry 1 and (2, 0) takes index 200 clamped to entry 1.
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{40, 50, 60}));
    EXPECT_EQ(AlphaOf(b, 0, 0), 0);
    EXPECT_EQ(PixelOf(b, 2, 0), (Rgb{40, 50, 60}));  // 200 clamped to the last entry
    EXPECT_EQ(PixelOf(b, 2, 1), (Rgb{40, 50, 60}));  // 7 likewise
    EXPECT_EQ(PixelOf(b, 0, 1), (Rgb{10, 20, 30}));
    EXPECT_EQ(AlphaOf(b, 0, 1), 255);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));  // kept for pass-through

    // A palette needs an entry; more than 256 cannot be indexed.
    EXPECT_EQ(b.SetNativeBitmap8(3, 2, rows, 0, 0, palette, 0, 0), 0);
    EXPECT_EQ(b.SetNativeBitmap8(3, 2, rows, 0, 0, nullptr, 257, 0), 0);
}

TEST(BitmapNative8, CanPassNativeFollowsTheFlagsAndAlpha)
{
    const uint8_t palette[4] = {1, 2, 3, 255};
    BitmapClass b;
    // Null rows are accepted here; only the palette and flags matter to CanPassNative.
    ASSERT_EQ(b.SetNativeBitmap8(2, 2, nullptr, 0, 0, palette, 1, 0), 1);
    EXPECT_FALSE(b.CanPassNative(BITMAP_NATIVE_BITMAP8, 0));  // the native flag is not set
    // Native pass-through needs IMAGE_ENCODE_NATIVE among the flags, a type equal to nativeType,
    // and a second argument of 0.
    b.settings.encodeFlags = IMAGE_ENCODE_NATIVE | IMAGE_ENCODE_ZLIB;
    EXPECT_TRUE(b.CanPassNative(BITMAP_NATIVE_BITMAP8, 0));
    EXPECT_FALSE(b.CanPassNative(BITMAP_NATIVE_BITMAP8, 1));
    EXPECT_FALSE(b.CanPassNative(BITMAP_NATIVE_JPEG, 0));
}

TEST(BitmapRects, ClippingOfFillRect)
{
    BitmapClass b;
    ASSERT_EQ(b.CreateFilledAlpha(10, 4, kBlue, 0), 1);
    const uint8_t red[4] = {255, 0, 0, 200};
    // The rectangle spans x from -5 to 4, so after clipping only columns 0 to 4 turn red. The
    // fourth colour byte, 200, goes into alpha, and column 5 stays blue.
    ASSERT_EQ(b.FillRect(-5, 0, 10, 1, red), 1);
    EXPECT_EQ(PixelOf(b, 4, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(AlphaOf(b, 4, 0), 200);
    EXPECT_EQ(PixelOf(b, 5, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(b.FillRect(-20, 1, 10, 1, red), 0);  // wholly to the left
    EXPECT_EQ(PixelOf(b, 0, 1), (Rgb{0, 0, 255}));
    // At (8, 3) the 100 x 100 rectangle is cut to 2 x 1 in the bottom-right corner.
    EXPECT_EQ(b.FillRect(8, 3, 100, 100, red), 1);  // cut at the edges
    EXPECT_EQ(PixelOf(b, 9, 3), (Rgb{255, 0, 0}));

    // Each case gives an input rectangle, the expected return of ClipRect, and the clipped
    // rectangle it should write. For example, {-3, -1, 5, 3} loses 3 columns and 1 row, giving {0,
    // 0, 2, 2}. An x equal to the width, or a width of 0, yields nothing.
    struct Case {
        int32_t x, y, w, h;
        int result;
        int32_t cx, cy, cw, ch;
    } cases[] = {
        {0, 0, 10, 4, 1, 0, 0, 10, 4},  {-3, -1, 5, 3, 1, 0, 0, 2, 2},   {9, 3, 5, 5, 1, 9, 3, 1, 1},
        {10, 0, 1, 1, 0, 0, 0, 0, 0},   {0, 4, 1, 1, 0, 0, 0, 0, 0},     {0, 0, 0, 1, 0, 0, 0, 0, 0},
        {-10, 0, 10, 1, 0, 0, 0, 0, 0}, {2, 1, 100, 100, 1, 2, 1, 8, 3},
    };
    for (const Case& c : cases) {
        // Locals are needed because ClipRect rewrites all four values through its pointers; the
        // clipped values are compared only when it returns 1.
        int32_t x = c.x, y = c.y, w = c.w, h = c.h;
        ASSERT_EQ(b.ClipRect(&x, &y, &w, &h), c.result) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        if (c.result) {
            EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{c.cx, c.cy, c.cw, c.ch}));
        }
    }
}

TEST(BitmapRects, CopyAndBlend)
{
    BitmapClass target, opaque, translucent;
    ASSERT_EQ(target.CreateFilledAlpha(4, 4, kBlue, 10), 1);
    ASSERT_EQ(opaque.CreateFilled(2, 2, kRed), 1);
    // A source without alpha writes 255 into the destination's alpha.
    ASSERT_EQ(target.CopyRect(1, 1, 2, 2, &opaque, 0, 0), 1);
    EXPECT_EQ(PixelOf(target, 1, 1), (Rgb{255, 0, 0}));
    EXPECT_EQ(AlphaOf(target, 2, 2), 255);
    EXPECT_EQ(AlphaOf(target, 0, 0), 10);
    // Clipped on both sides together: a rectangle hanging over the top-left
    // corner copies the source pixels that land inside.
    Paint(opaque, 2, 2, [](uint32_t x, uint32_t y) { return Rgb{uint8_t(x), uint8_t(y), 9}; });
    ASSERT_EQ(target.CopyRect(-1, -1, 2, 2, &opaque, 0, 0), 1);
    EXPECT_EQ(PixelOf(target, 0, 0), (Rgb{1, 1, 9}));

    // Transparent source pixels leave the destination and its alpha; opaque
    // ones replace it and make it opaque.
    ASSERT_EQ(target.CreateFilledAlpha(2, 1, kBlue, 30), 1);
    ASSERT_EQ(translucent.CreateFilled(2, 1, kRed), 1);
    const uint8_t alpha[2] = {0, 255};
    ASSERT_EQ(translucent.SetAlphaPlane(0, alpha), 1);
    ASSERT_EQ(target.BlendRect(0, 0, 2, 1, &translucent, 0, 0), 1);
    EXPECT_EQ(PixelOf(target, 0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(AlphaOf(target, 0, 0), 30);
    EXPECT_EQ(PixelOf(target, 1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(AlphaOf(target, 1, 0), 255);
    // Half: (255 x 128 + 0 x 127) / 255.
    const uint8_t half[2] = {128, 128};
    // The blue channel works the same way: (0 x 128 + 255 x 127) / 255 = 127. With the destination
    // alpha at 0, the result alpha is the source's 128.
    ASSERT_EQ(target.CreateFilledAlpha(2, 1, kBlue, 0), 1);
    ASSERT_EQ(translucent.SetAlphaPlane(0, half), 1);
    ASSERT_EQ(target.BlendRect(0, 0, 2, 1, &translucent, 0, 0), 1);
    EXPECT_EQ(PixelOf(target, 0, 0), (Rgb{128, 0, 127}));
    EXPECT_EQ(AlphaOf(target, 0, 0), 128);
}

TEST(BitmapNative, ExternalJpegTablesSurviveFreeNative)
{
    uint8_t shared[4] = {0xFF, 0xD8, 0xFF, 0xD9};
    BitmapClass b;
    // The native fields are set directly, with no setter; jpegTablesExternal marks the four bytes
    // as belonging to the caller.
    b.nativeType = BITMAP_NATIVE_JPEG;
    b.jpegTablesExternal = 1;
    b.jpegTables = shared;
    b.jpegTablesSize = 4;
    b.FreeNative();  // must not free the shared block (ASan would report it)
    EXPECT_EQ(b.jpegTables, nullptr);
    EXPECT_EQ(b.nativeType, 0u);
    // The shared bytes are unchanged after the call, so FreeNative neither freed nor wrote the
    // caller's block.
    EXPECT_EQ(shared[1], 0xD8);
}

TEST(BitmapKey, SharingFollowsFileAndSettings)
{
    // The key comes from name, settings, width and height (100 here, width 200 unless given). An
    // fxHasAlphaColor of -1 turns the colour key off, and 0 keeps it on.
    auto key = [](const char16_t* name, uint32_t flags, int32_t hasKey, uint32_t keyColor, uint32_t w = 200) {
        ObjectKey k{0, 0, 0};
        BitmapSettings s;
        s.encodeFlags = flags;
        s.encodeQuality = 80;
        s.fxResizeMethod = 2;
        s.fxHasAlphaColor = hasKey;
        s.fxAlphaColor = keyColor;
        BitmapClass::MakeKey(&k, name, s, w, 100, 0, 1);
        return k;
    };
    auto same = [](const ObjectKey& a, const ObjectKey& b) {
        return a.tag == b.tag && a.checksum == b.checksum && a.count == b.count;
    };
    const ObjectKey a = key(u"/img/a.png", 7, -1, 0);
    EXPECT_EQ(a.tag, uint32_t(OBJECT_BITMAP));
    EXPECT_TRUE(same(a, key(u"/img/a.png", 7, -1, 0)));
    // The key colour counts only while the colour key is on.
    EXPECT_TRUE(same(a, key(u"/img/a.png", 7, -1, 0x123456)));
    // With the key on (0), the key colour takes part, so 0 and 0x123456 give different keys.
    EXPECT_FALSE(same(key(u"/img/a.png", 7, 0, 0), key(u"/img/a.png", 7, 0, 0x123456)));
    EXPECT_FALSE(same(a, key(u"/img/a.png", 3, -1, 0)));
    // Width alone also changes the key: 201 against 200.
    EXPECT_FALSE(same(a, key(u"/img/a.png", 7, -1, 0, 201)));
    // Paths are compared exactly: on this system a.png and A.png are two files.
    EXPECT_FALSE(same(a, key(u"/img/A.png", 7, -1, 0)));

    // Without a name: a fresh key is seeded with 1, the third word kept.
    ObjectKey fresh{0, 0, 0}, reused{0, 0, 5};
    BitmapClass::MakeKey(&fresh, nullptr, BitmapSettings{}, 4, 4, 0, 1);
    BitmapClass::MakeKey(&reused, nullptr, BitmapSettings{}, 4, 4, 0, 1);
    EXPECT_EQ(fresh.count, 0u);
    EXPECT_EQ(reused.count, 5u);
    // With no name, the incoming third word enters the checksum, so counts 0 and 5 give different
    // checksums while each count is kept.
    EXPECT_NE(fresh.checksum, reused.checksum);
}

TEST(BitmapKey, EverySettingCountsInHashAndComparison)
{
    // Each setting changed alone: another record, another key; the key
    // colour only while there is a key.
    BitmapSettings base;
    base.encodeFlags = 7;
    base.encodeQuality = 80;
    base.fxResizeMethod = 2;
    struct Case {
        const char* name;
        void (*change)(BitmapSettings&);
        bool differs;
    };
    // Each entry changes one setting of the base; differs says whether both operator!= and the
    // checksum must change. The base has no key (default), so only the key colour stays without
    // effect.
    const Case cases[] = {
        {"flags", [](BitmapSettings& s) { s.encodeFlags = 3; }, true},
        {"quality", [](BitmapSettings& s) { s.encodeQuality = 81; }, true},
        {"resize width", [](BitmapSettings& s) { s.fxResizeWidth = 9; }, true},
        {"resize height", [](BitmapSettings& s) { s.fxResizeHeight = 9; }, true},
        {"resize method", [](BitmapSettings& s) { s.fxResizeMethod = 3; }, true},
        {"key", [](BitmapSettings& s) { s.fxHasAlphaColor = 0; }, true},
        {"key colour without a key", [](BitmapSettings& s) { s.fxAlphaColor = 0x123456; }, false},
        {"threshold", [](BitmapSettings& s) { s.fxBlackWhite = 128; }, true},
        {"gray", [](BitmapSettings& s) { s.fxGrayScale = 1; }, true},
        {"smooth", [](BitmapSettings& s) { s.fxSmooth = 2; }, true},
    };
    auto checksum = [](const BitmapSettings& s) {
        ObjectKey k{0, 0, 0};
        BitmapClass::MakeKey(&k, u"/img/a.png", s, 10, 10, 0, 1);
        return k.checksum;
    };
    for (const Case& c : cases) {
        BitmapSettings changed = base;
        c.change(changed);
        EXPECT_EQ(changed != base, c.differs) << c.name;
        EXPECT_EQ(checksum(changed) != checksum(base), c.differs) << c.name;
    }
    BitmapSettings keyed = base, otherColour = base;
    // With the key on (10), a different key colour, 0xff, must show in both comparison and
    // checksum.
    keyed.fxHasAlphaColor = otherColour.fxHasAlphaColor = 10;
    otherColour.fxAlphaColor = 0xff;
    EXPECT_NE(keyed, otherColour);
    EXPECT_NE(checksum(keyed), checksum(otherColour));
    // A bitmap's own key is the key of its settings.
    BitmapClass b;
    // The bitmap is 10 x 10 to match the size the checksum lambda passes, so the two keys are
    // comparable.
    ASSERT_EQ(b.CreateFilled(10, 10, kRed), 1);
    ASSERT_EQ(b.SetSettings(u"/img/a.png", keyed), 1);
    b.ComputeKey();
    EXPECT_EQ(b.key.checksum, checksum(keyed));
}

TEST(BitmapKey, EachFieldOfTheListCountsInHashAndComparison)
{
    // Every field of the record's list, moved off its default alone, makes
    // another record and another key; one that counts only with a key
    // colour does so only with a key. Set by name, it holds the value as
    // its type does.
    struct Field {
        const char* name;
        BitmapSettingsField field;
        int64_t initial;
        bool onlyWithKey;
    };
// Each entry of BITMAP_SETTINGS_FIELDS expands to one Field, and the static_assert keeps that list
// and kBitmapSettingsFieldCount the same length.
#define FIELD_CASE(type, name, initial, line, show, counts) \
    {#name, BitmapSettingsField::name, initial, BITMAP_COUNT_##counts == BITMAP_COUNT_WITH_KEY},
    const Field fields[] = {BITMAP_SETTINGS_FIELDS(FIELD_CASE)};
#undef FIELD_CASE
    static_assert(sizeof fields / sizeof fields[0] == kBitmapSettingsFieldCount, "one case a field");
    auto checksum = [](const BitmapSettings& s) {
        ObjectKey k{0, 0, 0};
        BitmapClass::MakeKey(&k, u"/img/a.png", s, 10, 10, 0, 1);
        return k.checksum;
    };
    // Both passes run every field, once without a key and once with the key on at 40. Fields
    // counting only with a key must leave the record and checksum unchanged in the first pass.
    for (const bool keyed : {false, true}) {
        BitmapSettings base;
        if (keyed) base.fxHasAlphaColor = 40;
        for (const Field& f : fields) {
            BitmapSettings changed = base;
            SetBitmapSetting(&changed, f.field, f.initial + 7);
            const bool differs = !f.onlyWithKey || keyed;
            EXPECT_EQ(changed != base, differs) << f.name << " keyed " << keyed;
            EXPECT_EQ(checksum(changed) != checksum(base), differs) << f.name << " keyed " << keyed;
            if (keyed) continue;
            // Only in the unkeyed pass is the field set back to its initial value, proving
            // SetBitmapSetting restores the exact default.
            SetBitmapSetting(&changed, f.field, f.initial);
            EXPECT_EQ(changed, base) << f.name;
        }
    }
    BitmapSettings s;
    SetBitmapSetting(&s, BitmapSettingsField::encodeQuality, 300);
    // For example, 300 is 0x12C; keeping 0x2C gives 44.
    EXPECT_EQ(s.encodeQuality, 44);  // an 8-bit field keeps the low byte
    SetBitmapSetting(&s, BitmapSettingsField::fxHasAlphaColor, -1);
    EXPECT_FALSE(s.HasKey());
}

TEST(BitmapKey, TheDictionarySharesEqualBitmaps)
{
    DictionaryClass dictionary;
    auto make = [](uint32_t quality) {
        BitmapClass* b = new BitmapClass();
        b->CreateFilled(4, 4, kRed);
        BitmapSettings s;
        s.encodeFlags = 3;
        // The bitmaps differ only in quality: two at 80 and one at 60.
        s.encodeQuality = uint8_t(quality);
        s.fxResizeMethod = 2;
        b->SetSettings(u"/img/a.png", s);
        return b;
    };
    int32_t first = -1, second = -1, third = -1;
    BitmapClass* a = make(80);
    ASSERT_EQ(dictionary.Add(a, 1, &first, nullptr, nullptr, 1, nullptr), DICT_ADDED);
    BitmapClass* b = make(80);
    // The equal bitmap is found as existing and handed the first index. Only this rejected bitmap
    // is deleted by the test; the added ones are not deleted here.
    ASSERT_EQ(dictionary.Add(b, 1, &second, nullptr, nullptr, 1, nullptr), DICT_EXISTS);
    delete b;
    EXPECT_EQ(second, first);
    BitmapClass* c = make(60);
    ASSERT_EQ(dictionary.Add(c, 1, &third, nullptr, nullptr, 1, nullptr), DICT_ADDED);
    EXPECT_NE(third, first);
}

TEST(BitmapPrepare, RunsOnce)
{
    BitmapClass b;
    ASSERT_EQ(b.CreateFilled(4, 4, kRed), 1);
    b.settings.fxGrayScale = 1;
    // Prepare returns 1 when it did work. Red 255 becomes 76, which matches 255 x 0.299 rounded
    // down, the red weight in the common luma formula.
    EXPECT_EQ(b.Prepare(), 1);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{76, 76, 76}));
    // A second call returns 0, so the grayscale step is not applied twice.
    EXPECT_EQ(b.Prepare(), 0);
    BitmapClass plain;
    ASSERT_EQ(plain.CreateFilled(4, 4, kRed), 1);
    EXPECT_EQ(plain.Prepare(), 0);  // nothing asked for
    // Without pixels to work on nothing is done; the writer reports the
    // picture that cannot be read.
    BitmapClass empty;
    // An fxHasAlphaColor of 0 asks for a colour key, yet with no pixels Prepare still returns 0.
    empty.settings.fxHasAlphaColor = 0;
    EXPECT_EQ(empty.Prepare(), 0);
}

TEST(BitmapDump, SettingsAndNativeType)
{
    BitmapClass b;
    const uint8_t palette[4] = {0, 0, 0, 255};
    // The width and height printed, 2 and 3, come from the native 8-bit data, since no pixels were
    // built.
    ASSERT_EQ(b.SetNativeBitmap8(2, 3, nullptr, 0, 0, palette, 1, 0), 1);
    BitmapSettings s;
    s.encodeFlags = 6;
    s.encodeQuality = 75;
    s.fxResizeWidth = 10;
    s.fxResizeMethod = 1;
    s.fxHasAlphaColor = 128;
    s.fxAlphaColor = 0xff00ff;
    s.fxGrayScale = 1;
    s.fxSmooth = 3;
    b.SetSettings(u"a.gif", s);
    // CaptureDump runs the lambda on a FILE and returns what was written. A second argument of 1
    // indents the header and native lines by two spaces, and the key colour prints as six hex
    // digits.
    const std::string text = CaptureDump([&](FILE* f) { b.Dump(f, 1); });
    EXPECT_EQ(text,
              "  Bitmap sourceName=\"a.gif\" width=2 height=3\nencodeFlags=6 encodeQuality=75\n"
              "fxResizeWidth=10 fxResizeHeight=0 fxResizeMethod=1\n"
              "fxHasAlphaColor=128 fxAlphaColor=#ff00ff fxBlackWhite=0 fxGrayScale=1 fxSmooth=3\n"
              "  Native type:\nBITMAP8\n");
    BitmapClass none;
    // With a second argument of 0 there is no indent, and a missing source name prints as (NULL).
    EXPECT_EQ(CaptureDump([&](FILE* f) { none.Dump(f, 0); }).substr(0, 32), "Bitmap sourceName=\"(NULL)\" width");
}
