// The attribute tables of the elements against the documents: each table
// names exactly the attributes of its element's attribute table in
// docs/mml.md (the generators' in docs/generators.md), so the two cannot
// drift; and every element the dispatcher handles has a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "markup/auto_media_input.h"
#include "markup/element_attributes.h"

namespace {

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) out += char(*p);
    return out;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::vector<std::string> Words(const std::string& list)
{
    std::istringstream in(list);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<std::string> Lines(const char* file)
{
    std::ifstream in(std::string(KORVANIX_SOURCE_DIR "/docs/") + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool IsName(const std::string& s)
{
    if (s.empty() || !isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; });
}

// What an element's documented table names: its attributes (lower case),
// and whether it takes the placement's or the transform's attributes too.
struct Documented {
    bool found = false;
    std::set<std::string> names;
    bool placement = false;
    bool transform = false;
};

// The first attribute table after the line that starts the element's
// section (a heading holding "`<Name>`", or a line starting with it), up to
// the next heading: the backticked names of its first column.
Documented Read(const std::vector<std::string>& lines, const std::string& element)
{
    Documented d;
    const std::string mark = "`<" + element + ">`";
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string lower = Lower(lines[i]);
        const bool heading = lower.rfind("### ", 0) == 0 && lower.find(mark) != std::string::npos;
        const bool label = lower.rfind(mark, 0) == 0 && lower.back() == ':';
        // The chart's section is the one of its types.
        const bool chart = element == "chart" && lower == "## chart types";
        if (heading || label || chart) break;
    }
    if (i == lines.size()) return d;
    d.found = true;
    for (++i; i < lines.size() && lines[i].rfind("### ", 0) != 0; ++i) {
        if (lines[i].rfind("| Attribute |", 0) != 0) continue;
        for (i += 2; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i) {
            const std::string first = Lower(lines[i].substr(1, lines[i].find('|', 1) - 1));
            // A row of one of the section's elements: "`type` (`<State>`)".
            const size_t only = first.find("(`<");
            if (only != std::string::npos && first.compare(only + 3, element.size() + 2, element + ">`") != 0) continue;
            if (first.find("placement attributes") != std::string::npos) d.placement = true;
            if (first.find("transform and colour attributes") != std::string::npos) d.transform = true;
            for (size_t at = first.find('`'); at != std::string::npos;) {
                const size_t close = first.find('`', at + 1);
                if (close == std::string::npos) break;
                const std::string name = first.substr(at + 1, close - at - 1);
                if (IsName(name)) d.names.insert(Lower(name));
                at = first.find('`', close + 1);
            }
        }
        break;
    }
    return d;
}

std::set<std::string> Names(const MMLElementAttributes& table)
{
    std::set<std::string> names;
    for (size_t i = 0; i < table.count; ++i) names.insert(Narrow(table.attributes[i].name));
    return names;
}

bool IsGenerator(const std::string& element)
{
    return element == "automedia" || element == "autoimage" || element == "automovieclip" || element == "chart";
}

TEST(ElementAttributes, EachTableIsTheDocumentedOne)
{
    const std::vector<std::string> mml = Lines("mml.md");
    const std::vector<std::string> generators = Lines("generators.md");
    ASSERT_FALSE(mml.empty());
    ASSERT_FALSE(generators.empty());
    size_t count = 0;
    const MMLElementAttributes* tables = MMLElementTables(&count);
    for (size_t t = 0; t < count; ++t) {
        const MMLElementAttributes& table = tables[t];
        const std::string element = Words(Narrow(table.elements))[0];
        SCOPED_TRACE(element);
        const Documented d = Read(IsGenerator(element) ? generators : mml, element);
        ASSERT_TRUE(d.found) << "no section of the documents names <" << element << ">";
        const std::set<std::string> own = Names(element == "place" ? MMLPlacementAttributes() : table);
        // Every attribute of its own is documented; every one documented is
        // read, as its own or as one it takes from <Place> (a shape's `id`).
        std::set<std::string> read = own;
        if (table.also & MML_ALSO_PLACEMENT)
            for (const std::string& n : Names(MMLPlacementAttributes())) read.insert(n);
        if (table.also & MML_ALSO_TRANSFORM)
            for (const std::string& n : Names(MMLTransformAttributes())) read.insert(n);
        for (const std::string& name : own) EXPECT_EQ(d.names.count(name), 1u) << name << " is not documented";
        for (const std::string& name : d.names)
            EXPECT_EQ(read.count(name), 1u) << name << " is documented but not read";
        EXPECT_EQ(d.placement, (table.also & MML_ALSO_PLACEMENT) != 0);
        EXPECT_EQ(d.transform, (table.also & MML_ALSO_TRANSFORM) != 0);
    }
}

// The drawing elements against the table of <Shape>'s drawing elements,
// and a text's inline tags against the table of <Text>'s rich text: each
// attribute an element reads is named in its row (a row "as `<Arc>`" names
// those of <Arc>'s), with the words it takes.
void ExpectRowsName(const MMLElementAttributes* tables, size_t count)
{
    std::map<std::string, std::string> rows;  // element: its attributes cell
    for (const std::string& line : Lines("mml.md")) {
        if (line.rfind("| `<", 0) != 0) continue;
        const size_t second = line.find('|', 1);
        const size_t third = line.find('|', second + 1);
        if (second == std::string::npos || third == std::string::npos) continue;
        const std::string first = Lower(line.substr(1, second - 1));
        const std::string cell = line.substr(second + 1, third - second - 1);
        for (size_t at = first.find("`<"); at != std::string::npos; at = first.find("`<", at + 2))
            rows[first.substr(at + 2, first.find(">`", at) - at - 2)] = cell;
    }
    for (size_t t = 0; t < count; ++t) {
        for (const std::string& element : Words(Narrow(tables[t].elements))) {
            SCOPED_TRACE(element);
            ASSERT_EQ(rows.count(element), 1u) << "no row of the documents names <" << element << ">";
            std::string cell = rows[element];
            const size_t as = Lower(cell).find("as `<");
            if (as != std::string::npos) {
                const size_t end = cell.find(">`", as);
                cell = rows[Lower(cell.substr(as + 5, end - as - 5))];
            }
            for (size_t i = 0; i < tables[t].count; ++i) {
                const std::string name = Lower(Narrow(tables[t].attributes[i].name));
                if (name[0] == '_') continue;  // written by the generators' markup only
                const std::string lower = Lower(cell);
                EXPECT_TRUE(lower.find("`" + name + "`") != std::string::npos ||
                            lower.find("`" + name + "=") != std::string::npos)
                    << name;
                if (const char16_t* words = tables[t].attributes[i].words) {
                    for (const std::string& word : Words(Narrow(words))) {
                        EXPECT_NE(Lower(cell).find("`" + word.substr(0, word.find('('))), std::string::npos)
                            << name << ": " << word;
                    }
                }
            }
        }
    }
}

TEST(ElementAttributes, EachDrawingElementsAttributesAreDocumented)
{
    size_t count = 0;
    const MMLElementAttributes* tables = MMLDrawingTables(&count);
    ExpectRowsName(tables, count);
}

TEST(ElementAttributes, EachInlineTagsAttributesAreDocumented)
{
    size_t count = 0;
    const MMLElementAttributes* tables = MMLRichTextTables(&count);
    ExpectRowsName(tables, count);
}

// The words of word and flag attributes are named in the documents' row.
TEST(ElementAttributes, WordsAreDocumentedWhereTheyAreChecked)
{
    const std::vector<std::string> mml = Lines("mml.md");
    const std::vector<std::string> generators = Lines("generators.md");
    size_t count = 0;
    const MMLElementAttributes* tables = MMLElementTables(&count);
    std::vector<const MMLElementAttributes*> all;
    for (size_t t = 0; t < count; ++t) all.push_back(&tables[t]);
    all.push_back(&MMLPlacementAttributes());
    for (const MMLElementAttributes* table : all) {
        const std::string elements = Narrow(table->elements);
        const std::string element = elements.empty() ? "place" : Words(elements)[0];
        const std::vector<std::string>& lines = IsGenerator(element) ? generators : mml;
        for (size_t i = 0; i < table->count; ++i) {
            const MMLAttribute& a = table->attributes[i];
            if (!a.words) continue;
            for (const std::string& word : Words(Narrow(a.words))) {
                const std::string shown = "`" + word.substr(0, word.find('('));
                bool named = false;
                for (const std::string& line : lines)
                    if (line.find("`" + Narrow(a.name) + "`") != std::string::npos &&
                        Lower(line).find(shown) != std::string::npos)
                        named = true;
                EXPECT_TRUE(named) << "<" << element << "> " << Narrow(a.name) << ": " << word;
            }
        }
    }
}

// Every element the dispatcher knows has its table: a new element cannot be
// added without one.
TEST(ElementAttributes, EveryElementHasATable)
{
    const char16_t* elements[] = {u"autolayout",  u"audio",      u"sound",     u"button",     u"basedepth",
                                  u"defaulttext", u"font",       u"image",     u"img",        u"include",
                                  u"injectdata",  u"label",      u"move",      u"movieclip",  u"mask",
                                  u"media",       u"origin",     u"place",     u"publishvar", u"publishdataset",
                                  u"quit",        u"remove",     u"shape",     u"script",     u"state",
                                  u"use",         u"video",      u"textfield", u"text",       u"dataset",
                                  u"var",         u"xmldataset", u"automedia", u"autoimage",  u"automovieclip",
                                  u"chart"};
    AutoMediaInputClass input;
    for (const char16_t* e : elements) {
        EXPECT_TRUE(input.KnowsTag(e)) << Narrow(e);
        EXPECT_NE(MMLFindElementAttributes(e), nullptr) << Narrow(e);
    }
}

}  // namespace
