// The check of a start tag against its element's table, on tags written
// wrong in every way a hand or a generator gets them wrong: each case
// lists the messages the check gives, in order. The check and the
// attribute lookups read a tag's attributes alike (a name inside a value is
// none, a second of a name ends the check, a name cut at 47 characters is
// looked up as cut), so these messages are also what the lookups find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xml_reader.h"
#include "markup/element_attributes.h"

namespace {

// Each UTF-16 unit below 128 becomes its char and any other becomes '?', which is enough for
// comparing messages that are ASCII.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) out += c < 128 ? char(c) : '?';
    return out;
}

// Collects, in order, each message the reader reports for an attribute value.
class Messages : public XMLValueListener {
public:
    // The attribute name is ignored; only the message text is compared.
    void UnusableValue(const char16_t*, const char16_t* message) override { said.push_back(Narrow(message)); }
    std::vector<std::string> said;
};

// The messages of the check of the first tag of the document against the
// table of the tag's element.
std::vector<std::string> Check(const std::u16string& document)
{
    XMLReaderClass reader;
    Messages messages;
    reader.SetValueListener(&messages);
    // SetText is given the length in UTF-16 units, so the text needs no terminating zero.
    EXPECT_EQ(reader.SetText(document.data(), int32_t(document.size())), 1);
    // NextChild with a null parent and 1 reads the first tag, whose name then selects the table.
    EXPECT_NE(reader.NextChild(nullptr, 1), nullptr);
    const MMLElementAttributes* table = MMLFindElementAttributes(reader.GetName());
    EXPECT_NE(table, nullptr);
    // With no table for the element there is no check, so no messages are returned and the EXPECT
    // above fails.
    if (table) MMLCheckElementAttributes(&reader, *table);
    return messages.said;
}

std::u16string Repeat(const std::u16string& part, int count)
{
    std::u16string out;
    for (int i = 0; i < count; i++) out += part;
    return out;
}

// n attributes a0='1' a1='1' ...
std::u16string Numbered(int count)
{
    // For example, a count of 3 gives " a0='1' a1='1' a2='1'".
    std::u16string out;
    for (int i = 0; i < count; i++) {
        const std::string digits = std::to_string(i);
        out += u" a" + std::u16string(digits.begin(), digits.end()) + u"='1'";
    }
    return out;
}

// For example, "Image" and "zz" give "<Image> has no attribute 'zz'".
std::string NoAttribute(const char* element, const std::string& name)
{
    return std::string("<") + element + "> has no attribute '" + name + "'";
}

struct CheckCase {
    const char* label;
    std::u16string tag;
    std::vector<std::string> messages;
};

// kName47 is at the 47-character cut, and the first 47 characters of kName60 are kName47, so the
// two count as one name after the cut.
const std::u16string kName47 = Repeat(u"n", 47);
const std::u16string kName60 = Repeat(u"n", 60);

const std::vector<CheckCase>& Cases()
{
    // Built once and shared by both tests. In the length cases the value begins at offset 11; with
    // 65,530 characters the later attribute begins at 65,543, past 65,536, and is not checked,
    // while with 65,520 it begins at 65,533 and is.
    static const std::vector<CheckCase> cases = {
        {"plain", u"<Image src='a.png' opacity='3' size='1,1'/>", {NoAttribute("Image", "opacity")}},
        {"names in any case, told as written",
         u"<Image SRC='a.png' OpaCity='3' Size='1,1'/>",
         {NoAttribute("Image", "OpaCity")}},
        {"a second of a name ends the check", u"<Image zz='1' src='a' ZZ='2' yy='3'/>", {NoAttribute("Image", "zz")}},
        {"a name inside a value is none", u"<Image src='a zz=1' fx=\"b yy='2'\" xx=3/>", {NoAttribute("Image", "xx")}},
        {"names without a value are passed", u"<Image flag src=1 zz=2 other/>", {NoAttribute("Image", "zz")}},
        {"blanks around '=' and line breaks",
         u"<Image\n zz \t=\r\n'1'\r\n\tyy\n=\n2/>",
         {NoAttribute("Image", "zz"), NoAttribute("Image", "yy")}},
        {"a quote never closed runs to the document's end",
         u"<Image zz='1 yy=2/> <a b='c'/>",
         {NoAttribute("Image", "zz")}},
        {"the other quote inside a value",
         u"<Image zz=\"it's\" yy='a\"b' xx=1/>",
         {NoAttribute("Image", "zz"), NoAttribute("Image", "yy"), NoAttribute("Image", "xx")}},
        {"a quoted value holding the tag's '>'", u"<Image zz='a>b' yy=1/>", {NoAttribute("Image", "zz")}},
        {"a bare value with an escaped '>'", u"<Image zz=a\\>b yy=1/>", {NoAttribute("Image", "zz")}},
        {"a name right after a value is looked up further on",
         u"<Image src='1'zz='2' yy='3' zz='4' xx='5'/>",
         {NoAttribute("Image", "zz"), NoAttribute("Image", "xx")}},
        {"a name right after a value, the only one of its name", u"<Image src='1'zz='2' yy='3'/>", {}},
        {"a name right after a value, told as written there",
         u"<Image src='1'ZZ='2' zz='4'/>",
         {NoAttribute("Image", "ZZ")}},
        {"a name right after a value of a name before it",
         u"<Image zz='1' src='1'zz='2' yy='3'/>",
         {NoAttribute("Image", "zz")}},
        {"a name of 47 characters",
         u"<Image " + kName47 + u"='1' yy=2/>",
         {NoAttribute("Image", Narrow(kName47)), NoAttribute("Image", "yy")}},
        {"a name of 48 characters is looked up cut", u"<Image " + kName47 + u"n='1' yy=2/>", {}},
        {"a name of 60 characters, then its first 47 characters",
         u"<Image " + kName60 + u"='1' yy=2 " + kName47 + u"=3 xx=4/>",
         {NoAttribute("Image", Narrow(kName47)), NoAttribute("Image", "xx")}},
        {"its first 47 characters, then a name of 60",
         u"<Image " + kName47 + u"=3 " + kName60 + u"='1' yy=2/>",
         {NoAttribute("Image", Narrow(kName47))}},
        {"a '=' without a name", u"<Image =\"zz=1\" yy=2/>", {}},
        {"a '=' without a name, a blank inside its value", u"<Image =\" 1\" yy=2/>", {NoAttribute("Image", "yy")}},
        {"a '=' without a name, before a name inside its value", u"<Image =\" xx=1 \" yy=2/>", {}},
        {"a '=' without a name, a name inside its value written later",
         u"<Image =\" yy=1 \" yy=2 xx=3/>",
         {NoAttribute("Image", "yy"), NoAttribute("Image", "xx")}},
        {"'=' after '='", u"<Image zz==1 yy=2/>", {NoAttribute("Image", "zz"), NoAttribute("Image", "yy")}},
        {"a bare value after blanks", u"<Image zz= yy=2/>", {NoAttribute("Image", "zz")}},
        {"an empty bare value at the tag's end", u"<Image zz=/>", {NoAttribute("Image", "zz")}},
        {"an empty bare value before '/>'", u"<Image zz=/ >", {NoAttribute("Image", "zz")}},
        {"a control character after the element's name",
         u"<Image\vzz=1 src=2 yy=3/>",
         {NoAttribute("Image", "zz"), NoAttribute("Image", "yy")}},
        {"a control character between attributes", u"<Image src=1\vzz=2 yy=3/>", {}},
        {"a control character as a blank", u"<Image src=1 \vzz=2 yy=3/>", {}},
        {"a control character before '='", u"<Image zz\v=1 yy=2/>", {}},
        {"a control character inside a name", u"<Image z\fz=1 yy=2/>", {}},
        {"a control character after '='",
         u"<Image zz=\f1 yy=2/>",
         {NoAttribute("Image", "zz"), NoAttribute("Image", "yy")}},
        {"entities in a word value",
         u"<Image encoding='&lt;gif&gt;, zlib'/>",
         {"<Image> encoding '<gif>, zlib' is no list of words (jpeg, zlib, nat): '<gif>' is ignored"}},
        {"a word value of every item unknown",
         u"<Audio type='loud' fx='loop(3)' event='press, hover; dash'/>",
         {"<Audio> type 'loud' is no word (event, stream, stop): taken as event",
          "<Audio> event 'press, hover; dash' is no list of words (press, release, over, out): 'dash' is ignored"}},
        {"placement words of an element that takes them",
         u"<Image src='a' flags='define,bogus' alfa='1'/>",
         {"<Image> flags 'define,bogus' is no list of words (define, noplace, mask): 'bogus' is ignored",
          NoAttribute("Image", "alfa")}},
        {"an element of no placement", u"<Audio src='a' pos='1,2'/>", {NoAttribute("Audio", "pos")}},
        {"a tag ending in '/>' right after a value", u"<Image zz=1/>", {NoAttribute("Image", "zz")}},
        {"64 attributes are checked", u"<Image" + Numbered(70) + u"/>",
         [] {
             std::vector<std::string> out;
             // Of the 70 attributes only the first 64 are checked: a0 to a63.
             for (int i = 0; i < 64; i++) out.push_back(NoAttribute("Image", "a" + std::to_string(i)));
             return out;
         }()},
        {"attributes starting past 65,536 characters are not checked",
         u"<Image zz='" + Repeat(u"v", 65530) + u"' yy=1/>",
         {NoAttribute("Image", "zz")}},
        {"attributes starting before 65,536 characters are checked",
         u"<Image zz='" + Repeat(u"v", 65520) + u"' yy=1/>",
         {NoAttribute("Image", "zz"), NoAttribute("Image", "yy")}},
        {"thousands of attributes, then a second of a name", u"<Image src='a'" + Numbered(5000) + u" src='b'/>",
         [] {
             std::vector<std::string> out;
             // 'src' takes one of the 64 checked places, so only a0 to a62 are reported, and the
             // second 'src' lies beyond the checked places.
             for (int i = 0; i < 63; i++) out.push_back(NoAttribute("Image", "a" + std::to_string(i)));
             return out;
         }()},
    };
    return cases;
}

TEST(StartTagCheck, MessagesOfEveryKindOfTag)
{
    for (const CheckCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        // SCOPED_TRACE adds the case's label to any failure, and the whole list of messages is
        // compared, order included.
        EXPECT_EQ(Check(c.tag), c.messages);
    }
}

// A listener that, told of a value, has the reader index other tags (as
// one that looks at the document does): the check goes on over the tag it
// checks and gives the same messages.
class IndexingMessages : public Messages {
public:
    explicit IndexingMessages(XMLReaderClass* readerIn) : reader(readerIn) {}
    // Each message makes the reader read the attributes of three made-up two-character tags at
    // offsets 0, 1 and 2, in the middle of the check.
    void UnusableValue(const char16_t* name, const char16_t* message) override
    {
        Messages::UnusableValue(name, message);
        for (int32_t at = 0; at < 3; at++) {
            // The frame starts value-initialised; only the tag's start and length and the end of
            // its name, one past the start, are set.
            XMLElementFrame other{};
            other.tagStart = at;
            other.tagLength = 2;
            other.nameEnd = at + 1;
            reader->AttributesOf(other);
        }
    }

private:
    XMLReaderClass* reader;
};

TEST(StartTagCheck, AListenerLookingAtOtherTagsChangesNoMessage)
{
    // Same cases and same expected messages, so reading other tags from inside the listener must
    // leave the check's progress on its own tag unchanged.
    for (const CheckCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        XMLReaderClass reader;
        IndexingMessages messages(&reader);
        reader.SetValueListener(&messages);
        ASSERT_EQ(reader.SetText(c.tag.data(), int32_t(c.tag.size())), 1);
        ASSERT_NE(reader.NextChild(nullptr, 1), nullptr);
        const MMLElementAttributes* table = MMLFindElementAttributes(reader.GetName());
        // ASSERT ends the case when no table is found, because the check below dereferences it.
        ASSERT_NE(table, nullptr);
        MMLCheckElementAttributes(&reader, *table);
        EXPECT_EQ(messages.said, c.messages);
    }
}

}  // namespace
