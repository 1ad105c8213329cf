// The text files a template names, read as their bytes say: a byte-order
// mark, an XML declaration's encoding, bare UTF-8, else one byte a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input_limits.h"
#include "markup/mml_media_input.h"
#include "script/script.h"
#include "tag_test_support.h"

namespace {

class TextFileEncoding : public TagTest {
protected:
    // The byte code of every frame script of the root, one after another.
    std::string ScriptBytes()
    {
        std::string out;
        for (uint32_t i = 0; i < Root()->records.count; i++) {
            const ControlRecord* r = Root()->RecordAt(i);
            if (r->type != CONTROL_REF) continue;
            auto* script = static_cast<ScriptClass*>(dictionary.GetObject(int32_t(r->ref.id), OBJECT_SCRIPT));
            uint32_t size = 0;
            const uint8_t* bytes = script ? script->GetByteCode(&size) : nullptr;
            if (bytes) out.append(reinterpret_cast<const char*>(bytes), size);
        }
        return out;
    }
};

// One kind of file: its content around the value, the template that names
// it, and what the value became (UTF-8).
struct FileKind {
    const char* name;
    bool xml;  // a file that may start with an XML declaration
    std::string (*content)(const std::string& value);
    std::u16string (*page)(const std::u16string& path);
};

const FileKind kKinds[] = {
    {"template", true, [](const std::string& v) { return "<Var>v=" + v + "</Var>"; }, nullptr},
    {"include", true, [](const std::string& v) { return "<Var>v=" + v + "</Var>"; },
     [](const std::u16string& path) { return u"<Include src='" + path + u"'/>"; }},
    {"Var src", false, [](const std::string& v) { return "v=" + v + "\n"; },
     [](const std::u16string& path) { return u"<Var src='" + path + u"'/>"; }},
    {"DataSet src", false, [](const std::string& v) { return "<v>\n" + v + "\n"; },
     [](const std::u16string& path) { return u"<DataSet dataset='d' src='" + path + u"'/>"; }},
    {"XMLDataSet src", true, [](const std::string& v) { return "<rows><p><v>" + v + "</v></p></rows>"; },
     [](const std::u16string& path) {
         return u"<XMLDataSet dataset='d' rowtag='p' columntags='v' src='" + path + u"'/>";
     }},
    {"Script src", false, [](const std::string& v) { return "s = \"" + v + "\";\n"; },
     [](const std::u16string& path) { return u"<Script src='" + path + u"'/>"; }},
};

// The forms of one value: "café Привет" where the form can hold it.
struct Form {
    const char* name;
    std::string prefix;  // a mark or a declaration
    std::string value;   // the value's bytes
    std::string read;    // what it must be read as, in UTF-8
    bool xmlOnly;
};

const Form kForms[] = {
    {"byte-order mark", "\xEF\xBB\xBF", "caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
     "caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},
    {"declaration", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC",
     true},
    {"bare UTF-8", "", "caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
     "caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},
    // Not UTF-8: one byte a character, as such files were always read.
    {"Windows-1252 bytes", "", "caf\xE9 \x80", "caf\xC3\xA9 \xC2\x80", false},
    {"ASCII", "", "cafe", "cafe", false},
};

TEST_F(TextFileEncoding, EveryKindOfFileReadsEveryForm)
{
    // Script strings are UTF-8 from Flash 6 on.
    Set(u"media.flash.version", u"6");
    for (const FileKind& kind : kKinds) {
        for (const Form& form : kForms) {
            if (form.xmlOnly && !kind.xml) continue;
            SCOPED_TRACE(std::string(kind.name) + ", " + form.name);
            env.Clear();
            env.data.DeleteVar(u"v");
            const std::u16string path = WriteFile("file.txt", form.prefix + kind.content(form.value));
            const uint32_t records = Root()->records.count;
            if (kind.page)
                ASSERT_EQ(Parse(kind.page(path)), 1);
            else
                ASSERT_EQ(ParseFileMedia(path.c_str(), kIncludeFlagsLoad, nullptr, 20.0, Root()->frameCount, nullptr,
                                         &dictionary, &env),
                          1);
            EXPECT_TRUE(Messages().empty()) << Messages()[0].message;
            const std::string name = kind.name;
            if (name == "Script src") {
                EXPECT_EQ(Root()->records.count, records + 1);
                EXPECT_NE(ScriptBytes().find(form.read + '\0'), std::string::npos);
            } else if (name == "DataSet src" || name == "XMLDataSet src") {
                EXPECT_EQ(Var(u"d$v.0"), form.read);
            } else {
                EXPECT_EQ(Var(u"v"), form.read);
            }
        }
    }
}

TEST_F(TextFileEncoding, ADeclarationThatIsNotFollowedIsWarnedOf)
{
    const struct {
        const char* declared;
        const char* read;   // the reading the message names
        std::string value;  // the value as read, UTF-8
    } cases[] = {
        {"KOI8-R", "UTF-8", "\xD0\x9F"},
        {"UTF-16", "UTF-8", "\xD0\x9F"},  // 8-bit bytes cannot be UTF-16
        {"koi8-r", "Latin-1", "\xC3\xB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        env.Clear();
        const std::string bytes = std::string(c.read) == "UTF-8" ? "\xD0\x9F" : "\xF0";
        const std::u16string path = WriteFile("data.xml", std::string("<?xml version='1.0' encoding='") + c.declared +
                                                              "'?><rows><p><v>" + bytes + "</v></p></rows>");
        ASSERT_EQ(Parse(u"<XMLDataSet dataset='d' rowtag='p' columntags='v' src='" + path + u"'/>"), 1);
        EXPECT_EQ(Var(u"d$v.0"), c.value);
        ASSERT_EQ(Codes(), std::vector<int>{kUnfollowedEncodingCode});
        EXPECT_EQ(Messages()[0].message, "'" + dir.file("data.xml") + "' declares the encoding '" + c.declared +
                                             "', which is not read; it is read as " + c.read);
        EXPECT_FALSE(Messages()[0].flags & kLogError);
    }
}

}  // namespace
