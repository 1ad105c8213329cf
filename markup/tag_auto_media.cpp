// <AutoMedia dataset defaulttag defaultid defaultvalue defaultattributes
// valuecolumn defaultdx defaultdy defaultplacepoint cols newline>: one
// element per row of a data set, laid out on a grid, then one script that
// sets the rows' other columns on the instances.
//
//   <text instance="sales_0" pos="0.00,0.00" color="red">12</text>...
//   <script>sales_0.price = "12";...</script>
#include "engine/log_codes.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/auto_media_input.h"
#include "markup/generator_support.h"
#include "markup/table_attributes.h"

namespace {

// Columns that steer the element instead of becoming one of its attributes.
constexpr const char16_t* kSteeringColumns[] = {u"_tag", u"_value", u"_id", u"_placepoint", u"_x",
                                                u"_y",   u"_dx",    u"_dy", u"_offsetx",    u"_offsety"};

// Element names a row may not choose through its _tag cell: <Script> and
// the data tags that the pre-pass reads (names beginning "var", "dataset",
// "xmldataset"), whose content would become code or variables. Cells are
// data, never code.
int IsCodeTag(const char16_t* tag)
{
    // "script" must match the whole name, the others only as a prefix, so "variables" and
    // "datasets" are refused too.
    return llStrCmpInsensitiveW(tag, u"script") || llStrCmpPrefixInsensitiveW(tag, u"var") ||
           llStrCmpPrefixInsensitiveW(tag, u"dataset") || llStrCmpPrefixInsensitiveW(tag, u"xmldataset");
}

// Matching ignores case. A listed column becomes neither an attribute nor a script member.
int IsSteering(const char16_t* column)
{
    for (const char16_t* name : kSteeringColumns)
        if (llStrCmpInsensitiveW(column, name)) return 1;
    return 0;
}

}  // namespace

// Returns 0 only when the data set cannot be read or memory or writing fails. Otherwise it ends
// the text with a 0 character.
int AutoMediaInputClass::BuildAutoMedia(MFileClass* text)
{
    MarkupWriter out(text);
    const MMLTableAttributes table(reader, MMLAutoMediaAttributes());
    using Key = MMLAutoMediaKey;
    auto name = [&](Key key) { return table.Name(key); };
    GeneratorData data;
    const int read = ReadGeneratorData(*this, name(Key::dataset), &data);
    if (read < 0) return 0;
    if (read == 0) return out.Char(0).ok();

    char16_t defaultTag[kGeneratorNameChars], defaultId[kGeneratorNameChars];
    char16_t defaultValue[kGeneratorNameChars], defaultPoint[kGeneratorNameChars];
    char16_t defaultAttributes[kGeneratorNameChars], valueColumn[kGeneratorNameChars];
    // Only an absent defaulttag turns into "text". The valuecolumn line below also replaces an
    // empty value.
    if (!GeneratorAttribute(reader, name(Key::defaulttag), defaultTag, kGeneratorNameChars))
        llStrCopyW(defaultTag, u"text");
    GeneratorAttribute(reader, name(Key::defaultid), defaultId, kGeneratorNameChars);
    GeneratorAttribute(reader, name(Key::defaultvalue), defaultValue, kGeneratorNameChars, 0);
    GeneratorAttribute(reader, name(Key::defaultattributes), defaultAttributes, kGeneratorNameChars, 0);
    // The content column defaults to _value. A valuecolumn that names another column leaves that
    // column still sorted below as an attribute or a member.
    if (!GeneratorAttribute(reader, name(Key::valuecolumn), valueColumn, kGeneratorNameChars) || !valueColumn[0])
        llStrCopyW(valueColumn, u"_value");
    GeneratorAttribute(reader, name(Key::defaultplacepoint), defaultPoint, kGeneratorNameChars);
    GeneratorLayout layout;
    layout.defaultdx = GeneratorAttributeNumber(reader, name(Key::defaultdx), 0);
    layout.defaultdy = GeneratorAttributeNumber(reader, name(Key::defaultdy), 0);
    table.Integer(Key::cols, &layout.cols, MML_BAD_AS_READ);
    table.Integer(Key::newline, &layout.newline, MML_BAD_AS_READ);

    const int tagColumn = data.Find(u"_tag");
    const int valueIndex = data.Find(valueColumn);
    const int idColumn = data.Find(u"_id");
    const int instanceColumn = data.Find(u"_instance");
    const int pointColumn = data.Find(u"_placepoint");
    const int xColumn = data.Find(u"_x"), yColumn = data.Find(u"_y");
    const int dxColumn = data.Find(u"_dx"), dyColumn = data.Find(u"_dy");
    const int offsetXColumn = data.Find(u"_offsetx"), offsetYColumn = data.Find(u"_offsety");

    // Which columns become attributes (names beginning with '_', less the
    // steering ones) and which script members (the others); names that are
    // not plain names are left out.
    MFileClass roles;
    // Two byte arrays share one buffer: attributes[k] fills the first ColumnCount bytes and
    // members[k] follows right after.
    if (!roles.mgrow(uint32_t(data.ColumnCount()) * 2 + 2)) return 0;
    int8_t* attributes = reinterpret_cast<int8_t*>(roles.mgetstartpointer());
    int8_t* members = attributes + data.ColumnCount();
    for (int k = 0; k < data.ColumnCount(); k++) {
        const char16_t* column = data.Column(k);
        const int underscore = column[0] == u'_';
        // "_color" becomes the attribute color, "price" becomes a script member and "_x" becomes
        // neither. Steering columns are dropped without an error; other dropped columns are
        // reported.
        attributes[k] = int8_t(underscore && !IsSteering(column) && IsGeneratedMarkupName(column + 1));
        members[k] = int8_t(!underscore && IsGeneratedScriptName(column));
        if ((underscore && !IsSteering(column) && !attributes[k]) || (!underscore && !members[k]))
            ReportError(MML_ERROR, kAutoMediaSkippedCode,
                        u"Column '%ls' is not a plain name on <AutoMedia...> tag. Skipping...", column);
    }

    for (int row = data.first; row <= data.last && out.ok(); row++) {
        // The first _newline or _here cell found marks the row. _newline sets newlineflag, _here
        // sets layout.here, and the row places nothing.
        int marked = 0;
        for (int k = 0; k < data.ColumnCount() && !marked; k++) {
            const char16_t* cell = data.Cell(k, row);
            if (!cell) continue;
            if (llStrCmpInsensitiveW(cell, u"_newline")) {
                layout.newlineflag = marked = 1;
            } else if (llStrCmpInsensitiveW(cell, u"_here")) {
                layout.here = marked = 1;
            }
        }
        if (marked) continue;

        char16_t tag[kGeneratorNameChars];
        const char16_t* tagCell = data.FilledCell(tagColumn, row);
        GeneratorCopy(tag, kGeneratorNameChars, tagCell, defaultTag);
        if (!tag[0]) {
            ReportError(MML_ERROR, kAutoMediaSkippedCode, u"Tag is not defined on <AutoMedia...> tag. Skipping...");
            continue;
        }
        // The code-tag check applies only when the tag came from a _tag cell, so the defaulttag
        // attribute is not checked against it.
        if (!IsGeneratedMarkupName(tag) || (tagCell && IsCodeTag(tag))) {
            ReportError(MML_ERROR, kAutoMediaSkippedCode,
                        u"Tag '%ls' cannot be generated on <AutoMedia...> tag. Skipping...", tag);
            continue;
        }
        char16_t id[kGeneratorNameChars], instance[kGeneratorNameChars], point[kGeneratorNameChars];
        GeneratorCopy(id, kGeneratorNameChars, data.FilledCell(idColumn, row), defaultId);
        MakeInstanceName(data, data.Cell(instanceColumn, row), row, instance);
        GeneratorCopy(point, kGeneratorNameChars, data.FilledCell(pointColumn, row), defaultPoint);
        layout.Next(data.FilledCell(xColumn, row), data.FilledCell(yColumn, row),
                    GeneratorNumber(data.Cell(dxColumn, row)), GeneratorNumber(data.Cell(dyColumn, row)));
        // Offsets move only the written pos, not the layout. With layout.x 100 and _offsetx 5 the
        // element sits at 105, and the next one still steps from 100.
        const double offsetX = GeneratorNumber(data.Cell(offsetXColumn, row));
        const double offsetY = GeneratorNumber(data.Cell(offsetYColumn, row));

        // The tag is written raw after passing IsGeneratedMarkupName; instance, id and placepoint
        // are escaped.
        out.Char(u'<').Raw(tag).Raw(u" instance=\"").Escaped(instance).Raw(u"\" pos=\"");
        out.Number(layout.x + offsetX).Char(u',').Number(layout.y + offsetY).Char(u'"');
        if (id[0]) out.Raw(u" id=\"").Escaped(id).Char(u'"');
        if (point[0]) out.Raw(u" placePoint=\"").Escaped(point).Char(u'"');
        // defaultattributes is copied into the start tag word for word, without escaping.
        if (defaultAttributes[0]) out.Char(u' ').Raw(defaultAttributes);
        // An attribute column is written only when its cell is filled. It is named without its
        // leading '_' and carries the cell's outside flag.
        for (int k = 0; k < data.ColumnCount(); k++) {
            if (!attributes[k]) continue;
            const char16_t* cell = data.FilledCell(k, row);
            if (cell)
                out.Char(u' ').Raw(data.Column(k) + 1).Raw(u"=\"").Data(cell, data.CellIsOutside(k, row)).Char(u'"');
        }
        // Content comes from the value column, else from defaultvalue. When both are empty the
        // element closes itself.
        const char16_t* content = data.FilledCell(valueIndex, row);
        if (!content) content = defaultValue;
        if (content[0])
            out.Char(u'>').Escaped(content).Raw(u"</").Raw(tag).Char(u'>');
        else
            out.Raw(u"/>");
    }
    // The script follows every element and sets the member columns by instance.
    if (!out.ok() || !WriteMemberScript(*this, data, members, instanceColumn, out)) return 0;
    return out.Char(0).ok();
}
