// Tags of the later Flash formats in imported movies: DefineShape4 and
// DefineMorphShape2 (carried as they are, their bitmaps renumbered),
// DefineFont3 with the tags that belong to it and the texts and text fields
// that use it, buttons with filters and blend modes, and the mode bits of
// gradients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash_test_support.h"
#include "media/flash_media_input.h"
#include "movie/native_object.h"
#include "movie/shape.h"
#include "movie/text/text_field.h"

namespace {

using namespace flashtest;

Bytes Place(uint32_t id, uint32_t depth) { return Tag(4, Body().U16(id).U16(depth).Matrix()); }

// The id the file's id became: that of the character the placement at the
// depth names.
int32_t PlacedAt(ImportedMovie& m, uint32_t depth)
{
    for (uint32_t i = 0; i < m.Root()->records.count; ++i) {
        const ControlRecord* r = m.Root()->RecordAt(i);
        if (r->type == CONTROL_PLACE && r->place.depth == depth) return int32_t(r->place.id);
    }
    return -1;
}

uint32_t NativeTag(ImportedMovie& m, int32_t id)
{
    NativeObjectClass* raw = m.Object<NativeObjectClass>(id, OBJECT_NATIVE);
    return raw ? raw->tagCode : 0;
}

TEST(FlashLaterTags, DefineShape4AndDefineMorphShape2KeepTheirBytesWithTheirBitmapsRenumbered)
{
    // DefineShape4: shape and edge bounds, flags; a clipped bitmap and a
    // focal gradient (reflected: mode bits above its count); a line filled
    // with a tiled bitmap and one with a miter join.
    Body shape4;
    shape4.U16(2).Rect(0, 400, 0, 400).Rect(20, 380, 20, 380).U8(0x01);
    shape4.U8(2).U8(0x41).U16(7).Matrix();
    shape4.U8(0x13).Matrix().U8(0x42).U8(0).U32(0xff0000ff).U8(255).U32(0x00ff00ff).U16(0x0080);
    shape4.U8(2).U16(40).U8(0x08).U8(0x00).U8(0x40).U16(7).Matrix();
    shape4.U16(20).U8(0x20).U8(0x00).U16(3 << 8).U8(1).U8(2).U8(3).U8(4);
    shape4.Raw(SquareRecords(400, 2, true));
    // DefineMorphShape2: four bounds, flags, the end edges' offset; a
    // clipped bitmap in both shapes, no lines, the start and end edges.
    Body morph2;
    morph2.U16(3).Rect(0, 100, 0, 100).Rect(0, 200, 0, 200).Rect(0, 100, 0, 100).Rect(0, 200, 0, 200).U8(0);
    const Bytes startEdges = SquareRecords(100, 1), endEdges = SquareRecords(200, 1);
    morph2.U32(uint32_t(1 + 1 + 2 + 2 + 1 + startEdges.size()));
    morph2.U8(1).U8(0x41).U16(7).Matrix().Matrix().U8(0).Raw(startEdges).Raw(endEdges);
    ImportedMovie m;
    m.TakeIds(9);
    const Bytes movie = Movie({Lossless(7), Tag(83, shape4), Tag(84, morph2), Place(2, 1), Place(3, 2)}, 8);
    SaveSeed("define_shape4", movie);
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Messages(), "");
    const int32_t shape = PlacedAt(m, 1), morph = PlacedAt(m, 2);
    EXPECT_EQ(NativeTag(m, shape), 83u);
    EXPECT_EQ(NativeTag(m, morph), 84u);
    EXPECT_EQ(m.Object<NativeObjectClass>(shape, OBJECT_NATIVE)->bounds.xmax, 400);
    const Bytes written = m.Write();
    const std::vector<Bytes> bitmaps = BodiesOf(written, 36), shapes = BodiesOf(written, 83),
                             morphs = BodiesOf(written, 84);
    ASSERT_TRUE(bitmaps.size() == 1 && shapes.size() == 1 && morphs.size() == 1) << Listing(written);
    const uint32_t bitmap = U16At(bitmaps[0], 0);
    EXPECT_GT(bitmap, 9u);
    EXPECT_EQ(U16At(shapes[0], 0), uint32_t(shape));
    EXPECT_EQ(U16At(shapes[0], 23), bitmap);  // the fill
    EXPECT_EQ(U16At(shapes[0], 47), bitmap);  // the line's fill
    EXPECT_EQ(U16At(morphs[0], 45), bitmap);
    EXPECT_EQ(IdsOf(written).Dangling(), "");
    const std::string listing = Listing(written);
    EXPECT_LT(listing.find("DefineBitsLossless2"), listing.find("Tag83")) << listing;
}

// The glyphs 'A' (a square of the em at 20 times the resolution) and 'B'.
Bytes Font3(uint32_t id)
{
    return Tag(75, FontBody(id, 0x04, "Square", {{'A', SquareRecords(20000, 1)}, {'B', kEmptyGlyph}}, true));
}
// Alignment zones for two glyphs.
Bytes Zones(uint32_t font)
{
    Body body;
    body.U16(font).U8(0x40);
    for (int glyph = 0; glyph < 2; ++glyph) body.U8(2).U16(0).U16(0x3c00).U16(0).U16(0x3c00).U8(3);
    return Tag(73, body);
}

// The bytes of a RECT at `at`.
size_t RectBytes(const Bytes& b, size_t at) { return at < b.size() ? (5 + 4 * (b[at] >> 3) + 7) / 8 : 0; }

TEST(FlashLaterTags, DefineFont3StaysWithItsZonesNameTextsAndFields)
{
    // A Flash 8 movie: the font, its zones and name, a text field (outlines,
    // and one of HTML) and a static text in it, with the text's settings.
    ImportedMovie m;
    m.TakeIds(9);
    const Bytes movie =
        Movie({Font3(2), Zones(2), Tag(88, Body().U16(2).Str("Square").Str("")), EditText(3, 0x0100, "AB"), Place(3, 1),
               StaticText(4, 2, {0, 1}), Tag(74, Body().U16(4).U8(0x48).U32(0).U32(0).U8(0)), Place(4, 2),
               EditText(5, 0x0200, "<p>A<b>B</b></p>"), Place(5, 3)},
              8);
    SaveSeed("define_font3_texts", movie);
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Messages(), "");
    const int32_t plain = PlacedAt(m, 1), text = PlacedAt(m, 2), html = PlacedAt(m, 3);
    TextFieldClass* field = m.Object<TextFieldClass>(plain, OBJECT_TEXTFIELD);
    TextFieldClass* htmlField = m.Object<TextFieldClass>(html, OBJECT_TEXTFIELD);
    ASSERT_TRUE(field && htmlField);
    const int32_t font = int32_t(field->FontAt(0));
    EXPECT_GT(font, 9);
    EXPECT_EQ(NativeTag(m, font), 75u);
    EXPECT_EQ(N(field->text), "AB");
    EXPECT_EQ(int32_t(htmlField->FontAt(0)), font);
    EXPECT_EQ(N(htmlField->text), "<p>A<b>B</b></p>");
    EXPECT_EQ(NativeTag(m, text), 11u);

    const Bytes written = m.Write();
    const std::vector<Bytes> zones = BodiesOf(written, 73), names = BodiesOf(written, 88),
                             fields = BodiesOf(written, 37), texts = BodiesOf(written, 11),
                             settings = BodiesOf(written, 74);
    ASSERT_TRUE(zones.size() == 1 && names.size() == 1 && fields.size() == 2 && texts.size() == 1 &&
                settings.size() == 1)
        << Listing(written);
    EXPECT_EQ(U16At(zones[0], 0), uint32_t(font));
    EXPECT_EQ(U16At(names[0], 0), uint32_t(font));
    for (const Bytes& f : fields) EXPECT_EQ(U16At(f, 2 + RectBytes(f, 2) + 2), uint32_t(font));
    EXPECT_EQ(U16At(texts[0], 0), uint32_t(text));
    EXPECT_EQ(U16At(texts[0], 15), uint32_t(font));
    EXPECT_EQ(U16At(settings[0], 0), uint32_t(text));
    EXPECT_EQ(IdsOf(written).Dangling(), "");
    // The font and what belongs to it before what uses it.
    const std::string listing = Listing(written);
    const size_t defined = listing.find("Tag75");
    EXPECT_LT(defined, listing.find("Tag73")) << listing;
    EXPECT_LT(defined, listing.find("DefineEditText")) << listing;
    EXPECT_LT(defined, listing.find("DefineText")) << listing;

    // Included, the font keeps its zones.
    ImportedMovie library;
    library.TakeIds(9);
    ASSERT_EQ(library.Import(Movie({Font3(2), Zones(2), Tag(56, Body().U16(1).U16(2).Str("Square"))}, 8),
                             kIncludeFlagsTagInclude),
              1)
        << library.Messages();
    const DictionaryEntry* exported = library.dictionary.FindByExportName("Square");
    ASSERT_TRUE(exported && exported->object);
    const std::vector<Bytes> libraryZones = BodiesOf(library.Write(), 73);
    ASSERT_EQ(libraryZones.size(), 1u) << Listing(library.Write());
    EXPECT_EQ(U16At(libraryZones[0], 0), uint32_t(exported->object->id));
}

TEST(FlashLaterTags, AStaticTextOfDefineFont3AndAnOlderFontIsReported)
{
    Body mixed;
    mixed.U16(4).Rect(0, 1000, 0, 400).Matrix().U8(4).U8(10);
    mixed.U8(0x80 | 0x08).U16(2).U16(240).U8(1).U8(0x00).U8(0x00);
    mixed.U8(0x80 | 0x08).U16(6).U16(240).U8(1).U8(0x00).U8(0x00).U8(0);
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({Font3(2), Tag(48, FontBody(6, 0x04, "DejaVu Sans", {{'A', kEmptyGlyph}}, false)),
                              Tag(11, mixed), Place(4, 1)},
                             8),
                       kIncludeFlagsLoad),
              1);
    EXPECT_EQ(m.Messages(), "12 Static text 4 of 'test.swf' mixes DefineFont3 fonts with older ones: it is left out\n");
    EXPECT_EQ(IdsOf(m.Write()).Dangling(), "");
}

TEST(FlashLaterTags, ButtonsWithFiltersAndBlendModesKeepTheirBytes)
{
    // DefineButton2: one record with a drop shadow and a convolution
    // filter and a blend mode; its press sound in DefineButtonSound.
    Body button;
    button.U16(3).U8(0).U16(0);
    button.U8(0x0f | 0x10 | 0x20).U16(2).U16(1).Matrix().U8(0x00);
    button.U8(2).U8(0).Raw(Bytes(23, 0)).U8(5).U8(2).U8(1).Raw(Bytes(13 + 8, 0)).U8(5);
    button.U8(0);
    const Bytes sound = Tag(14, Body().U16(9).U8(0x02).U32(4).U32(0));
    const Bytes buttonSound = Tag(17, Body().U16(3).U16(0).U16(0).U16(9).U8(0).U16(0));
    ImportedMovie m;
    m.TakeIds(9);
    const Bytes movie = Movie({Tag(22, SquareShape(2, 200)), sound, Tag(34, button), buttonSound, Place(3, 1)}, 8);
    SaveSeed("filtered_button", movie);
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Messages(), "");
    const int32_t id = PlacedAt(m, 1);
    EXPECT_EQ(NativeTag(m, id), 34u);
    const Bytes written = m.Write();
    const std::vector<Bytes> shapes = BodiesOf(written, 22), sounds = BodiesOf(written, 14),
                             buttons = BodiesOf(written, 34), buttonSounds = BodiesOf(written, 17);
    ASSERT_TRUE(shapes.size() == 1 && sounds.size() == 1 && buttons.size() == 1 && buttonSounds.size() == 1)
        << Listing(written);
    EXPECT_EQ(U16At(buttons[0], 0), uint32_t(id));
    EXPECT_EQ(U16At(buttons[0], 6), U16At(shapes[0], 0));
    EXPECT_EQ(buttons[0].size(), button.b.size());
    EXPECT_EQ(U16At(buttonSounds[0], 0), uint32_t(id));
    EXPECT_EQ(U16At(buttonSounds[0], 6), U16At(sounds[0], 0));
    EXPECT_EQ(IdsOf(written).Dangling(), "");
    const std::string listing = Listing(written);
    EXPECT_LT(listing.find("DefineButton2"), listing.find("DefineButtonSound")) << listing;
}

TEST(FlashLaterTags, ThePlayerChecksLaterFormatMovieComesThroughWhole)
{
    // The movie the player check plays both as it is and as written again:
    // nothing is left out, FileAttributes stays first, the clip ends without
    // End as in the file.
    const Bytes movie = LaterFormatMovie();
    SaveSeed("later_format", movie);
    ImportedMovie m;
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Messages(), "");
    const Bytes written = m.Write();
    std::string order;
    for (const TagView& t : TagsOf(written)) order += (order.empty() ? "" : " ") + std::to_string(t.code);
    EXPECT_EQ(order, "69 9 75 73 88 37 83 39 4 12 1 26 26 12 1 0") << Listing(written);
    EXPECT_EQ(IdsOf(written).Dangling(), "");
}

TEST(FlashLaterTags, GradientModeBitsAboveTheCountAreNotStops)
{
    // A DefineShape3 of a version 8 movie: a reflected linear gradient of
    // two stops (0x42), then a solid fill.
    Body styles;
    styles.U8(2).U8(0x10).Matrix().U8(0x42).U8(0).U32(0xff0000ff).U8(255).U32(0x0000ffff);
    styles.U8(0x00).U8(0x11).U8(0x22).U8(0x33).U8(0xff).U8(0);
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({Tag(32, Body().U16(2).Rect(0, 200, 0, 200).Raw(styles.b).Raw(SquareRecords(200, 2))),
                              Place(2, 1)},
                             8),
                       kIncludeFlagsLoad),
              1);
    EXPECT_EQ(m.Messages(), "");
    ShapeClass* shape = m.Object<ShapeClass>(2, OBJECT_SHAPE);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->fillStyles->count, 2u);
    EXPECT_EQ(shape->fillStyles->data[0].stopCount, 2);
    EXPECT_EQ(shape->fillStyles->data[1].color, 0xff112233u);
}

}  // namespace
