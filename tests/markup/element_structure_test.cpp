// What the markup says about a document's structure: elements never closed
// (by name and line, with what became of the rest of the document), known
// elements out of their place, unknown ones reported once with all they
// hold, and a <Text> cut by a '<' that starts no tag of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input_limits.h"
#include "tag_test_support.h"

namespace {

const char16_t* kFont =
    u"<Font font='Mine' ascent='800' descent='200'><Glyph unicode='32' advance='250'/><Glyph char='&lt;' "
    u"advance='250'/>"
    u"<Glyph unicode='65' advance='600'><FillColor color='#000000'/>"
    u"<Rect pos='0,-500' size='500,500'/>"
    u"</Glyph></Font>"
    u"<Shape id='s' flags='define'><Rect size='5,5'/></Shape>";

struct StructureCase {
    const char16_t* markup;             // from line 2 on
    const char* timeline;               // the root's records after the prelude's (Timeline())
    std::vector<std::string> messages;  // "code message", warnings and errors in order
};

class ElementStructure : public TagTest {
protected:
    std::vector<std::string> Said()
    {
        std::vector<std::string> out;
        for (const LoggedMessage& m : Messages()) out.push_back(std::to_string(m.code) + " " + m.message);
        return out;
    }
    void Expect(const StructureCase* cases, size_t count, uint32_t flags = kIncludeFlagsLoad)
    {
        for (size_t i = 0; i < count; i++) {
            const StructureCase& c = cases[i];
            SCOPED_TRACE(U8(c.markup));
            env.Clear();
            dictionary.Clear();
            ASSERT_EQ(dictionary.CreateRoot(), 1);
            ASSERT_EQ(Parse(std::u16string(kFont) + u"\n" + c.markup, flags), 1);
            // The prelude's shape is defined by a record of its own.
            EXPECT_EQ(Timeline(), std::string(c.timeline[0] ? "? " : "?") + c.timeline);
            EXPECT_EQ(Said(), c.messages);
        }
    }
};

TEST_F(ElementStructure, AnElementNeverClosedIsNamedWithItsLine)
{
    const StructureCase cases[] = {
        {u"<Shape><Rect size='10,10'/></Shape>\n<Label name='after'/>", "? L:after", {}},
        // The shape draws the rest of the document, which is not read once
        // more as markup: no label, no word about its sub-tags.
        {u"<Shape><Rect size='10,10'/>\n<Label name='after'/>\n<Rect size='20,20'/>",
         "?",
         {"207 <Shape> is never closed: the rest of the document is its drawing at line 2"}},
        {u"<Shape><Rect size='10,10'/>\n<Shape><Rect size='10,10'/>\n<Shape><Rect size='10,10'/>",
         "?",
         {"207 <Shape> is never closed: the rest of the document is its drawing at line 2"}},
        {u"<Font font='Other'><Glyph unicode='65' advance='600'/>\n<Label name='after'/>",
         "",
         {"207 <Font> is never closed: the rest of the document is its glyphs at line 2"}},
        {u"<Label name='before'/>\n<MovieClip>\n<Label name='inside'/>",
         "L:before ?",
         {"207 <MovieClip> is never closed: the rest of the document is its content at line 3"}},
        {u"<MovieClip><Label name='inside'/></MovieClip><Label name='after'/>", "? L:after", {}},
        {u"<Label name='before'/>\n<Button>\n<Place id='s'/>",
         "L:before",
         {"207 <Button> is never closed: it is left out at line 3"}},
        {u"<Button><Place id='s'/></Button><Label name='after'/>", "? L:after", {}},
        // What was placed inside stays, unmasked.
        {u"<Label name='before'/>\n<Mask id='s'>\n<Place id='s'/>",
         "L:before ?",
         {"207 <Mask> is never closed: it is left out at line 3"}},
        {u"<Mask id='s'><Place id='s'/></Mask><Label name='after'/>", "? ? L:after", {}},
    };
    Expect(cases, std::size(cases));
}

TEST_F(ElementStructure, KnownElementsOutOfPlaceAndUnknownOnesOnce)
{
    const StructureCase cases[] = {
        {u"<Rect size='10,10'/>", "", {"212 <Rect> belongs inside <Shape> or <Glyph> at line 2"}},
        {u"<LineStyle width='2'/><FillClear/>",
         "",
         {"212 <LineStyle> belongs inside <Shape> or <Glyph> at line 2",
          "212 <FillClear> belongs inside <Shape> or <Glyph> at line 2"}},
        {u"<Glyph unicode='65'/>\n<Kerning/>",
         "",
         {"212 <Glyph> belongs inside <Font> at line 2", "212 <Kerning> belongs inside <Font> at line 3"}},
        {u"<b>A</b><br/>", "", {"212 <b> belongs inside <Text> at line 2", "212 <br> belongs inside <Text> at line 2"}},
        // A misspelt element: once, not again for what it holds or its end.
        {u"<Shpe>\n<Rect size='1,1'/>\n<Circle radius='2'/>\n</Shpe>\n<Bogus/>",
         "",
         {"30 Unknown tag 'Shpe' at line 2", "30 Unknown tag 'Bogus' at line 6"}},
        {u"<Grp><Inner><Rect/></Inner><Rect/></Grp>\n<Rect/>",
         "",
         {"30 Unknown tag 'Grp' at line 2", "212 <Rect> belongs inside <Shape> or <Glyph> at line 3"}},
        // The known elements inside it still do what they do.
        {u"<Group><Label name='in'/></Group>", "L:in", {"30 Unknown tag 'Group' at line 2"}},
        // One never closed (or closed by a misspelt tag) holds no more than
        // the document's own element, or the frame.
        {u"<mml><Shpe><Rect/></mml>\n<Bogus/>",
         "",
         {"30 Unknown tag 'Shpe' at line 2", "30 Unknown tag 'Bogus' at line 3"}},
        {u"<Shpe><Rect/></Shape></Frame>\n<Bogus/>",
         "|",
         {"30 Unknown tag 'Shpe' at line 2", "30 Unknown tag '/Shape' at line 2", "30 Unknown tag 'Bogus' at line 3"}},
        // A declaration has no closing tag.
        {u"<!DOCTYPE mml>\n<Bogus/>", "", {"30 Unknown tag '!DOCTYPE' at line 2", "30 Unknown tag 'Bogus' at line 3"}},
        // A closing tag that closes nothing.
        {u"</Shape>", "", {"30 Unknown tag '/Shape' at line 2"}},
        // Inside a drawing: what belongs elsewhere and what is unknown.
        {u"<Shape><Rect size='1,1'/>\n<Place id='s'/><Glyph/>\n<Recct/><Chart/></Shape><Label name='after'/>",
         "? L:after",
         {"212 <Place> does not belong inside <Shape> at line 3", "212 <Glyph> belongs inside <Font> at line 3",
          "30 Unknown tag 'Recct' at line 4", "212 <Chart> does not belong inside <Shape> at line 4"}},
        {u"<Font font='F'><Glyph unicode='65' advance='600'><Rect size='1,1'/><Text/></Glyph></Font>",
         "",
         {"212 <Text> does not belong inside <Glyph> at line 2"}},
    };
    Expect(cases, std::size(cases));

    // Nested deeper than the names of awaited closing tags are kept.
    std::u16string deep;
    for (int i = 0; i < 5000; i++) deep += u"<x>";
    for (int i = 0; i < 5000; i++) deep += u"</x>";
    deep += u"\n<Bogus/>";
    const StructureCase nested[] = {
        {deep.c_str(), "", {"30 Unknown tag 'x' at line 2", "30 Unknown tag 'Bogus' at line 3"}},
    };
    Expect(nested, std::size(nested));

    // Without the generator tags a <Chart> is unknown there.
    const StructureCase plain[] = {
        {u"<Shape><Rect size='1,1'/><Chart/></Shape>", "?", {"30 Unknown tag 'Chart' at line 2"}},
    };
    Expect(plain, std::size(plain), kIncludeFlagsLoad & ~uint32_t(MEDIA_GENERATORS));

    // system.mmlwarnunknowntags off: no word about any of them.
    Set(u"System.MMLWarnUnknownTags", u"0");
    const StructureCase quiet[] = {
        {u"<Rect/><Shpe><Rect/></Shpe></Shape><Shape><Rect size='1,1'/><Place id='s'/></Shape>", "?", {}},
    };
    Expect(quiet, std::size(quiet));
}

TEST_F(ElementStructure, ATextCutByALessThanSignSaysWhere)
{
    const char* cut = "211 The text of <Text> is cut at a '<' that starts no tag of it (write it as &lt;) at line ";
    const StructureCase cases[] = {
        {u"<Text font='Mine'>A < A</Text><Label name='after'/>", "? L:after", {std::string(cut) + "2"}},
        {u"<Text font='Mine'>A\nA\nA <3 A</Text>", "?", {std::string(cut) + "4"}},
        {u"<Text font='Mine'>A\nA<A and the rest</Text>", "?", {std::string(cut) + "3"}},
        {u"<Text font='Mine'>A < A > A</Text>", "?", {std::string(cut) + "2"}},
        {u"<Text font='Mine'>A &lt; A <p>A</p><br/><!-- < --><![CDATA[ < ]]> A</Text>", "?", {}},
        {u"<TextField font='Mine'>A < A</TextField>", "?", {}},
    };
    Expect(cases, std::size(cases));
}

}  // namespace
