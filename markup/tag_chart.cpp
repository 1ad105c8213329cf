// <Chart type dataset valuecolumn labelcolumn ...>: a chart of one data-set
// column drawn by the templates of a chart type, the folder "chart/<type>/"
// in the bin directory: "framebackground.mml" once, "framelabel.mml" once per
// value-axis mark, "bar.mml" once per row (required) and "frame.mml" once,
// last. The tag computes the axis and every bar, sets the results as
// variables (_framewidth, _barx, _barheight0, ...) and expands each template
// with them; the expansions, in that order, are the chart clip's markup.
//
// Every text variable that comes from data or attributes holds its text
// escaped for markup (see MarkupWriter::Escaped), so templates write {name}
// in attribute values and element text alike.
#include <cmath>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/directory.h"
#include "foundation/file_stream.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/auto_media_input.h"
#include "markup/generator_support.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"

namespace {

// The value-axis marks a chart draws at most (each is one expansion).
constexpr int32_t kMaxChartMarks = 10000;
// Decimals of the mark labels at most (the formatter prints no more).
constexpr int32_t kMaxChartPrecision = 9;
// The least bar width.
constexpr double kLeastBarWidth = 0.2;
// Logarithms of values not above 0 use this value.
constexpr double kLogFloor = 0.0001;

// 1 for a chart type: [a-z0-9_-], 1 to 51 characters (it names a folder).
int IsChartType(const char16_t* type)
{
    int n = 0;
    for (const char16_t* p = type; *p; p++, n++) {
        const char16_t c = *p;
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')) return 0;
    }
    return n > 0 && n < kGeneratorNameChars;
}

// How a row's value cell reads.
enum ChartCell : int32_t {
    CELL_MISSING = 0,
    CELL_NUMBER = 1,
    CELL_NOT_A_NUMBER = 2,
};

struct ChartRow {
    int32_t state;
    double value;
};

// Characters other than digits, '-', '+' and '.' are skipped, then a number
// is read ("$12.50" is 12.5). 0 when nothing numeric is left.
int ReadChartNumber(const char16_t* cell, double* value)
{
    const char16_t* p = cell;
    while (*p && !(*p >= u'0' && *p <= u'9') && *p != u'-' && *p != u'+' && *p != u'.') p++;
    const char16_t* digits = p;
    if (*digits == u'-' || *digits == u'+') digits++;
    if (*digits == u'.') digits++;
    if (!(*digits >= u'0' && *digits <= u'9')) return 0;
    const double read = llParseDoubleW(&p);
    if (!std::isfinite(read)) return 0;
    *value = read;
    return 1;
}

// The chart's state while it is built.
class ChartBuilder {
public:
    ChartBuilder(AutoMediaInputClass& inputIn, MFileClass* outIn) : input(inputIn), out(outIn) {}
    int Build();

private:
    // The chart tag's attributes, read through its table.
    MMLTableAttributes Attributes() const { return MMLTableAttributes(input.reader, MMLChartAttributes()); }
    int ReadType();
    int ReadData();
    // The index of the column named by the attribute; -1 after the error
    // for a missing attribute or error 74 for a name that is no column.
    int RequiredColumn(const char16_t* attribute, int missingCode, const char16_t* missing, const char16_t* unknown);
    void ReadSettings();
    int SetFixedVariables();
    int DrawBackground();
    int DrawBars();

    // Variables: a number ("%.16g", "0" below 0.0001 or not finite), a
    // number with a fixed count of decimals, and a text escaped for markup.
    int SetNumber(const char16_t* name, double value);
    int SetFixed(const char16_t* name, double value, int32_t decimals);
    int SetText(const char16_t* name, const char16_t* text);
    int SetRaw(const char16_t* name, const char16_t* text);
    // The template of the type's folder (new text, llMemFree), or null.
    char16_t* ReadTemplate(const char16_t* file, MFileClass* path);
    // Appends the template expanded with the current variables; 0 after
    // error 82.
    int Expand(const char16_t* templateText);
    int Fail81();
    double Scale(double value) const
    {
        return AutoMediaInputClass::ChartScaleValue(logscale, value, ymin, ymax, frameheight);
    }

    AutoMediaInputClass& input;
    MFileClass* out;
    int memory = 0;     // set when memory ran out: the tag fails
    MFileClass folder;  // the type's folder, with '/' and a terminator
    GeneratorData data;
    int valueColumn = -1, labelColumn = -1, colorColumn = -1, tooltipColumn = -1, urlColumn = -1;
    int32_t marks = 11;
    int32_t precision = 0;
    double ymin = 0, ymax = 1000;
    char16_t defaultColor[kGeneratorNameChars];
    int background = 1;
    int columnVars = 0, logscale = 0;
    double depth = 10, depthx = 10, depthy = 10, angle = 45;
    double framewidth = 0, frameheight = 0;
    MFileClass scratch;  // variable values being made
};

int ChartBuilder::Fail81()
{
    input.ReportError(MML_ERROR, kChartVariableCode, u"Could not set <Chart> Korvane variable");
    return 0;
}

int ChartBuilder::SetRaw(const char16_t* name, const char16_t* text)
{
    return input.env->data.SetVarString(name, text) ? 1 : Fail81();
}

int ChartBuilder::SetNumber(const char16_t* name, double value)
{
    char16_t text[40];
    if (!std::isfinite(value) || std::fabs(value) < 0.0001) value = 0;
    DataStoreClass::PrintDouble(value, text);
    return SetRaw(name, text);
}

int ChartBuilder::SetFixed(const char16_t* name, double value, int32_t decimals)
{
    if (!std::isfinite(value)) value = 0;
    // Digits as the C runtime prints them (a double has at most 309 before
    // the point).
    char16_t text[400];
    llSPrintfW(text, sizeof(text), u"%.*f", int(decimals), value);
    return SetRaw(name, text);
}

int ChartBuilder::SetText(const char16_t* name, const char16_t* text)
{
    scratch.mclear();
    MarkupWriter writer(&scratch);
    if (!writer.Escaped(text ? text : u"").Char(0).ok()) {
        memory = 1;
        return 0;
    }
    return SetRaw(name, reinterpret_cast<const char16_t*>(scratch.mgetstartpointer()));
}

char16_t* ChartBuilder::ReadTemplate(const char16_t* file, MFileClass* path)
{
    path->mclear();
    MarkupWriter writer(path);
    writer.Raw(reinterpret_cast<const char16_t*>(folder.mgetstartpointer())).Raw(file).Char(0);
    if (!writer.ok()) {
        memory = 1;
        return nullptr;
    }
    return llTextLoadW(reinterpret_cast<const char16_t*>(path->mgetstartpointer()), nullptr);
}

int ChartBuilder::Expand(const char16_t* templateText)
{
    // The expansion ends with a terminator when it was written whole; the
    // next one continues over it.
    const uint32_t start = out->position;
    input.env->Substitute(templateText, out, 1);
    const char16_t* end = reinterpret_cast<const char16_t*>(out->mgetpointer());
    if (!out->mgetstartpointer() || out->position < start + 2 || end[-1] != 0) {
        // What the earlier expansions wrote stays.
        input.ReportError(MML_ERROR, kChartExpansionCode, u"Problems expanding text on <Chart...> tag");
        out->mseek(start);
        return 0;
    }
    out->mseek(out->position - 2);
    return 1;
}

int ChartBuilder::ReadType()
{
    char16_t type[kGeneratorNameChars * 2];
    const char16_t* name = Attributes().Name(MMLChartKey::type);
    if (!GeneratorAttribute(input.reader, name, type, int(sizeof(type) / sizeof(type[0]))) || !type[0]) {
        input.ReportError(MML_WARNING, kChartNoTypeCode,
                          u"Type attribute not defined on <Chart...> tag - using 'column'");
        llStrCopyW(type, u"column");
    }
    llStrLowerW(type);
    MarkupWriter writer(&folder);
    writer.Raw(input.env->basedirectory).Raw(u"chart/").Raw(type).Raw(u"/").Char(0);
    if (!writer.ok()) {
        memory = 1;
        return 0;
    }
    const char16_t* path = reinterpret_cast<const char16_t*>(folder.mgetstartpointer());
    // The type names a folder under "chart/": never a path that leaves it.
    if (!IsChartType(type) || !llDirExists(path)) {
        input.ReportError(MML_ERROR, kChartTypeMissingCode, u"Chart definition directory does not exist: '%ls'", path);
        return 0;
    }
    return 1;
}

int ChartBuilder::RequiredColumn(const char16_t* attribute, int missingCode, const char16_t* missing,
                                 const char16_t* unknown)
{
    char16_t column[kGeneratorNameChars];
    if (!GeneratorAttribute(input.reader, attribute, column, kGeneratorNameChars) || !column[0]) {
        input.ReportError(MML_ERROR, missingCode, missing);
        return -1;
    }
    const int index = data.Find(column);
    if (index < 0) input.ReportError(MML_ERROR, kChartUnknownColumnCode, unknown, column);
    return index;
}

int ChartBuilder::ReadData()
{
    XMLReaderClass* reader = input.reader;
    const MMLTableAttributes attributes = Attributes();
    char16_t text[kGeneratorNameChars * 3];
    if (!GeneratorAttribute(reader, attributes.Name(MMLChartKey::dataset), text, int(sizeof(text) / sizeof(text[0]))) ||
        !text[0]) {
        input.ReportError(MML_ERROR, kChartNoDataSetCode, u"DataSet attribute must be defined on <Chart...> tag");
        return 0;
    }
    const int opened = data.Open(&input.env->data, text);
    if (opened == -2) {
        memory = 1;
        return 0;
    }
    if (opened <= 0) {
        input.ReportError(MML_ERROR, kChartDataSetCode, u"DataSet '%ls' not found", data.name[0] ? data.name : text);
        return 0;
    }
    if (data.cut)
        input.ReportError(MML_ERROR, kChartDataSetCode,
                          u"DataSet '%ls' has more than %i rows on <Chart...> tag; the rest is skipped", data.name,
                          int(kMaxGeneratorRows));
    valueColumn = RequiredColumn(attributes.Name(MMLChartKey::valuecolumn), kChartNoValueColumnCode,
                                 u"ValueColumn attribute must be defined on <Chart...> tag",
                                 u"ValueColumn '%ls' is not a valid dataset column");
    if (valueColumn < 0) return 0;
    labelColumn = RequiredColumn(attributes.Name(MMLChartKey::labelcolumn), kChartNoLabelColumnCode,
                                 u"LabelColumn attribute must be defined on <Chart...> tag",
                                 u"LabelColumn '%ls' is not a valid dataset column");
    if (labelColumn < 0) return 0;
    ymin = GeneratorAttributeNumber(reader, attributes.Name(MMLChartKey::ymin), 0);
    ymax = GeneratorAttributeNumber(reader, attributes.Name(MMLChartKey::ymax), 1000);
    if (!(ymin < ymax)) {
        input.ReportError(MML_ERROR, kChartRangeCode, u"Min Step parameter must be less than the Max Step parameter");
        return 0;
    }
    return 1;
}

void ChartBuilder::ReadSettings()
{
    XMLReaderClass* reader = input.reader;
    const MMLTableAttributes attributes = Attributes();
    attributes.Integer(MMLChartKey::ymarks, &marks, MML_BAD_AS_READ);
    if (marks > kMaxChartMarks) {
        input.ReportError(MML_WARNING, kChartSettingCode, u"YMarks attribute is above %i on <Chart...> tag - using %i",
                          int(kMaxChartMarks), int(kMaxChartMarks));
        marks = kMaxChartMarks;
    }
    int32_t decimals;
    if (attributes.Integer(MMLChartKey::yprecision, &decimals) == 1 && decimals >= 0)
        precision = decimals < kMaxChartPrecision ? decimals : kMaxChartPrecision;

    struct {
        MMLChartKey attribute;
        const char16_t* message;
        int code;
        int* column;
    } optional[] = {
        {MMLChartKey::colorcolumn, u"ColorColumn '%ls' is not a valid dataset column", kChartColorColumnCode,
         &colorColumn},
        {MMLChartKey::tooltipcolumn, u"TooltipColumn '%ls' is not a valid dataset column", kChartTooltipColumnCode,
         &tooltipColumn},
        {MMLChartKey::urlcolumn, u"URLColumn '%ls' is not a valid dataset column", kChartUrlColumnCode, &urlColumn},
    };
    for (const auto& o : optional) {
        char16_t column[kGeneratorNameChars];
        if (!GeneratorAttribute(reader, attributes.Name(o.attribute), column, kGeneratorNameChars) || !column[0])
            continue;
        *o.column = data.Find(column);
        if (*o.column < 0) input.ReportError(MML_WARNING, o.code, o.message, column);
    }
    if (!GeneratorAttribute(reader, attributes.Name(MMLChartKey::defaultcolor), defaultColor, kGeneratorNameChars) ||
        !defaultColor[0])
        llStrCopyW(defaultColor, u"#ffffff");
    if (const char16_t* draw = attributes.Text(MMLChartKey::drawbackground)) background = llStrBoolW(draw, 1);

    depth = GeneratorAttributeNumber(reader, attributes.Name(MMLChartKey::threeddepth), 10);
    depthx = depthy = depth;
    float given;
    const int angleRead = attributes.Number(MMLChartKey::threedangle, &given, MML_BAD_QUIET);
    if (angleRead == 1 && given >= 0 && given <= 90) {
        angle = double(given);
        const double radians = angle * 3.14159265358979323846 / 180.0;
        depthx = std::cos(radians) * depth;
        depthy = std::sin(radians) * depth;
    } else if (angleRead >= 0) {
        input.ReportError(MML_WARNING, kChartSettingCode, u"ThreeDAngle must be between 0 and 90 on <Chart...> tag");
    }
    depthx = GeneratorAttributeNumber(reader, attributes.Name(MMLChartKey::threeddepthx), depthx);
    depthy = GeneratorAttributeNumber(reader, attributes.Name(MMLChartKey::threeddepthy), depthy);

    if (const char16_t* words = attributes.Untrimmed(MMLChartKey::flags)) {
        columnVars = llStrStrInsensitiveW(words, u"datasetcolumnvars") != nullptr;
        logscale = llStrStrInsensitiveW(words, u"logscale") != nullptr;
    }

    // The frame: the input's bounds; without them the stage; then "bounds".
    const double scale = input.scale > 0 ? input.scale : 1;
    const Rect& b = input.bounds;
    framewidth = double(int64_t(b.xmax) - b.xmin) / scale;
    frameheight = double(int64_t(b.ymax) - b.ymin) / scale;
    double stage;
    if (framewidth == 0 && input.env->data.GetVarDouble(u"media.width", &stage)) framewidth = stage / scale;
    if (frameheight == 0 && input.env->data.GetVarDouble(u"media.height", &stage)) frameheight = stage / scale;
    float w = 0, h = 0;
    const int pair = attributes.Pair(MMLChartKey::bounds, &w, &h, MML_BAD_AS_READ);
    if (pair > 0 && (pair & 1) && std::isfinite(w)) framewidth = w;
    if (pair > 0 && (pair & 2) && std::isfinite(h)) frameheight = h;
}

int ChartBuilder::SetFixedVariables()
{
    MMLTextFormat& format = input.textformat;
    const char16_t* style = format.style == 0   ? u"regular"
                            : format.style == 1 ? u"bold"
                            : format.style == 2 ? u"italic"
                                                : u"";
    return SetNumber(u"_threeddepth", depth) && SetNumber(u"_threeddepthx", depthx) &&
           SetNumber(u"_threeddepthy", depthy) && SetNumber(u"_threedangle", angle) &&
           SetNumber(u"_framewidth", framewidth) && SetNumber(u"_frameheight", frameheight) &&
           SetText(u"_defaultFontName", TextFormatFace(&format, input.env)) &&
           SetNumber(u"_defaultFontHeight", double(format.size) / (input.scale > 0 ? input.scale : 1)) &&
           SetRaw(u"_defaultFontStyle", style);
}

int ChartBuilder::DrawBackground()
{
    MFileClass path;
    if (char16_t* text = ReadTemplate(u"framebackground.mml", &path)) {
        const int ok = Expand(text);
        llMemFree(text);
        if (!ok) return 0;
    }
    if (memory) return 0;
    char16_t* label = marks > 0 ? ReadTemplate(u"framelabel.mml", &path) : nullptr;
    if (!label) return !memory;
    int ok = 1;
    for (int32_t k = 0; k < marks && ok; k++) {
        // Mark k of marks from ymin (at the bottom) to ymax (at the top).
        const double step = marks > 1 ? double(k) / double(marks - 1) : 0;
        const double value = ymin + (ymax - ymin) * step;
        const double y = logscale ? frameheight - Scale(value) : frameheight - frameheight * step;
        ok = SetNumber(u"_framelabely", y) && SetFixed(u"_framelabelvalue", value, precision) && Expand(label);
    }
    llMemFree(label);
    return ok;
}

int ChartBuilder::DrawBars()
{
    MFileClass path;
    char16_t* bar = ReadTemplate(u"bar.mml", &path);
    if (!bar) {
        if (!memory)
            input.ReportError(MML_ERROR, kChartFileMissingCode, u"Chart definition file '%ls' not found",
                              reinterpret_cast<const char16_t*>(path.mgetstartpointer()));
        return 0;
    }
    HeldTextW held(bar);
    if (!SetNumber(u"_bary", frameheight)) return 0;

    // First pass: every row's value, the sum and the bar width.
    const char16_t* column = data.Column(valueColumn);
    const int rows = data.last - data.first + 1;
    MFileClass values;
    if (!values.mgrow(uint32_t(rows) * sizeof(ChartRow))) {
        memory = 1;
        return 0;
    }
    ChartRow* row = reinterpret_cast<ChartRow*>(values.mgetstartpointer());
    double sum = 0;
    int counted = 0;
    for (int i = 0; i < rows; i++) {
        const int r = data.first + i;
        const char16_t* cell = data.Cell(valueColumn, r);
        row[i].value = 0;
        if (!cell) {
            row[i].state = CELL_MISSING;
            input.ReportError(MML_WARNING, kChartValueCode,
                              u"Could not read DataSet value for column '%ls' on row %u - skipping...", column,
                              unsigned(r));
            continue;
        }
        counted++;
        if (ReadChartNumber(cell, &row[i].value)) {
            row[i].state = CELL_NUMBER;
            sum += row[i].value;
        } else {
            row[i].state = CELL_NOT_A_NUMBER;
            input.ReportError(MML_WARNING, kChartValueCode, u"Could not read DataSet value for column '%ls' on row %u",
                              column, unsigned(r));
        }
    }
    double barwidth = counted ? framewidth / counted : framewidth;
    if (!(barwidth >= kLeastBarWidth)) barwidth = kLeastBarWidth;
    if (!SetNumber(u"_sumvalues", sum) || !SetNumber(u"_barwidth", barwidth)) return 0;

    // The columns set per row with datasetcolumnvars: names that can be
    // variables, never the system's or the stage's own.
    MFileClass flags;
    if (!flags.mgrow(uint32_t(data.ColumnCount()) + 1)) {
        memory = 1;
        return 0;
    }
    int8_t* settable = reinterpret_cast<int8_t*>(flags.mgetstartpointer());
    for (int k = 0; k < data.ColumnCount() && columnVars; k++) {
        const char16_t* name = data.Column(k);
        settable[k] = int8_t(input.env->data.CheckName(name, 0) && !llStrCmpPrefixInsensitiveW(name, u"system.") &&
                             !llStrCmpPrefixInsensitiveW(name, u"media."));
        if (!settable[k])
            input.ReportError(MML_WARNING, kChartVariableCode, u"Column '%ls' is not set as a <Chart> variable", name);
    }

    // Second pass: one bar per row with a value cell.
    double barx = 0, running = 0;
    for (int i = 0; i < rows; i++) {
        const int r = data.first + i;
        if (!SetNumber(u"_barx", barx)) return 0;
        if (columnVars) {
            if (!SetNumber(u"_rowindex", r)) return 0;
            for (int k = 0; k < data.ColumnCount(); k++)
                if (settable[k] && !SetText(data.Column(k), data.Cell(k, r))) return 0;
        }
        if (row[i].state == CELL_MISSING) continue;
        if (!SetText(u"_barvalue", data.Cell(valueColumn, r))) return 0;
        double value = row[i].value;
        if (row[i].state == CELL_NOT_A_NUMBER) {
            input.ReportError(MML_WARNING, kChartValueCode, u"Could not read DataSet value for column '%ls', row %u",
                              column, unsigned(r));
            value = ymin;
        }
        if (!SetNumber(u"_currentvalue", value) ||
            !SetFixed(u"_currentpercentagevalue", sum != 0 ? value * 100 / sum : 0, 1))
            return 0;
        if (row[i].state == CELL_NUMBER) {
            if (!SetNumber(u"_currentsumvalue", running)) return 0;
            running += value;
            if (!SetNumber(u"_nextsumvalue", running)) return 0;
        }
        const double height = Scale(value);
        double next = height;
        for (int j = i + 1; j < rows; j++) {
            if (row[j].state == CELL_MISSING) continue;
            next = Scale(row[j].state == CELL_NUMBER ? row[j].value : ymin);
            break;
        }
        // Cells are read right before they are stored: a store write may move
        // them.
        if (!SetNumber(u"_barheight0", height) || !SetNumber(u"_barheight1", next) ||
            !SetText(u"_barcolor", data.FilledCell(colorColumn, r) ? data.FilledCell(colorColumn, r) : defaultColor) ||
            !SetText(u"_barLabel", background ? data.Cell(labelColumn, r) : u"") ||
            !SetText(u"_bartooltip", data.Cell(tooltipColumn, r)) || !SetText(u"_barURL", data.Cell(urlColumn, r)) ||
            !Expand(bar))
            return 0;
        barx += barwidth;
    }
    return 1;
}

int ChartBuilder::Build()
{
    if (!ReadType() || !ReadData()) return !memory;
    ReadSettings();
    if (!SetFixedVariables()) return !memory;
    if (background && !DrawBackground()) return !memory;
    if (!DrawBars()) return !memory;
    if (background) {
        MFileClass path;
        if (char16_t* frame = ReadTemplate(u"frame.mml", &path)) {
            const int ok = Expand(frame);
            llMemFree(frame);
            if (!ok) return !memory;
        }
        if (memory) return 0;
    }
    return 1;
}

}  // namespace

double AutoMediaInputClass::ChartScaleValue(int logarithmic, double value, double min, double max, double length)
{
    double result;
    if (logarithmic) {
        const double v = std::log10(value > 0 ? value : kLogFloor);
        const double a = std::log10(min > 0 ? min : kLogFloor);
        const double b = std::log10(max > 0 ? max : kLogFloor);
        result = b != a ? length * (v - a) / (b - a) : 0;
    } else {
        result = max != min ? length * (value - min) / (max - min) : 0;
    }
    return std::isfinite(result) ? result : 0;
}

int AutoMediaInputClass::BuildChart(MFileClass* text)
{
    ChartBuilder builder(*this, text);
    const int built = builder.Build();
    // The text ends here, also after an error (what was written is parsed).
    return built && text->mputwc(0) ? 1 : 0;
}
