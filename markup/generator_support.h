// What the generator tags (<AutoMedia>, <AutoImage>, <AutoMovieClip>,
// <Chart>) share: the rows and columns of the data set they read, the grid
// on which generated elements are laid out, and the writing of generated
// markup and script.
//
// Generated text is markup that is parsed once and never expanded. Every
// text that comes from an attribute or a cell goes into it escaped: XML
// escapes in attribute values and element text, string-literal escapes in
// script (then the whole script XML-escaped), and names (elements,
// attributes, script members and instances) only when they are plain names.
// So data never adds a tag, an attribute or code.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"

class DataStoreClass;
class MMLMediaInputClass;
class XMLReaderClass;

// Buffers of the texts taken from attributes and cells, terminator included:
// names and defaults keep 51 characters, sources 519, angle, alpha and scale
// texts 31.
constexpr int kGeneratorNameChars = 52;
constexpr int kGeneratorSourceChars = 520;
constexpr int kGeneratorShortChars = 32;
// Rows one generator tag reads at most. A row count is only a variable
// (#name), which a template can set to any number: without a bound a
// count of a few billion would keep the tag busy for hours.
constexpr int kMaxGeneratorRows = 100000;

// Copies the trimmed attribute (or, untrimmed, as written) into out, cut to
// chars - 1 characters, never inside a surrogate pair. 1 when present.
int GeneratorAttribute(XMLReaderClass* reader, const char16_t* name, char16_t* out, int chars, int trim = 1);
// A text cut like an attribute; an empty or null text gives the fallback.
void GeneratorCopy(char16_t* out, int chars, const char16_t* text, const char16_t* fallback);

// The number attribute (MMLGetAttrNumber), when it is given and finite;
// else the fallback.
double GeneratorAttributeNumber(XMLReaderClass* reader, const char16_t* name, double fallback);

// A number of a cell or attribute text: what reads as a number at its start
// (blanks skipped), else 0; never infinite or NaN.
double GeneratorNumber(const char16_t* text);

// 1 for an element or attribute name: a letter or '_', then letters, digits,
// '_', '-' and '.'.
int IsGeneratedMarkupName(const char16_t* name);
// 1 for a script member name: a letter, '_' or '$', then letters, digits,
// '_' and '$'.
int IsGeneratedScriptName(const char16_t* name);

// The data set of a generator tag and the rows of its range.
class GeneratorData {
public:
    GeneratorData();
    GeneratorData(const GeneratorData&) = delete;
    GeneratorData& operator=(const GeneratorData&) = delete;

    // "name" or "name[first..last]" (DataStoreClass::ParseDataSetRange): 1
    // with the rows and columns; 0 a malformed range, -1 no rows, -2 memory.
    // A range of more than kMaxGeneratorRows rows is cut there (cut set).
    int Open(DataStoreClass* storeIn, const char16_t* range);
    // The column's index (names compared without regard to case), or -1.
    int Find(const char16_t* column) const;
    const char16_t* Column(int index) const;
    int ColumnCount() const { return count; }
    // The cell, or null (also for index -1). Valid until the store's next
    // write.
    const char16_t* Cell(int column, int row) const;
    // The same, empty cells counting as missing.
    const char16_t* FilledCell(int column, int row) const;
    // 1 when the cell's value came from outside (a request), so that the
    // markup written from it marks it as data.
    int CellIsOutside(int column, int row) const;

    char16_t name[kGeneratorNameChars];
    int first;
    int last;
    int cut;

private:
    struct Name {
        char16_t text[kGeneratorNameChars];
    };
    DataStoreClass* store;
    MFileClass columns;  // Name records: the trimmed columns that can hold cells
    int count;
};

// Positions of generated elements: a grid of cols elements per line with a
// step of (dx, dy), rows that break the line (_newline) or keep the next
// element where the last one was (_here), and per-row positions and steps.
struct GeneratorLayout {
    double defaultdx = 0;
    double defaultdy = 0;
    int32_t cols = 0;
    int32_t newline = 0;  // step along the other axis after a line break

    double x = 0;
    double y = 0;
    int32_t line = 0;
    int first = 1;
    int newlineflag = 0;
    int here = 0;

    // The position of the next element from the row's cells (null when the
    // row has none); then the counters move on.
    void Next(const char16_t* cellX, const char16_t* cellY, double dx, double dy);
};

// Appends generated markup to a text (wide characters, no terminator). A
// write that fails (memory) sets failed and later ones do nothing.
class MarkupWriter {
public:
    explicit MarkupWriter(MFileClass* outIn) : out(outIn) {}
    MarkupWriter& Raw(const char16_t* text);
    MarkupWriter& Raw(const char16_t* text, uint32_t count);
    // A data text escaped for attribute values and element text: XML
    // escapes for quotes, '&', '<', '>' and control characters, and
    // character references for blanks and '{', so that no attribute name can
    // be found inside the value and no reference can start there.
    MarkupWriter& Escaped(const char16_t* text);
    MarkupWriter& Escaped(const char16_t* text, uint32_t count);
    // The same, between the data marks when outside is set (a value from
    // outside stays data: a path from it is confined as in a template).
    MarkupWriter& Data(const char16_t* text, int outside);
    // "%.2f", or "%2f" (six decimals) with sixDecimals; values that are not
    // finite as 0, magnitudes beyond 1e15 held there.
    MarkupWriter& Number(double value, int sixDecimals = 0);
    MarkupWriter& Char(char16_t c);
    int ok() const { return !failed; }

    MFileClass* out;
    int failed = 0;
};

// 'instance.member = "value";' with the value escaped as a string literal,
// appended to a script text. 1, or 0 when memory runs out.
int AppendMemberStatement(MFileClass* script, const char16_t* instance, const char16_t* member, const char16_t* value);
// "<script>", the script text (script->position bytes) XML-escaped, then
// "</script>".
void WriteScriptElement(MarkupWriter& out, const MFileClass& script);

// --- the rows of <AutoMedia>, <AutoImage> and <AutoMovieClip> --------------------

// The data set the element's attribute of that name (its "dataset") names,
// opened: 1; 0 after error 65 (no attribute) or 66 (no rows); -1 when
// memory runs out.
int ReadGeneratorData(MMLMediaInputClass& input, const char16_t* dataSetName, GeneratorData* data);
// A row's instance name: its _instance cell, else "<data set>_<row>"; out
// holds kGeneratorNameChars.
void MakeInstanceName(const GeneratorData& data, const char16_t* cell, int row, char16_t* out);
// The script element that sets, for every row of the range, the cells of
// the member columns (members[k] set) on the row's instance. A row whose
// instance is not a script path gets no statements (error 67, once). 1, or
// 0 when memory runs out.
int WriteMemberScript(MMLMediaInputClass& input, const GeneratorData& data, const int8_t* members, int instanceColumn,
                      MarkupWriter& out);
