// The data, layout and text writing that the generator tags share.
#include "markup/generator_support.h"

#include <cmath>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "markup/mml_media_input.h"
#include "script/publishing.h"
#include "foundation/data_marks.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_escape.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"

namespace {

// Generated coordinates are held within this magnitude, so that they always
// print as plain numbers.
constexpr double kLargestCoordinate = 1e15;

int IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
int IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int IsNameOf(const char16_t* name, const char16_t* firstExtra, const char16_t* restExtra)
{
    if (!name || !name[0]) return 0;
    if (!IsLetter(name[0]) && !llStrChrW(firstExtra, name[0])) return 0;
    for (const char16_t* p = name + 1; *p; p++)
        if (!IsLetter(*p) && !IsDigit(*p) && !llStrChrW(restExtra, *p)) return 0;
    return 1;
}

}  // namespace

// Cleared first, so a missing attribute leaves an empty text behind as well as returning 0.
int GeneratorAttribute(XMLReaderClass* reader, const char16_t* name, char16_t* out, int chars, int trim)
{
    out[0] = 0;
    const char16_t* value = trim ? reader->GetAttributeTrim(name) : reader->GetAttribute(name);
    if (!value) return 0;
    // chars counts characters but the copy takes bytes: chars 52 gives 104 bytes, room for 51
    // characters and the terminator.
    llStrCopyWholeNW(out, value, chars * int(sizeof(char16_t)));
    return 1;
}

void GeneratorCopy(char16_t* out, int chars, const char16_t* text, const char16_t* fallback)
{
    // A null fallback gives an empty text, so out is terminated in every case.
    if (!text || !text[0]) text = fallback ? fallback : u"";
    llStrCopyWholeNW(out, text, chars * int(sizeof(char16_t)));
}

double GeneratorAttributeNumber(XMLReaderClass* reader, const char16_t* name, double fallback)
{
    float value;
    // The value is read as a float and taken only when the reader returns exactly 1 and it is
    // finite; any other result gives the fallback.
    if (MMLGetAttrNumber(reader, name, &value) != 1 || !std::isfinite(value)) return fallback;
    return double(value);
}

double GeneratorNumber(const char16_t* text)
{
    if (!text) return 0;
    // Leading blanks are skipped before parsing, and an infinite or NaN result becomes 0.
    const char16_t* cursor = llStrSkipBlanksW(text);
    const double value = llParseDoubleW(&cursor);
    return std::isfinite(value) ? value : 0;
}

int IsGeneratedMarkupName(const char16_t* name) { return IsNameOf(name, u"_", u"_-."); }

int IsGeneratedScriptName(const char16_t* name) { return IsNameOf(name, u"_$", u"_$"); }

// --- the data set -------------------------------------------------------------------

GeneratorData::GeneratorData() : first(0), last(-1), cut(0), store(nullptr), count(0) { name[0] = 0; }

int GeneratorData::Open(DataStoreClass* storeIn, const char16_t* range)
{
    // count and columns are reset before the range is parsed, so a failed Open keeps no columns
    // from an earlier one.
    store = storeIn;
    count = 0;
    columns.mclear();
    const int parsed = store->ParseDataSetRange(range, &first, &last, name);
    // 0 and -1 from the store are passed on unchanged.
    if (parsed <= 0) return parsed;
    // Counted in 64 bits so last - first + 1 cannot overflow: first 1, last 200000 gives 200000
    // rows, more than 100000, so last becomes 100000.
    cut = int64_t(last) - first + 1 > kMaxGeneratorRows;
    if (cut) last = first + kMaxGeneratorRows - 1;
    // The column list is the variable named like the data set; without it the set counts as having
    // no rows.
    const char16_t* list = store->GetVarString(name);
    if (!list) return -1;
    // The list is read once: columns are the trimmed texts between commas;
    // an empty one, or one longer than a name, holds no cells.
    for (const char16_t* p = list;;) {
        const char16_t *a, *b;
        // llCommaPieceW gives the trimmed piece as a to b and returns where the piece ended, at a
        // comma or the terminator.
        const char16_t* end = llCommaPieceW(p, &a, &b);
        // Fewer than 52 characters, so the text and its terminator fit in a Name.
        if (b > a && b - a < kGeneratorNameChars) {
            Name column;
            llMemCopy(column.text, a, size_t(b - a) * sizeof(char16_t));
            column.text[b - a] = 0;
            // A short write means memory ran out.
            if (columns.mwrite(&column, sizeof(column)) != sizeof(column)) return -2;
            count++;
        }
        if (!*end) break;
        p = end + 1;
    }
    return 1;
}

int GeneratorData::Find(const char16_t* column) const
{
    // A linear search, so of two columns equal but for case the first one wins.
    for (int i = 0; i < count; i++)
        if (llStrCmpInsensitiveW(Column(i), column)) return i;
    return -1;
}

const char16_t* GeneratorData::Column(int index) const
{
    // No bounds check, so index must lie in 0..count-1; the pointer lives in columns and stays
    // valid until the next Open clears them.
    return reinterpret_cast<const Name*>(columns.mgetstartpointer())[index].text;
}

const char16_t* GeneratorData::Cell(int column, int row) const
{
    // An index out of range, such as -1 from Find, gives null, so Find's result can be passed in
    // directly.
    if (column < 0 || column >= count) return nullptr;
    return store->GetDataSetValue(name, Column(column), row);
}

const char16_t* GeneratorData::FilledCell(int column, int row) const
{
    const char16_t* cell = Cell(column, row);
    return cell && cell[0] ? cell : nullptr;
}

int GeneratorData::CellIsOutside(int column, int row) const
{
    // An index outside the columns counts as not outside.
    if (column < 0 || column >= count) return 0;
    return store->DataSetValueIsOutside(name, Column(column), row);
}

// --- layout ---------------------------------------------------------------------------

void GeneratorLayout::Next(const char16_t* cellX, const char16_t* cellY, double dx, double dy)
{
    // A _here row keeps x and y where the last element was; only the counters below move.
    if (!here) {
        // The first element never steps, so it stands at the starting x; after a cell and a row
        // dx, with cols the step runs along the line and x returns to 0 once the line is full;
        // without cols a _newline row sets x to 0 when the grid steps in x, or else moves x by
        // newline.
        const int stepX = defaultdx > 0 && !first;
        if (cellX)
            x = GeneratorNumber(cellX);
        else if (dx > 0)
            x += dx;
        else if (cols > 0)
            x = line < cols ? (stepX ? x + defaultdx : x) : 0;
        else if (!newlineflag)
            x = stepX ? x + defaultdx : x;
        else if (defaultdx > 0)
            x = 0;
        else if (defaultdy > 0)
            x += newline;

        // y mirrors x, except that with cols it steps by defaultdy only when the line is full and
        // never uses stepY.
        const int stepY = defaultdy > 0 && !first;
        if (cellY)
            y = GeneratorNumber(cellY);
        else if (dy > 0)
            y += dy;
        else if (cols > 0)
            y = line >= cols ? y + defaultdy : y;
        else if (!newlineflag)
            y = stepY ? y + defaultdy : y;
        else if (defaultdy > 0)
            y = 0;
        else if (defaultdx > 0)
            y += newline;
    }
    // line counts the elements of the current line, and the one that breaks it is the first of the
    // new line, hence 1; with cols 3, defaultdx 10 and defaultdy 20 on a fresh layout, x runs 0,
    // 10, 20 at y 0, then the fourth element goes to x 0, y 20.
    line = (cols > 0 && line >= cols) ? 1 : line + 1;
    // _newline and _here apply to one row only, so they are cleared here along with first.
    newlineflag = here = first = 0;
}

// --- writing ---------------------------------------------------------------------------

MarkupWriter& MarkupWriter::Raw(const char16_t* text) { return Raw(text, uint32_t(llStrLenW(text))); }

MarkupWriter& MarkupWriter::Raw(const char16_t* text, uint32_t count)
{
    // count is in characters and the write is in bytes; after a failure, and for an empty text,
    // nothing is written.
    const uint32_t bytes = count * uint32_t(sizeof(char16_t));
    if (!failed && bytes && out->mwrite(text, bytes) != bytes) failed = 1;
    return *this;
}

MarkupWriter& MarkupWriter::Escaped(const char16_t* text) { return Escaped(text, uint32_t(llStrLenW(text))); }

MarkupWriter& MarkupWriter::Data(const char16_t* text, int outside)
{
    if (!outside) return Escaped(text);
    // The data marks are written as raw characters around the escaped text.
    return Char(kDataMarkOpen).Escaped(text).Char(kDataMarkClose);
}

MarkupWriter& MarkupWriter::Escaped(const char16_t* text, uint32_t count)
{
    // run is where the plain characters not yet written begin; they go out in one write when a
    // character that needs an escape, or the end of the text, is reached.
    uint32_t run = 0;
    for (uint32_t i = 0; i < count && !failed; i++) {
        const char16_t c = text[i];
        // Blanks are escaped too: the reader finds an attribute wherever its
        // name follows a blank, also inside another attribute's value.
        if (c > 32 && c != u'"' && c != u'&' && c != u'\'' && c != u'<' && c != u'>' && c != u'{') continue;
        Raw(text + run, i - run);
        run = i + 1;
        if (c == u' ') {
            Raw(u"&#x20;");
        } else if (c == u'{') {
            Raw(u"&#x7b;");
        } else {
            // Quotes, '&', '<', '>' and control characters go through the XML escaper one at a
            // time.
            const char16_t one[2] = {c, 0};
            char16_t escaped[8];
            Raw(escaped, uint32_t(llXMLEscapeW(one, escaped)));
        }
    }
    // For "a b" this writes "a", then "&#x20;", then "b".
    return Raw(text + run, count - run);
}

MarkupWriter& MarkupWriter::Number(double value, int sixDecimals)
{
    // Values are clamped before writing: 2e16 is written as 1e15, and NaN as 0.
    if (!std::isfinite(value)) value = 0;
    if (value > kLargestCoordinate) value = kLargestCoordinate;
    if (value < -kLargestCoordinate) value = -kLargestCoordinate;
    if (!failed && !out->mwputfloat(value, sixDecimals ? 2 : 0, sixDecimals ? LL_FORMAT_NO_PRECISION : 2, 0))
        failed = 1;
    return *this;
}

MarkupWriter& MarkupWriter::Char(char16_t c) { return Raw(&c, 1); }

int AppendMemberStatement(MFileClass* script, const char16_t* instance, const char16_t* member, const char16_t* value)
{
    // The instance and member are written as given and only the value is escaped;
    // PublishAppendEscaped writes to the script itself, so the writer's state is checked before
    // it.
    MarkupWriter out(script);
    out.Raw(instance).Char(u'.').Raw(member).Raw(u" = \"");
    if (!out.ok() || !PublishAppendEscaped(script, value)) return 0;
    out.Raw(u"\";");
    return out.ok();
}

void WriteScriptElement(MarkupWriter& out, const MFileClass& script)
{
    out.Raw(u"<script>");
    // The element's text: XML escapes only (the script is no attribute).
    constexpr uint32_t kPiece = 256;
    char16_t source[kPiece + 1];
    // Room for six output characters per input character, plus a terminator.
    char16_t escaped[kPiece * 6 + 1];
    // position is in bytes, so a script of 600 characters holds 1200 bytes and is escaped in
    // pieces of 256, 256 and 88.
    const char16_t* text = reinterpret_cast<const char16_t*>(script.mgetstartpointer());
    const uint32_t count = script.position / 2;
    for (uint32_t done = 0; done < count && out.ok(); done += kPiece) {
        const uint32_t n = count - done < kPiece ? count - done : kPiece;
        llMemCopy(source, text + done, n * sizeof(char16_t));
        // The escaper reads a terminated text, so each piece gets one.
        source[n] = 0;
        out.Raw(escaped, uint32_t(llXMLEscapeW(source, escaped)));
    }
    out.Raw(u"</script>");
}

// --- the rows of <AutoMedia>, <AutoImage> and <AutoMovieClip> ------------------

int ReadGeneratorData(MMLMediaInputClass& input, const char16_t* dataSetName, GeneratorData* data)
{
    char16_t range[kGeneratorNameChars * 3];
    // A missing attribute and an empty one both report that no data set is given.
    if (!GeneratorAttribute(input.reader, dataSetName, range, int(sizeof(range) / sizeof(range[0]))) || !range[0]) {
        input.ReportError(MML_ERROR, kAutoMediaNoDataSetCode,
                          u"DataSet attribute must be defined on <AutoMedia...> tag");
        return 0;
    }
    const int opened = data->Open(&input.env->data, range);
    // Running out of memory returns -1 with no message; 0 and -1 from Open are reported as a set
    // not found.
    if (opened == -2) return -1;
    if (opened <= 0) {
        input.ReportError(MML_ERROR, kAutoMediaDataSetCode, u"DataSet '%ls' not found on <AutoMedia...> tag", range);
        return 0;
    }
    // The cut is reported, but the rows up to the limit are still read and the result is 1.
    if (data->cut)
        input.ReportError(MML_ERROR, kAutoMediaDataSetCode,
                          u"DataSet '%ls' has more than %i rows on <AutoMedia...> tag; the rest is skipped", data->name,
                          int(kMaxGeneratorRows));
    return 1;
}

void MakeInstanceName(const GeneratorData& data, const char16_t* cell, int row, char16_t* out)
{
    // A non-empty cell is the name, cut to 51 characters; otherwise the set's name and the row, so
    // set "items" at row 7 gives "items_7", also cut to 51.
    if (cell && cell[0]) {
        GeneratorCopy(out, kGeneratorNameChars, cell, nullptr);
        return;
    }
    // Room for the name plus the underscore and the digits of any unsigned row.
    char16_t made[kGeneratorNameChars + 16];
    llStrFormatW(made, sizeof(made), u"%ls_%u", data.name, unsigned(row));
    GeneratorCopy(out, kGeneratorNameChars, made, nullptr);
}

int WriteMemberScript(MMLMediaInputClass& input, const GeneratorData& data, const int8_t* members, int instanceColumn,
                      MarkupWriter& out)
{
    // All statements go into one script text that grows as needed and is written as one element at
    // the end.
    MFileClass script(4096, 4096, 1.5f);
    int refused = 0;
    for (int row = data.first; row <= data.last; row++) {
        char16_t instance[kGeneratorNameChars];
        MakeInstanceName(data, data.Cell(instanceColumn, row), row, instance);
        int any = 0;
        for (int k = 0; k < data.ColumnCount(); k++) {
            if (!members[k]) continue;
            const char16_t* cell = data.Cell(k, row);
            // A member column with no cell in this row sets nothing.
            if (!cell) continue;
            any = 1;
            // An instance that is no script path gets no statements; any records that the row had
            // values to set, so only then is the error due.
            if (!PublishIsPathName(instance)) break;
            // Running out of memory ends the whole script, and no element is written.
            if (!AppendMemberStatement(&script, instance, data.Column(k), cell)) return 0;
        }
        // Only the first such row is reported; later ones are skipped quietly.
        if (any && !PublishIsPathName(instance) && !refused) {
            // The name would become script code: its values are not set.
            input.ReportError(MML_ERROR, kAutoMediaSkippedCode,
                              u"Instance '%ls' is not a script name on <AutoMedia...> tag. Skipping...", instance);
            refused = 1;
        }
    }
    // Written even when no statement was made, as an empty element.
    WriteScriptElement(out, script);
    return out.ok();
}
