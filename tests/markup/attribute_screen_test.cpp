// The screen of a tag against an attribute table: it answers "maybe" for
// exactly the attributes the reader finds (every one when the reader's index
// does not hold the whole tag), never "no" for one the reader finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xml_reader.h"
#include "markup/element_attributes.h"
#include "markup/table_attributes.h"

namespace {

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text) out += char(*text);
    return out;
}

std::vector<const MMLElementAttributes*> EveryTable()
{
    std::vector<const MMLElementAttributes*> all = {&MMLPlacementAttributes(), &MMLTransformAttributes()};
    size_t count = 0;
    const MMLElementAttributes* tables = MMLElementTables(&count);
    for (size_t i = 0; i < count; i++) all.push_back(&tables[i]);
    tables = MMLDrawingTables(&count);
    for (size_t i = 0; i < count; i++) all.push_back(&tables[i]);
    tables = MMLRichTextTables(&count);
    for (size_t i = 0; i < count; i++) all.push_back(&tables[i]);
    return all;
}

// The reader on the first tag of the text.
void OnFirstTag(XMLReaderClass* reader, const std::u16string& text)
{
    ASSERT_EQ(reader->SetText(text.c_str()), 1);
    ASSERT_NE(reader->NextChild(nullptr, 1), nullptr);
}

struct ScreenCase {
    const char* label;
    std::u16string tag;
    // With exact: the placement entries the screen leaves as "maybe", every
    // other being screened out.
    bool exact;
    std::vector<MMLPlacementKey> maybe;
};

const ScreenCase kCases[] = {
    {"plain", u"<Place id='s' pos='1,2'/>", true, {MMLPlacementKey::id, MMLPlacementKey::pos}},
    {"nothing", u"<Place/>", true, {}},
    {"blanks around the equals sign",
     u"<Place depth \t= '1'\nscale\n=\"2\" >",
     true,
     {MMLPlacementKey::depth, MMLPlacementKey::scale}},
    {"any case",
     u"<Place POS='1,2' Alpha='5' bAcKgRoUnD='#ff0000'/>",
     true,
     {MMLPlacementKey::pos, MMLPlacementKey::alpha, MMLPlacementKey::background}},
    {"a name inside a value is none",
     u"<Place name='a size=3' pos=1,2>",
     true,
     {MMLPlacementKey::name, MMLPlacementKey::pos}},
    {"longer and shorter names are others", u"<Place positions='1' po='2' ids='3' name2='4'/>", true, {}},
    {"names after the tag's end are not its", u"<Place id='s'/> angle='3'", true, {MMLPlacementKey::id}},
    {"an unquoted value and an empty one",
     u"<Place ratio=3 export=''/>",
     true,
     {MMLPlacementKey::ratio, MMLPlacementKey::exported}},
    {"a value holding '>'", u"<Place instance='a>b' flags='define'/>", true, {MMLPlacementKey::instance}},
    {"more attributes than the reader indexes",
     u"<Place a1='1' a2='1' a3='1' a4='1' a5='1' a6='1' a7='1' a8='1' a9='1' a10='1' a11='1' a12='1' a13='1' "
     u"a14='1' a15='1' a16='1' a17='1' a18='1' a19='1' a20='1' a21='1' a22='1' a23='1' a24='1' a25='1' a26='1' "
     u"a27='1' a28='1' a29='1' a30='1' a31='1' a32='1' a33='1' tint='#ff0000:50'/>",
     true,
     {MMLPlacementKey::tint}},
    {"a name standing after no blank", u"<Place x='1'pos='1,2' id='s'/>", true, {MMLPlacementKey::id}},
    {"a long tag",
     u"<Place id='s' matrix='" + std::u16string(6000, u'1') + u"' cxform='1'/>",
     true,
     {MMLPlacementKey::id, MMLPlacementKey::matrix, MMLPlacementKey::cxform}},
    {"a second of a name", u"<Place id='s' ID='t'/>", true, {MMLPlacementKey::id}},
    {"names of other characters", u"<Place \u212Aey='1' p\u00d6s='1' \u0130d='1'/>", false, {}},
};

TEST(AttributeScreen, NoAttributeTheReaderFindsIsScreenedOut)
{
    for (const ScreenCase& c : kCases) {
        SCOPED_TRACE(c.label);
        XMLReaderClass reader;
        OnFirstTag(&reader, c.tag);
        for (const MMLElementAttributes* table : EveryTable()) {
            SCOPED_TRACE(Narrow(table->elements));
            const uint64_t maybe = MMLScreenAttributes(&reader, *table);
            for (size_t i = 0; i < table->count && i < 64; i++) {
                const bool found = reader.FindAttribute(reader.Top(), table->attributes[i].name, nullptr, nullptr);
                if (found) {
                    EXPECT_TRUE((maybe >> i) & 1) << Narrow(table->attributes[i].name);
                }
            }
        }
    }
}

TEST(AttributeScreen, AttributesNotWrittenAreScreenedOut)
{
    for (const ScreenCase& c : kCases) {
        if (!c.exact) continue;
        SCOPED_TRACE(c.label);
        XMLReaderClass reader;
        OnFirstTag(&reader, c.tag);
        uint64_t expected = 0;
        for (MMLPlacementKey key : c.maybe) expected |= uint64_t(1) << size_t(key);
        EXPECT_EQ(MMLScreenAttributes(&reader, MMLPlacementAttributes()), expected);
    }
    // A tag of more attributes than the reader's index holds is not
    // screened: every entry may be written.
    XMLReaderClass reader;
    std::u16string many = u"<Place";
    for (int32_t i = 0; i <= kXMLIndexedAttributes; i++) many += u" a='1'";
    OnFirstTag(&reader, many + u" id='s'/>");
    EXPECT_EQ(MMLScreenAttributes(&reader, MMLPlacementAttributes()), ~uint64_t(0));
    EXPECT_EQ(reader.FindAttribute(reader.Top(), u"id", nullptr, nullptr), 1);
}

// The screen compares names without regard to case on both sides: every
// entry of every table, written by a tag in capitals or in lower case, is
// one the tag may write ("startAngle" is written so in its table).
TEST(AttributeScreen, EveryEntryIsFoundWhateverItsCase)
{
    for (const MMLElementAttributes* table : EveryTable()) {
        if (table->count > 64) continue;
        for (size_t i = 0; i < table->count; i++) {
            std::u16string upper, lower;
            for (const char16_t* c = table->attributes[i].name; *c; ++c) {
                upper += (*c >= u'a' && *c <= u'z') ? char16_t(*c - 32) : *c;
                lower += (*c >= u'A' && *c <= u'Z') ? char16_t(*c + 32) : *c;
            }
            for (const std::u16string& name : {upper, lower}) {
                XMLReaderClass reader;
                OnFirstTag(&reader, u"<Tag " + name + u"='1'/>");
                EXPECT_TRUE(MMLScreenAttributes(&reader, *table) & (uint64_t(1) << i))
                    << Narrow(table->attributes[i].name) << " written as " << Narrow(name.c_str());
            }
        }
    }
}

// Every entry of every table read through a screened table gives what the
// reader gives when asked by the name: the values the screen located (the
// first of a name, entities decoded, trimmed or not) and the missing ones.
TEST(AttributeScreen, LocatedValuesAreTheReadersValues)
{
    std::vector<std::u16string> tags;
    for (const ScreenCase& c : kCases) tags.push_back(c.tag);
    tags.push_back(u"<Place id=' a &amp; b ' name='  n\t' pos=' 1 , 2 '/>");
    tags.push_back(u"<Place NAME='first' name='second' Name='third'/>");
    tags.push_back(u"<Place id='<![CDATA[ x ]]>' instance=''/>");
    tags.push_back(u"<Place font='Arial' size='12' color='#102030' width='5' height='6' align='center'/>");
    for (const std::u16string& tag : tags) {
        SCOPED_TRACE(Narrow(tag.substr(0, 80).c_str()));
        for (const MMLElementAttributes* table : EveryTable()) {
            if (table->count > 64) continue;
            SCOPED_TRACE(Narrow(table->elements));
            XMLReaderClass reader;
            OnFirstTag(&reader, tag);
            MMLTableAttributes attributes(&reader, *table);
            attributes.Screen();
            for (size_t i = 0; i < table->count; i++) {
                const char16_t* name = table->attributes[i].name;
                SCOPED_TRACE(Narrow(name));
                const char16_t* trimmed = reader.GetAttributeTrim(name);
                const std::u16string wantTrimmed = trimmed ? trimmed : u"(missing)";
                const char16_t* untrimmed = reader.GetAttribute(name);
                const std::u16string wantUntrimmed = untrimmed ? untrimmed : u"(missing)";
                const int wantHas = reader.FindAttribute(reader.Top(), name, nullptr, nullptr);
                const char16_t* text = attributes.Text(i);
                EXPECT_EQ(text ? std::u16string(text) : u"(missing)", wantTrimmed);
                const char16_t* whole = attributes.Untrimmed(i);
                EXPECT_EQ(whole ? std::u16string(whole) : u"(missing)", wantUntrimmed);
                EXPECT_EQ(attributes.Has(i), wantHas);
            }
        }
    }
}

// A screen located the values of the tag it screened: once the reader
// stands on another tag, an entry both write is read from the current one.
TEST(AttributeScreen, ReadsAfterTheTagChangesAreOfTheCurrentTag)
{
    XMLReaderClass reader;
    OnFirstTag(&reader, u"<Place id='outer' depth='1'><Place depth='22' id='inner'/></Place>");
    MMLTableAttributes attributes(&reader, MMLPlacementAttributes());
    attributes.Screen();
    EXPECT_EQ(Narrow(attributes.Text(MMLPlacementKey::id)), "outer");
    ASSERT_NE(reader.NextChild(nullptr, 1), nullptr);
    EXPECT_EQ(Narrow(attributes.Text(MMLPlacementKey::id)), "inner");
    int32_t depth = 0;
    EXPECT_EQ(attributes.Integer(MMLPlacementKey::depth, &depth), 1);
    EXPECT_EQ(depth, 22);
    // Other documents whose first tag stands where the screened one stood,
    // of the same length, its attributes in another order (the third may be
    // held where the first was).
    OnFirstTag(&reader, u"<Place id='abc' depth='1'/>");
    attributes.Screen();
    EXPECT_EQ(Narrow(attributes.Text(MMLPlacementKey::id)), "abc");
    OnFirstTag(&reader, u"<Place depth='1' id='xyz'/>");
    EXPECT_EQ(Narrow(attributes.Text(MMLPlacementKey::id)), "xyz");
    OnFirstTag(&reader, u"<Place depth='1' id='uvw'/>");
    EXPECT_EQ(Narrow(attributes.Text(MMLPlacementKey::id)), "uvw");
}

// Read through a screened table, a tag gives what the reader gives.
TEST(AttributeScreen, ScreenedReadsAnswerAsTheReader)
{
    XMLReaderClass reader;
    OnFirstTag(&reader, u"<Place id='s' pos='3,4' ratio='7'/>");
    MMLTableAttributes attributes(&reader, MMLPlacementAttributes());
    attributes.Screen();
    float x = 0, y = 0;
    EXPECT_EQ(attributes.Pair(MMLPlacementKey::pos, &x, &y), 3);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    EXPECT_EQ(attributes.Pair(MMLPlacementKey::scale, &x, &y), -1);
    int32_t ratio = 0;
    EXPECT_EQ(attributes.Integer(MMLPlacementKey::ratio, &ratio), 1);
    EXPECT_EQ(ratio, 7);
    EXPECT_EQ(attributes.Integer(MMLPlacementKey::depth, &ratio), -1);
    EXPECT_STREQ(attributes.TextA(MMLPlacementKey::id), "s");
    EXPECT_EQ(attributes.TextA(MMLPlacementKey::name), nullptr);
    EXPECT_EQ(attributes.Has(MMLPlacementKey::background), 0);
    ColorTransform cxform;
    cxform.flags = 7;
    EXPECT_EQ(attributes.Cxform(MMLPlacementKey::cxform, &cxform), 0);
    EXPECT_EQ(cxform.flags, 0u);
}

}  // namespace
