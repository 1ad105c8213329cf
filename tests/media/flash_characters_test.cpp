// The character readers of the Flash import: shapes and their styles, morph
// shapes, buttons with actions, colour transforms and sounds, fonts with
// their names and codes, static texts, edit texts (plain, HTML, markup),
// and JPEG and lossless bitmaps.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "flash_test_support.h"
#include "movie/swf_tags.h"
#include "media/flash_media_input.h"
#include "media/bitmap.h"
#include "media/jpeg_encode.h"
#include "movie/button.h"
#include "movie/font/font.h"
#include "movie/morph_shape.h"
#include "movie/shape.h"
#include "movie/text/text.h"
#include "movie/text/text_field.h"
#include "script/script.h"

namespace {

using namespace flashtest;

// Builds a PlaceObject (tag 4) of the character at the depth, with the default matrix of Matrix().
Bytes Place(uint32_t id, uint32_t depth) { return Tag(4, Body().U16(id).U16(depth).Matrix()); }

TEST(FlashCharacters, ShapeStylesOfEveryKnownType)
{
    // Fills: solid, a linear gradient of ten stops (eight kept), a tiled
    // bitmap, an unsmoothed clipped bitmap of "no bitmap"; one line.
    Body styles;
    // The count of fill styles is four.
    styles.U8(4);
    // Type 0x00 is solid, with RGBA 11 22 33 80; it is read as ARGB 0x80112233.
    styles.U8(0x00).U8(0x11).U8(0x22).U8(0x33).U8(0x80);
    // Type 0x10 is a linear gradient with a default matrix and ten stops.
    styles.U8(0x10).Matrix().U8(10);
    // Stop i has ratio i × 20 and red i, so stop 7 becomes 0xff070000.
    for (int i = 0; i < 10; ++i) styles.U8(uint32_t(i * 20)).U8(uint32_t(i)).U8(0).U8(0).U8(0xff);
    // Type 0x40 is a tiled bitmap of id 7, with the matrix translated by 20 and 40.
    styles.U8(0x40).U16(7).Matrix(20, 40);
    // Type 0x43 is a clipped, unsmoothed bitmap; id 0xffff reads as kNoBitmapId.
    styles.U8(0x43).U16(0xffff).Matrix();
    // One line style of width 60, with RGBA 1 2 3 40.
    styles.U8(1).U16(60).U8(1).U8(2).U8(3).U8(0x40);
    // Tag 32 is DefineShape3, whose colours carry alpha. The 200-twip square's records use the
    // styles read above.
    const Bytes shape3 = Tag(32, Body().U16(2).Rect(0, 200, 0, 200).Raw(styles.b).Raw(SquareRecords(200, 3)));
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({shape3, Place(2, 1)}), kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Messages(), "");
    ShapeClass* shape = m.Object<ShapeClass>(2, OBJECT_SHAPE);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->fillStyles->count, 4u);
    const FillStyle* fills = shape->fillStyles->data;
    EXPECT_EQ(fills[0].type, FillStyle::SOLID);
    EXPECT_EQ(fills[0].color, 0x80112233u);
    EXPECT_EQ(fills[1].type, FillStyle::LINEAR);
    EXPECT_EQ(fills[1].stopCount, kMaxGradientStops);
    EXPECT_EQ(fills[1].stops[7].color, 0xff070000u);
    EXPECT_EQ(fills[2].type, FillStyle::TILED);
    EXPECT_EQ(fills[2].matrix.tx, 20);
    // The bitmap id is renumbered like every id (7 is free: kept).
    EXPECT_EQ(fills[2].bitmapId, 7);
    EXPECT_EQ(fills[3].type, FillStyle::CLIPPED);
    EXPECT_EQ(fills[3].bitmapId, kNoBitmapId);
    ASSERT_EQ(shape->lineStyles->count, 1u);
    EXPECT_EQ(shape->lineStyles->data[0].width, 60);
    EXPECT_EQ(shape->lineStyles->data[0].color, 0x40010203u);
    // The shape has alpha because the solid fill and the line have alpha below 0xff.
    EXPECT_TRUE(shape->hasAlpha);
    EXPECT_EQ(shape->bounds.xmax, 200);
}

TEST(FlashCharacters, ShapesThatCannotBeReadAreReportedAndSkipped)
{
    // A focal gradient (a later format's style) and records cut by the end
    // of the tag; an empty shape is left out without a word.
    const Bytes focal = Tag(32, Body().U16(2).Rect(0, 1, 0, 1).U8(1).U8(0x13).Matrix().U8(0).U16(0).U8(0).U8(0));
    Bytes cutRecords = SquareRecords(300, 1);
    // The square's records are cut to 3 bytes, so reading runs off the end of the tag.
    cutRecords.resize(3);
    const Bytes cut = Tag(22, Body().U16(3).Rect(0, 1, 0, 1).U8(1).U8(0).U8(1).U8(2).U8(3).U8(0).Raw(cutRecords));
    // A shape with no styles, no edges and an empty rectangle.
    const Bytes empty = Tag(22, Body().U16(4).Rect(0, 0, 0, 0).U8(0).U8(0).U8(0x00).U8(0x00));
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({focal, cut, empty, Tag(22, SquareShape(5, 100)), Place(5, 1)}), kIncludeFlagsLoad), 1);
    // One message each for the focal gradient and the cut records, and none for the empty shape.
    EXPECT_EQ(m.Messages(), "2 Error loading shape\n2 Error loading shape\n");
    EXPECT_EQ(m.dictionary.GetObject(2, 0), nullptr);
    EXPECT_EQ(m.dictionary.GetObject(4, 0), nullptr);
    EXPECT_NE(m.Object<ShapeClass>(5, OBJECT_SHAPE), nullptr);
    // None of the three skipped shapes leaves a tag in the timeline; only shape 5 and its
    // placement remain.
    EXPECT_EQ(m.Timeline(), "X5 P5@1");
}

// A style-change record that brings new styles and selects styles in the
// same record selects from the new ones, and what it leaves alone stays
// selected by its index in the new ones (players read it so); the indices
// are written in the widths of the styles before (NewStylesShape).
TEST(FlashCharacters, StylesSelectedWithNewStylesAreTheNewOnes)
{
    // Each case gives the selections written before, with and after the new styles, and the styles
    // that the second square must end up drawn with. -1 means no style.
    const struct Case {
        const char* name;
        uint32_t firstFill;          // fill 0 of the first square: 1, or 2 (an index the new styles lack)
        uint32_t withNewStyles;      // the selections written in the record of the new styles
        uint32_t after;              // those written in a record of their own after it
        int32_t fill0, fill1, line;  // what the second square is drawn with
    } cases[] = {
        {"fill 0 in the record", 1, kRecordFill0, 0, 0, -1, -1},
        {"fill 1 in the record, fill 0 kept", 1, kRecordFill1, 0, 0, 0, -1},
        {"the line in the record, fill 0 kept", 1, kRecordLine, 0, 0, -1, 0},
        {"fill 0 and the line in the record", 1, kRecordFill0 | kRecordLine, 0, 0, -1, 0},
        {"nothing in the record, fill 0 kept", 1, 0, 0, 0, -1, -1},
        {"a kept fill that the new styles lack is none", 2, 0, 0, -1, -1, -1},
        {"fill 0 in a record after", 2, 0, kRecordFill0, 0, -1, -1},
        {"fill 0 and the line in a record after", 1, 0, kRecordFill0 | kRecordLine, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportedMovie m;
        const Bytes shapeTag = Tag(22, NewStylesShape(2, 200, c.firstFill, c.withNewStyles, c.after));
        ASSERT_EQ(m.Import(Movie({shapeTag, Place(2, 1)}), kIncludeFlagsLoad), 1) << m.Messages();
        EXPECT_EQ(m.Messages(), "");
        ShapeClass* shape = m.Object<ShapeClass>(2, OBJECT_SHAPE);
        ASSERT_NE(shape, nullptr);
        // The selections after the switch, as the writer reads them.
        uint32_t palette = 0;
        int32_t fill[2] = {-1, -1};
        int32_t line = -1;
        // Replays the commands as the writer does. A PALETTE command switches palettes and clears
        // every selection, and only selections made in palette 1, the new styles, are counted.
        for (uint32_t i = 0; i < shape->CommandCount(); ++i) {
            const ShapeCommand& command = shape->CommandAt(i);
            if (command.type == ShapeCommand::PALETTE) {
                palette = uint32_t(command.v[0]);
                fill[0] = fill[1] = line = -1;
            } else if (command.type == ShapeCommand::STYLE_FILL && palette == 1) {
                fill[command.v[1]] = command.v[0];
            } else if (command.type == ShapeCommand::STYLE_LINE && palette == 1) {
                line = command.v[0];
            }
        }
        // The last palette switched to must be the one of the new styles.
        ASSERT_EQ(palette, 1u);
        EXPECT_EQ(fill[SHAPE_SIDE_LEFT], c.fill0);
        EXPECT_EQ(fill[SHAPE_SIDE_RIGHT], c.fill1);
        EXPECT_EQ(line, c.line);
        // Palette 1 holds the new styles: a single green fill.
        shape->UsePalette(1);
        ASSERT_EQ(shape->fillStyles->count, 1u);
        EXPECT_EQ(shape->fillStyles->data[0].color, 0xff00ff00u);
        shape->UsePalette(0);
    }
}

TEST(FlashCharacters, MorphShapesPairTheirStyles)
{
    Body body;
    // Id 2, with start bounds 0..100 × 0..100 and end bounds 0..300 × 0..100.
    body.U16(2).Rect(0, 100, 0, 100).Rect(0, 300, 0, 100);
    Body styles;
    // One solid fill pair: red at the start, and blue at alpha 0x80 at the end.
    styles.U8(1).U8(0x00).U8(0xff).U8(0).U8(0).U8(0xff).U8(0).U8(0).U8(0xff).U8(0x80);
    // One line pair: width 20 in RGBA 1 1 1 ff at the start, and width 40 in 2 2 2 ff at the end.
    styles.U8(1).U16(20).U16(40).U8(1).U8(1).U8(1).U8(0xff).U8(2).U8(2).U8(2).U8(0xff);
    const Bytes start = SquareRecords(100, 1, true);
    BitPacker end;  // the end shape moves the square right
    // The end records have zero style bits, then a style-change record with only the move flag
    // (0x01), with 10-bit coordinates moving to (200, 0). The square's edges and a 6-bit end
    // record follow.
    end.Put(0, 4);
    end.Put(0, 4);
    end.Put(0, 1);
    end.Put(0x01, 5);
    end.Put(10, 5);
    end.PutSigned(200, 10);
    end.PutSigned(0, 10);
    PutSquareEdges(end, 100);
    end.Put(0, 6);
    const Bytes endRecords = end.Take();
    // The offset from here to the end edges is the size of the styles plus the start records.
    body.U32(uint32_t(styles.b.size() + start.size())).Raw(styles.b).Raw(start).Raw(endRecords);
    ImportedMovie m;
    // Morph 3 has an offset of 0 and one fill of type 0x20, which cannot be read, so only morph 3
    // is reported.
    ASSERT_EQ(m.Import(Movie({Tag(46, body),
                              Tag(46, Body().U16(3).Rect(0, 1, 0, 1).Rect(0, 1, 0, 1).U32(0).U8(1).U8(0x20))}),
                       kIncludeFlagsLoad),
              1);
    EXPECT_EQ(m.Messages(), "3 Error loading morph shape\n");
    MorphShapeClass* morph = m.Object<MorphShapeClass>(2, OBJECT_MORPH_SHAPE);
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->startShape.fillStyles->data[0].color, 0xffff0000u);
    EXPECT_EQ(morph->endShape.fillStyles->data[0].color, 0x800000ffu);
    EXPECT_EQ(morph->endShape.lineStyles->data[0].width, 40);
    // Each shape's bounds hold half its line's width.
    EXPECT_EQ(morph->startShape.bounds.xmin, -10);
    EXPECT_EQ(morph->endShape.bounds.xmin, 180);
    EXPECT_EQ(morph->endShape.bounds.xmax, 320);
}

TEST(FlashCharacters, ButtonsRecordsActionsColourTransformsAndSounds)
{
    const Bytes shape = Tag(22, SquareShape(2, 200));
    // DefineButton: up and hit records, release actions.
    Body v1;
    // Button 3 has one record with flags 0x09 (up and hit), for character 2 at depth 1 translated
    // by 100. A 0 ends the records, and then come one action byte and the end of the actions.
    v1.U16(3).U8(0x09).U16(2).U16(1).Matrix(100, 0).U8(0).U8(0x07).U8(0x00);
    // DefineButton2: track as menu, one record with a colour transform, two
    // condition entries (roll over + key 'q'; press and drag out).
    BitPacker cx;
    // The colour transform has no add terms and multiply terms of 10 bits: red at 128, the others
    // at 256.
    cx.Put(0, 1);
    cx.Put(1, 1);
    cx.Put(10, 4);
    for (int32_t v : {128, 256, 256, 256}) cx.PutSigned(v, 10);
    Body v2;
    // Button 4 with a flags byte of 1, which sets track as menu.
    v2.U16(4).U8(1);
    Body records;
    records.U8(0x0f).U16(2).U16(1).Matrix().Raw(cx.Take()).U8(0);
    // The offset to the first condition covers the records and the offset field's own 2 bytes.
    v2.U16(uint32_t(records.b.size() + 2)).Raw(records.b);
    // The first condition has a non-zero offset, so another follows; its 16 bits hold roll-over
    // and the key code 'q' shifted left by 9. The last condition's offset is 0.
    v2.U16(6).U16(0x001 | (uint32_t('q') << 9)).U8(0x06).U8(0x00);
    v2.U16(0).U16(0x004 | 0x100).U8(0x07).U8(0x00);
    // Sound for press only, looping twice; colour transforms of button 3.
    const Bytes sound = Tag(14, Body().U16(9).U8(0x02).U32(4).U32(0));
    // Button 4's sounds: 0 for the first two states, sound 9 with flags 0x04 and a loop count of 2
    // for press, then 0.
    const Bytes buttonSound = Tag(17, Body().U16(4).U16(0).U16(0).U16(9).U8(0x04).U16(2).U16(0));
    BitPacker tint;
    // The colour transform has add terms of 8 bits and no multiply terms: red 10, green 20, blue
    // 30.
    tint.Put(1, 1);
    tint.Put(0, 1);
    tint.Put(8, 4);
    for (int32_t v : {10, 20, 30}) tint.PutSigned(v, 8);
    // DefineButtonCxform gives button 3 this transform, and the importer applies it to the
    // button's record.
    const Bytes buttonCxform = Tag(23, Body().U16(3).Raw(tint.Take()));
    ImportedMovie m;
    // The movie is version 6.
    ASSERT_EQ(m.Import(Movie({shape, Tag(7, v1), Tag(34, v2), sound, buttonSound, buttonCxform}, 6), kIncludeFlagsLoad),
              1)
        << m.Messages();
    ButtonClass* first = m.Object<ButtonClass>(3, OBJECT_BUTTON);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->records.count, 1u);
    EXPECT_EQ(first->records[0].states, BUTTON_STATE_UP | BUTTON_STATE_HIT);
    EXPECT_EQ(first->records[0].matrix.tx, 100);
    EXPECT_EQ(first->bounds.xmin, 100);  // grown by the up state, moved by its matrix
    ASSERT_EQ(first->events.count, 1u);
    EXPECT_EQ(first->events[0].conditions, BUTTON_EVENT_RELEASE);
    EXPECT_NE(first->events[0].action, nullptr);
    EXPECT_EQ(first->records[0].cxform.red.add, 10);
    EXPECT_EQ(first->hasCXForm, 1);

    ButtonClass* second = m.Object<ButtonClass>(4, OBJECT_BUTTON);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->trackAsMenu, 1);
    EXPECT_EQ(second->records[0].cxform.red.multiply, 128);
    ASSERT_EQ(second->events.count, 2u);
    EXPECT_EQ(second->events[0].conditions, BUTTON_EVENT_ROLL_OVER);
    EXPECT_EQ(second->events[0].keyCode, int32_t('q'));
    EXPECT_EQ(second->events[1].conditions, BUTTON_EVENT_PRESS | BUTTON_EVENT_DRAG_OUT);
    EXPECT_EQ(second->sounds[BUTTON_SOUND_PRESS].id, 9);
    EXPECT_EQ(second->sounds[BUTTON_SOUND_PRESS].info.loopCount, 2);
    // -1 marks a state that has no sound.
    EXPECT_EQ(second->sounds[BUTTON_SOUND_ROLL_OVER].id, -1);
}

TEST(FlashCharacters, FontsWithNamesCodesAndLayout)
{
    // Version 5, ANSI: the byte 0x80 is the euro sign; three glyphs coded
    // '?' stay apart.
    const Body font = FontBody(
        2, 0x10, "DejaVu Sans",
        {{'A', SquareRecords(500, 1)}, {0x80, kEmptyGlyph}, {'?', kEmptyGlyph}, {'?', kEmptyGlyph}, {'?', kEmptyGlyph}},
        true);
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({Tag(48, font)}, 5), kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Messages(), "");
    FontClass* f = m.Object<FontClass>(2, OBJECT_FONT);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(N(f->info.requestedName), "DejaVu Sans");
    EXPECT_EQ(f->info.ascent, 900);
    EXPECT_EQ(f->info.descent, 200);
    EXPECT_EQ(f->info.leading, 100);
    EXPECT_TRUE(f->genericFlags & FONT_FLAG_NEEDS_LAYOUT);
    // The ANSI 0x80 is found as the euro sign, U+20AC. The first '?' keeps 63, and the two other
    // '?' glyphs are found under 4608 and 4609, so all five stay apart.
    for (uint32_t code : {uint32_t('A'), 0x20acu, 63u, 4608u, 4609u}) {
        GlyphRecord* glyph = f->FindGlyph(code, 0);
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_TRUE(f->IsGlyphUsed(uint32_t(glyph - f->glyphs.data))) << code;
    }
    EXPECT_EQ(f->FindGlyph('A', 0)->advance, 500);
    EXPECT_EQ(f->FindGlyph(4609, 0)->advance, 504);
    EXPECT_EQ(f->FindGlyph('A', 0)->bounds.xmax, 500);

    // A second movie's font of the same name and style adds its glyphs to
    // the same character.
    ASSERT_EQ(m.Import(Movie({Tag(48, FontBody(7, 0x10, "DejaVu Sans", {{'B', kEmptyGlyph}}, false))}, 5),
                       kIncludeFlagsLoad),
              1);
    // The glyph of font 7 is found in font 2, and id 7 never enters the dictionary.
    EXPECT_NE(f->FindGlyph('B', 0), nullptr);
    EXPECT_EQ(m.dictionary.GetObject(7, OBJECT_FONT), nullptr);
}

TEST(FlashCharacters, DeviceFontsAndFontsWithoutAnInstalledFace)
{
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({Tag(48, FontBody(2, 0x04, "_sans", {{'A', kEmptyGlyph}}, false)),
                              Tag(48, FontBody(3, 0x04, "No Such Face Anywhere", {{'A', kEmptyGlyph}}, false))}),
                       kIncludeFlagsLoad),
              1);
    ASSERT_NE(m.Object<FontClass>(2, OBJECT_FONT), nullptr);
    ASSERT_NE(m.Object<FontClass>(3, OBJECT_FONT), nullptr);
    // Only the named face that stands in for another is reported.
    const std::string messages = m.Messages();
    EXPECT_EQ(messages.find("_sans"), std::string::npos) << messages;
    // The 11 leads the message, as the other messages in this file have such a number.
    EXPECT_NE(messages.find("11 Font 'No Such Face Anywhere' not found - using the outlines of the movie"),
              std::string::npos)
        << messages;
}

// DefineFont: glyph shapes only, named by DefineFontInfo.
Bytes Font1(uint32_t id, size_t glyphs)
{
    // DefineFont (tag 10) has an offset table of one 16-bit entry per glyph, then the glyphs. The
    // offsets step by 2 from the table's end, which is the size they give each kEmptyGlyph.
    Body body;
    body.U16(id);
    for (size_t i = 0; i < glyphs; ++i) body.U16(uint32_t(2 * glyphs + 2 * i));
    for (size_t i = 0; i < glyphs; ++i) body.Raw(kEmptyGlyph);
    return Tag(10, body);
}
Bytes FontInfo(uint32_t id, const std::string& name, const Bytes& codes, uint32_t flags = 0)
{
    // DefineFontInfo (tag 13) has the font id, a length byte, the name bytes, a flags byte, and
    // then one code byte per glyph.
    Body body;
    body.U16(id).U8(uint32_t(name.size()));
    body.b.insert(body.b.end(), name.begin(), name.end());
    body.U8(flags).Raw(codes);
    return Tag(13, body);
}
TEST(FlashCharacters, FontInfosNameTheGlyphsOfDefineFont)
{
    ImportedMovie m;
    m.env.data.SetVarString(u"who", u"AB");
    const Bytes movie =
        Movie({Font1(2, 3), FontInfo(2, "DejaVu Sans", {'A', 'B', '{'}, 0x02), StaticText(3, 2, {0, 1, 0}), Font1(4, 2),
               FontInfo(4, "DejaVu Sans", {'x', 'y', 'z'}), StaticText(5, 4, {0}), Font1(6, 1), StaticText(7, 6, {0})});
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    FontClass* font = m.Object<FontClass>(2, OBJECT_FONT);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->info.style, FONT_STYLE_BOLD);
    EXPECT_NE(font->FindGlyph('B', 0), nullptr);
    TextClass* text = m.Object<TextClass>(3, OBJECT_TEXT);
    ASSERT_NE(text, nullptr);
    // The run: font, colour, position and height, then "ABA" with the
    // file's advances.
    const TextCommand* run = nullptr;
    for (uint32_t i = 0; i < text->CommandCount(); ++i)
        if (text->CommandAt(i).type == TextCommand::TEXT) run = &text->CommandAt(i);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->count, 3u);
    EXPECT_EQ(run->Codes()[0], 'A');
    EXPECT_EQ(run->Codes()[1], 'B');
    // The third advance is the one written in the file, not the font's.
    EXPECT_EQ(run->advances[2], 100);
    EXPECT_EQ(text->color, 0xffcc0000u);
    EXPECT_EQ(text->height, 240);
    // A glyph count that differs from the font's: no font, no text; a
    // DefineFont that nothing names is reported.
    EXPECT_EQ(m.dictionary.GetObject(4, OBJECT_FONT), nullptr);
    EXPECT_EQ(m.dictionary.GetObject(5, 0), nullptr);
    // Text 7 uses font 6, which never got a DefineFontInfo, so it is left out as text 5 is.
    EXPECT_EQ(m.dictionary.GetObject(7, 0), nullptr);
    const std::string messages = m.Messages();
    EXPECT_NE(messages.find("10 Font 4 of 'test.swf' has no DefineFontInfo"), std::string::npos) << messages;
    EXPECT_NE(messages.find("10 Font 6 of 'test.swf' has no DefineFontInfo"), std::string::npos) << messages;
}

TEST(FlashCharacters, StaticTextsWithReferencesShowTheVariables)
{
    ImportedMovie m;
    // The glyphs "{who}" in the text are replaced by this variable's value, so the run shows "BA".
    m.env.data.SetVarString(u"who", u"BA");
    // The glyphs of "{who}" and the letters A and B.
    const Body font = FontBody(2, 0x04, "DejaVu Sans",
                               {{'{', kEmptyGlyph},
                                {'w', kEmptyGlyph},
                                {'h', kEmptyGlyph},
                                {'o', kEmptyGlyph},
                                {'}', kEmptyGlyph},
                                {'A', SquareRecords(400, 1)},
                                {'B', SquareRecords(600, 1)}},
                               true);
    ASSERT_EQ(m.Import(Movie({Tag(48, font), StaticText(3, 2, {0, 1, 2, 3, 4})}), kIncludeFlagsLoad), 1)
        << m.Messages();
    TextClass* text = m.Object<TextClass>(3, OBJECT_TEXT);
    ASSERT_NE(text, nullptr);
    const TextCommand* run = nullptr;
    for (uint32_t i = 0; i < text->CommandCount(); ++i)
        if (text->CommandAt(i).type == TextCommand::TEXT) run = &text->CommandAt(i);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->count, 2u);
    EXPECT_EQ(run->Codes()[0], 'B');
    // Laid out with the font's own advances (506 and 505 units at 240
    // twips), not the file's 100.
    EXPECT_EQ(run->advances[0], (506 * 240 + 512) / 1024);
    EXPECT_EQ(run->advances[1], (505 * 240 + 512) / 1024);
}

TEST(FlashCharacters, TextsBeforeTheirFontsAreReadOnceTheWholeFileIs)
{
    // A text or field may come (and be placed) before the font it uses:
    // it is read again at the end of the file.
    const Bytes font2 = Tag(48, FontBody(2, 0x04, "DejaVu Sans", {{'A', SquareRecords(500, 1)}}, true));
    // DefineFont3 (tag 75) uses the same id as font2. SwfTagName has no name for it, so it is
    // listed as "Tag75".
    const Bytes font3 = Tag(75, FontBody(2, 0x04, "Square", {{'A', SquareRecords(20000, 1)}}, true));
    struct Case {
        const char* what;
        std::vector<Bytes> tags;
        int32_t kind;  // of the placed character
        std::string messages;
        const char* written;  // the tags written, in this order
    };
    const Case cases[] = {
        {"a static text before DefineFont2",
         {StaticText(3, 2, {0}), Place(3, 1), font2},
         OBJECT_TEXT,
         "",
         "DefineFont2 DefineText PlaceObject"},
        {"a text field before DefineFont2",
         {EditText(3, 0, "A"), Place(3, 1), font2},
         OBJECT_TEXTFIELD,
         "",
         "DefineFont2 DefineEditText PlaceObject"},
        {"a static text before DefineFont3",
         {StaticText(3, 2, {0}), Place(3, 1), font3},
         OBJECT_NATIVE,
         "",
         "Tag75 DefineText PlaceObject"},
        {"a text field before DefineFont3",
         {EditText(3, 0, "A"), Place(3, 1), font3},
         OBJECT_TEXTFIELD,
         "",
         "Tag75 DefineEditText PlaceObject"},
        {"a static text whose font never comes",
         {StaticText(3, 9, {0}), Place(3, 1), font2},
         OBJECT_NATIVE,
         "12 Static text 3 of 'test.swf' has no font 9: it is left out\n",
         "Tag2 PlaceObject DefineFont2"},
    };
    for (const Case& c : cases) {
        ImportedMovie m;
        SaveSeed("text_before_font_" + std::to_string(&c - cases), Movie(c.tags, 8));
        ASSERT_EQ(m.Import(Movie(c.tags, 8), kIncludeFlagsLoad), 1) << c.what << "\n" << m.Messages();
        EXPECT_EQ(m.Messages(), c.messages) << c.what;
        // The id is read from the timeline's first record, because ids can be renumbered on
        // import.
        MovieObjectClass* placed = m.dictionary.GetObject(int32_t(m.Root()->RecordAt(0)->place.id), 0);
        ASSERT_NE(placed, nullptr) << c.what << " " << m.Timeline();
        EXPECT_EQ(placed->kind, c.kind) << c.what;
        if (c.kind == OBJECT_TEXT) {
            const TextClass* text = static_cast<TextClass*>(placed);
            // The last command of the text must show 'A', now that the font it uses has been
            // found.
            EXPECT_EQ(text->CommandAt(text->CommandCount() - 1).Codes()[0], 'A') << c.what;
        }
        const Bytes written = m.Write();
        // Every id used in the written movie must be defined in it.
        EXPECT_EQ(IdsOf(written).Dangling(), "") << c.what << "\n" << Listing(written);
        // The font before the text (or the empty shape that stands in).
        std::string order;
        for (const TagView& t : TagsOf(written)) {
            const char* name = SwfTagName(t.code);
            // Frames, the end tag and the background colour are left out of the order, which
            // leaves only the character tags and the placements.
            if (t.code == SWF_SHOW_FRAME || t.code == SWF_END || t.code == SWF_SET_BACKGROUND_COLOR) continue;
            // Tags that SwfTagName cannot name are listed as "Tag" followed by their code.
            order += (order.empty() ? "" : " ") + (name ? std::string(name) : "Tag" + std::to_string(t.code));
        }
        EXPECT_EQ(order, c.written) << c.what;
    }
}

TEST(FlashCharacters, TextsAndFontsThatCannotBeReadAreReported)
{
    // A glyph that runs past its tag, and a text whose glyphs do: each is
    // left out with a message, never silently.
    Bytes cutGlyph = SquareRecords(500, 1);
    // The glyph is cut to 4 bytes, so its records end too soon.
    cutGlyph.resize(4);
    Body cutFont1;
    // DefineFont 2 has one offset of 2, just past the table, and then the cut glyph.
    cutFont1.U16(2).U16(2).Raw(cutGlyph);
    // DefineFont2 whose tag ends inside its last glyph (before the codes).
    Body cutFont2 = FontBody(2, 0x04, "DejaVu Sans", {{'A', kEmptyGlyph}, {'B', cutGlyph}}, false);
    // Dropping 4 bytes ends the tag inside the last glyph, before the codes.
    cutFont2.b.resize(cutFont2.b.size() - 4);
    Body shortText;
    // Text 3 uses glyph bits of 4 and advance bits of 10. A record with flags 0x80 | 0x08 selects
    // font 2 at height 240 and promises 3 glyphs, but only one byte follows.
    shortText.U16(3).Rect(0, 1000, 0, 400).Matrix().U8(4).U8(10).U8(0x80 | 0x08).U16(2).U16(240).U8(3).U8(0x01);
    struct Case {
        const char* what;
        std::vector<Bytes> tags;
        std::string messages;
    };
    const Case cases[] = {
        {"DefineFont", {Tag(10, cutFont1)}, "4 Font 2 of 'test.swf' has glyphs that cannot be read: it is left out\n"},
        {"DefineFont2",
         {Tag(48, cutFont2)},
         "4 Font 2 of 'test.swf' has glyphs that cannot be read: they are left out\n"},
        {"DefineText",
         {Tag(48, FontBody(2, 0x04, "DejaVu Sans", {{'A', kEmptyGlyph}}, false)), Tag(11, shortText)},
         "4 Static text 3 of 'test.swf' cannot be read: it is left out\n"},
    };
    for (const Case& c : cases) {
        ImportedMovie m;
        ASSERT_EQ(m.Import(Movie(c.tags), kIncludeFlagsLoad), 1) << c.what;
        EXPECT_EQ(m.Messages(), c.messages) << c.what;
    }
}

TEST(FlashCharacters, EditTextsPlainHtmlAndMarkup)
{
    const Body font = FontBody(2, 0x04, "DejaVu Sans", {{'a', kEmptyGlyph}}, false);
    const std::string markup = "<b>bold</b>";
    struct Case {
        const char* what;
        const char16_t* required;  // system.mmltagrequired
        const char16_t* allowed;   // system.flashtextmarkup
        uint32_t flags;
        std::string text;
        bool compiled;
    };
    // Flag 0x0008 alone, with markup allowed and not required, gets plain text kept and a tag
    // compiled. A field with HTML set (0x0200) stays a field.
    const Case cases[] = {
        {"plain text", nullptr, nullptr, 0x0008, "2 < 3", false},
        {"a tag", nullptr, nullptr, 0x0008, markup, true},
        {"a tag with markup required", u"1", nullptr, 0, markup, false},
        {"<mml> with markup required", u"1", nullptr, 0, "<mml><Text>x</Text></mml>", true},
        {"markup turned off", nullptr, u"0", 0, markup, false},
        {"HTML", nullptr, nullptr, 0x0200, markup, false},
    };
    for (const Case& c : cases) {
        ImportedMovie m;
        // Variables are set only where a case needs them, so every other case runs with the
        // defaults.
        if (c.required) m.env.data.SetVarString(u"system.mmltagrequired", c.required);
        if (c.allowed) m.env.data.SetVarString(kImportTextMarkupVariable, c.allowed);
        ASSERT_EQ(m.Import(Movie({Tag(48, font), EditText(3, c.flags, c.text), Place(3, 1)}, 6), kIncludeFlagsLoad), 1)
            << c.what << "\n"
            << m.Messages();
        // The placed id is read from the last timeline record, since a compiled field is placed
        // under a new id.
        const int32_t placed = int32_t(m.Root()->RecordAt(m.Root()->records.count - 1)->place.id);
        MovieObjectClass* object = m.dictionary.GetObject(placed, 0);
        ASSERT_NE(object, nullptr) << c.what;
        if (c.compiled) {
            EXPECT_EQ(object->kind, OBJECT_MOVIECLIP) << c.what;
            continue;
        }
        ASSERT_EQ(object->kind, OBJECT_TEXTFIELD) << c.what;
        TextFieldClass* field = static_cast<TextFieldClass*>(object);
        EXPECT_EQ(N(field->text), c.text) << c.what;
        EXPECT_STREQ(field->variableName, "answer") << c.what;
        EXPECT_EQ(field->bounds.xmin, 100) << c.what;
        EXPECT_EQ(field->fontHeight, 240) << c.what;
        // The 0x0008 and 0x0200 bits of the flags are kept as they were written.
        EXPECT_EQ(field->flags & 0x0208, int32_t(c.flags & 0x0208)) << c.what;
    }

    // A field whose font the file never defined is left out.
    ImportedMovie m;
    // Font 9 is never defined, so the field is dropped with the message below.
    ASSERT_EQ(m.Import(Movie({EditText(3, 0, "x", 9)}, 6), kIncludeFlagsLoad), 1);
    EXPECT_EQ(m.Messages(), "12 Could not load required font\n");
    EXPECT_EQ(m.dictionary.GetObject(3, 0), nullptr);
}

// A JPEG of a small gradient as its tables and image streams.
void SmallJpeg(Bytes* tables, Bytes* image)
{
    // An 8 × 8 RGB gradient: red rises by 4 per pixel, green is 0x80, and blue falls by 4.
    uint8_t pixels[8 * 8 * 3];
    for (int i = 0; i < 64; ++i) {
        pixels[3 * i] = uint8_t(i * 4);
        pixels[3 * i + 1] = 0x80;
        pixels[3 * i + 2] = uint8_t(255 - i * 4);
    }
    MFileClass t, m;
    // The rows are 24 bytes wide at quality 75. The tables and the image come back as two separate
    // streams.
    ASSERT_EQ(JpegEncodeRows(pixels, 24, 8, 8, 0, 75, &t, &m), 1);
    tables->assign(t.mgetstartpointer(), t.mgetstartpointer() + t.size);
    image->assign(m.mgetstartpointer(), m.mgetstartpointer() + m.size);
}

TEST(FlashCharacters, BitmapsKeepTheirEncodedData)
{
    Bytes tables, image;
    SmallJpeg(&tables, &image);
    Bytes combined = tables;
    combined.insert(combined.end(), image.begin(), image.end());
    // DefineBitsJPEG2 (tag 21) holds bitmap 2's tables and image in one stream.
    const Bytes jpeg2 = Tag(21, Body().U16(2).Raw(combined), true);
    // JPEGTables (tag 8) holds the shared tables that DefineBits uses.
    const Bytes jpegTables = Tag(8, tables, true);
    // DefineBits (tag 6) holds bitmap 3's image alone, which relies on the shared tables.
    const Bytes jpeg1 = Tag(6, Body().U16(3).Raw(image), true);
    // Format 5: two ARGB pixels, deflated.
    const uint8_t argb[] = {0xff, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60};
    uLongf packedSize = compressBound(sizeof argb);
    Bytes packed(packedSize);
    // The data is compressed at level 9. packedSize starts at the bound and ends at the size
    // actually written.
    compress2(packed.data(), &packedSize, argb, sizeof argb, 9);
    packed.resize(packedSize);
    // DefineBitsLossless2 (tag 36) is bitmap 4, in format 5, 2 × 1 pixels.
    const Bytes lossless = Tag(36, Body().U16(4).U8(5).U16(2).U16(1).Raw(packed), true);
    const Bytes movie = Movie({jpeg2, jpegTables, jpeg1, lossless});
    ImportedMovie m;
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Messages(), "");
    BitmapClass* two = m.Object<BitmapClass>(2, OBJECT_BITMAP);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->nativeType, uint32_t(BITMAP_NATIVE_JPEG));
    EXPECT_EQ(two->width, 8u);
    EXPECT_EQ(two->settings.encodeFlags, uint32_t(IMAGE_ENCODE_JPEG | IMAGE_ENCODE_NATIVE));
    // The name carries the file offset of the jpeg2 tag: what follows that tag is the four bitmap
    // tags and the movie's last 2 bytes.
    EXPECT_EQ(N(two->sourceName),
              "jpeg://test.swf#" +
                  std::to_string(movie.size() - 2 - jpeg2.size() - jpegTables.size() - jpeg1.size() - lossless.size()));
    BitmapClass* one = m.Object<BitmapClass>(3, OBJECT_BITMAP);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->jpegTablesExternal, 1u);  // the file's tables, kept as they are
    EXPECT_EQ(one->jpegTablesSize, uint32_t(tables.size()));
    // The quality of 75 that the image was encoded at is read back into the settings.
    EXPECT_EQ(one->settings.encodeQuality, 75);
    BitmapClass* four = m.Object<BitmapClass>(4, OBJECT_BITMAP);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->nativeType, uint32_t(BITMAP_NATIVE_ZLIB));
    EXPECT_EQ(four->hasAlpha, 1u);
    EXPECT_EQ(four->settings.encodeFlags, uint32_t(IMAGE_ENCODE_ZLIB | IMAGE_ENCODE_NATIVE));

    // A second import of the same movie shares its bitmaps.
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1);
    // After the second import, the dictionary still holds just the three bitmaps.
    uint32_t bitmaps = 0;
    for (uint32_t i = 0; i < m.dictionary.EntryCount(); ++i) {
        DictionaryEntry* entry = m.dictionary.EntryAt(int32_t(i));
        if (entry && entry->object && entry->object->kind == OBJECT_BITMAP) ++bitmaps;
    }
    EXPECT_EQ(bitmaps, 3u);
}

TEST(FlashCharacters, BitmapsThatCannotBeRead)
{
    Bytes tables, image;
    SmallJpeg(&tables, &image);
    const Bytes jpeg1 = Tag(6, Body().U16(3).Raw(image), true);
    // DefineBitsJPEG3 (tag 35) gives an alpha offset of 100000, far past the end of its data.
    const Bytes jpeg3 = Tag(35, Body().U16(4).U32(100000).Raw(image), true);
    // A stream with a start marker and then one byte.
    const Bytes garbage = Tag(21, Body().U16(5).U8(0xff).U8(0xd8).U8(0x00), true);
    // Tables made of a start marker and an end marker, with nothing between them.
    const Bytes badTables = Tag(8, Bytes{0xff, 0xd8, 0xff, 0xd9}, true);
    // DefineBitsLossless with a width of 0 and a single byte of compressed data.
    const Bytes lossless = Tag(20, Body().U16(6).U8(5).U16(0).U16(1).U8(0x78), true);
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({jpeg1, jpeg3, garbage, badTables, lossless, Tag(22, SquareShape(7, 100)), Place(7, 1)}),
                       kIncludeFlagsLoad),
              1);
    // One message per bitmap tag, in file order; the numbers lead the messages as elsewhere in
    // this file.
    EXPECT_EQ(m.Messages(),
              "7 Error reading embedded JPEG\n"
              "7 Error reading embedded JPEG\n"
              "8 Unsupported embedded JPEG\n"
              "6 Unsupported embedded JPEG tables\n"
              "9 Unsupported embedded ZLIB\n");
    // The shape after the bad bitmaps is still defined and placed.
    EXPECT_EQ(m.Timeline(), "X7 P7@1");
}

}  // namespace
