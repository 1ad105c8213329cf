/*
 * Tests TextFieldClass. The setters fill its fields and raise its flag bits, the font list is kept
 * and collected, opaque colours are given a full alpha, and text can be taken over without
 * copying. Reset clears all of it, alignment words are parsed by llTextAlignFromStringW, and Dump
 * prints a fixed layout.
 */
#include "movie/text/text_field.h"

#include <gtest/gtest.h>

#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "tests/movie/dump_capture.h"

TEST(TextFieldClassTest, SettersRaiseTheirFlags)
{
    TextFieldClass field;
    EXPECT_EQ(field.kind, OBJECT_TEXTFIELD);
    EXPECT_EQ(field.flags, 0);
    EXPECT_EQ(field.IsEmpty(), 1);
    // A fresh field is empty and has no flags.
    EXPECT_EQ(field.ComputeKey(), 0);  // never shared

    field.SetFont(12, 240);
    field.SetFont(13, 260);  // replaces the base font
    EXPECT_EQ(field.FontCount(), 1u);
    EXPECT_EQ(field.FontAt(0), 13u);
    // AddFont returns 1 even for an id already listed, yet the count below stays at 2, so a
    // duplicate 13 is not added again.
    EXPECT_EQ(field.AddFont(14), 1);
    EXPECT_EQ(field.AddFont(13), 1);
    EXPECT_EQ(field.FontCount(), 2u);

    // With the alpha argument 0 the colour is stored with 0xff as its alpha byte; with 1 the given
    // alpha byte is kept.
    field.SetColor(0x112233, 0);
    EXPECT_EQ(field.color, 0xff112233u);
    EXPECT_EQ(field.colorHasAlpha, 0);
    field.SetColor(0x80112233, 1);
    EXPECT_EQ(field.color, 0x80112233u);
    EXPECT_EQ(field.colorHasAlpha, 1);
    field.SetMaxLength(20);
    field.SetLayout(2, 1, 2, 3, 4);
    EXPECT_EQ(field.SetVariableName("answer"), 1);
    EXPECT_EQ(field.SetText(u"Hello"), 1);
    EXPECT_EQ(field.flags, TEXTFIELD_HAS_FONT | TEXTFIELD_HAS_TEXT_COLOR | TEXTFIELD_HAS_MAX_LENGTH |
                               TEXTFIELD_HAS_LAYOUT | TEXTFIELD_HAS_TEXT);

    // Taking over a block without copying.
    char16_t* owned = llStrDupW(u"Bye");
    // With 0 as its second argument SetText keeps the given block itself, so the field's pointer
    // equals it.
    EXPECT_EQ(field.SetText(owned, 0), 1);
    EXPECT_EQ(field.text, owned);
    // A null text returns 0 and lowers TEXTFIELD_HAS_TEXT again.
    EXPECT_EQ(field.SetText(nullptr, 1), 0);
    EXPECT_EQ(field.flags & TEXTFIELD_HAS_TEXT, 0);
    EXPECT_EQ(field.SetVariableName(nullptr), 0);
    EXPECT_EQ(field.variableName, nullptr);

    MFileClass ids;
    ASSERT_TRUE(ids.mcreate());
    // CollectIds appends each font id as an int32_t, in list order, and returns how many it wrote.
    EXPECT_EQ(field.CollectIds(&ids), 2);
    const int32_t* list = reinterpret_cast<const int32_t*>(ids.mgetstartpointer());
    EXPECT_EQ(list[0], 13);
    EXPECT_EQ(list[1], 14);

    field.Reset();
    EXPECT_EQ(field.flags, 0);
    EXPECT_EQ(field.text, nullptr);
    EXPECT_EQ(field.FontCount(), 0u);
}

TEST(TextFieldClassTest, AlignmentWords)
{
    const struct {
        const char16_t* text;
        int32_t align;
    } cases[] = {
        {u"center", 2}, {u"justify", 3}, {u"Right", 1},  {u"left", 0},
        {u"", 0},       {nullptr, 0},    {u"CENTRE", 2}, {u"upright center", 1},
    };
    // Null and empty strings both give 0, as "left" does.
    for (const auto& c : cases) EXPECT_EQ(llTextAlignFromStringW(c.text), c.align);
}

TEST(TextFieldClassTest, Dump)
{
    TextFieldClass field;
    field.bounds = {0, 2000, 0, 400};
    field.SetFont(3, 240);
    field.AddFont(4);
    field.flags |= TEXTFIELD_HTML | TEXTFIELD_MULTILINE | TEXTFIELD_BORDER;
    field.SetColor(0xff0000, 0);
    field.SetMaxLength(10);
    field.SetLayout(1, 20, 30, 40, 50);
    field.SetVariableName("v");
    field.SetText(u"<b>x</b>");
    std::string dump = CaptureDump([&](FILE* f) { field.Dump(f, 0); });
    // The 0x2aa7 flags combine the bits raised by the setters with the three bits set by hand
    // above.
    EXPECT_EQ(dump,
              "TextField flags=0x2aa7 bounds=(0,0 - 2000,400)\n"
              "Font height=240 Base font: id=3\n"
              "HTML Used Fonts: id=3, id=4, \n"
              "Color: ffff0000, MaxLength: 10\n"
              "LayoutAlign=1, LayoutLeftAlign=20, LayoutLeftAlign=30, LayoutIndent=40, "
              "LayoutLeading=50\n"
              "MultiLine, HTML, Border, \n"
              "Name: v\n"
              "Text: <b>x</b>\n");
}
