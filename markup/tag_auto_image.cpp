// <AutoImage> and <AutoMovieClip> (dataset defaultid defaultsymbol
// defaultimagesrc defaultsrc defaultmoviesrc defaultdx defaultdy
// defaultplacepoint cols newline): per row of a data set, a placement of a
// character (<Place>), an image (<Image>) and a clip file (<movieclip>) at
// the row's place on the grid, then one script that sets the rows' other
// columns on the instances.
#include "engine/log_codes.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/auto_media_input.h"
#include "markup/generator_support.h"
#include "markup/table_attributes.h"

namespace {

// Columns that steer the placement instead of becoming script members.
constexpr const char16_t* kPlacementColumns[] = {u"_id",    u"_imagesrc", u"_moviesrc", u"_instance", u"_placepoint",
                                                 u"_width", u"_height",   u"_x",        u"_y",        u"_dx",
                                                 u"_dy",    u"_angle",    u"_alpha",    u"_scalex",   u"_scaley"};

// A column steers the placement when it matches one of the names above, ignoring case; a nonzero
// result of llStrCmpInsensitiveW is taken as a match. Columns that are read below but not listed
// here (_symbol, _src, _srcwidth, _srcheight, _srcdx, _srcdy) are still judged as script members.
int IsPlacementColumn(const char16_t* column)
{
    for (const char16_t* name : kPlacementColumns)
        if (llStrCmpInsensitiveW(column, name)) return 1;
    return 0;
}

// The first of the columns that holds a non-empty cell in the row.
const char16_t* FirstCell(const GeneratorData& data, int row, int a, int b = -1)
{
    // Column a is asked first, and b only when a yields no cell: a row with _id "ship" and _symbol
    // "boat" gives "ship".
    const char16_t* cell = data.FilledCell(a, row);
    return cell ? cell : data.FilledCell(b, row);
}

// What one row places.
struct PlacedRow {
    char16_t id[kGeneratorNameChars];
    char16_t image[kGeneratorSourceChars];
    char16_t movie[kGeneratorSourceChars];
    // This flag goes to MarkupWriter::Data with the text. It stays 0 when the text comes from a
    // default attribute.
    int imageOutside = 0;  // image, movie: a cell from outside
    int movieOutside = 0;
    char16_t angle[kGeneratorShortChars];
    char16_t alpha[kGeneratorShortChars];
    char16_t scalex[kGeneratorShortChars];
    char16_t scaley[kGeneratorShortChars];
    char16_t instance[kGeneratorNameChars];
    char16_t point[kGeneratorNameChars];
    // The declaration leaves width and height unset. They are filled from the row before WriteRow
    // reads them, and a size is written only when both are above 0.
    double width;
    double height;
};

// ' size="w,h"' (the height with six decimals) when both are above 0.
void WriteSize(MarkupWriter& out, const PlacedRow& row)
{
    if (row.width > 0 && row.height > 0)
        out.Raw(u" size=\"").Number(row.width).Char(u',').Number(row.height, 1).Char(u'"');
}

// Writes layout.x and layout.y, which GeneratorLayout::Next sets for the current row. There is no
// leading space, so each caller ends the attribute before it with a quote and a space.
void WritePosition(MarkupWriter& out, const GeneratorLayout& layout)
{
    out.Raw(u"pos=\"").Number(layout.x).Char(u',').Number(layout.y).Char(u'"');
}

// Images pass withScale 0 and get no scale attribute. Angle, alpha, instance and placepoint are
// always written; an empty placepoint is written as placepoint="".
void WriteScaleAngleAlpha(MarkupWriter& out, const PlacedRow& row, int withScale)
{
    if (withScale) out.Raw(u" scale=\"").Escaped(row.scalex).Char(u',').Escaped(row.scaley).Char(u'"');
    out.Raw(u" angle=\"").Escaped(row.angle).Raw(u"\" alpha=\"").Escaped(row.alpha);
    out.Raw(u"\" instance=\"").Escaped(row.instance).Raw(u"\" placepoint=\"").Escaped(row.point).Char(u'"');
}

// '<Place id="..." ' or '<movieclip src="..." ', then the placement with
// scale and size.
void WriteScaledElement(MarkupWriter& out, const char16_t* opening, const char16_t* value, int outside,
                        const PlacedRow& row, const GeneratorLayout& layout)
{
    // The opening text ends inside an open quote, so the value lands inside it and is closed here
    // before the position.
    out.Raw(opening).Data(value, outside).Raw(u"\" ");
    WritePosition(out, layout);
    WriteScaleAngleAlpha(out, row, 1);
    WriteSize(out, row);
    out.Raw(u"/>");
}

void WriteRow(MarkupWriter& out, const PlacedRow& row, const GeneratorLayout& layout)
{
    // One row can give up to three elements, a <Place>, an <Image> and a <movieclip>, all at the
    // same position. The id is never marked as coming from outside.
    if (row.id[0]) WriteScaledElement(out, u"<Place id=\"", row.id, 0, row, layout);
    if (row.image[0]) {
        out.Raw(u"<Image src=\"").Data(row.image, row.imageOutside).Raw(u"\" ");
        // Images write their size before the position and end it with a space, whereas WriteSize
        // puts its space first.
        if (row.width > 0 && row.height > 0)
            out.Raw(u"size=\"").Number(row.width).Char(u',').Number(row.height, 1).Raw(u"\" ");
        WritePosition(out, layout);
        WriteScaleAngleAlpha(out, row, 0);
        out.Raw(u"/>");
    }
    if (row.movie[0]) WriteScaledElement(out, u"<movieclip src=\"", row.movie, row.movieOutside, row, layout);
}

}  // namespace

// Returns 0 when the data set cannot be read or writing fails. Otherwise it ends the text with a 0
// character and returns the writer's state; an empty data set (read 0) yields only that
// terminator.
int AutoMediaInputClass::BuildAutoImage(MFileClass* text, int kind)
{
    MarkupWriter out(text);
    const MMLTableAttributes attributes(reader, MMLAutoImageAttributes());
    using Key = MMLAutoImageKey;
    auto name = [&](Key key) { return attributes.Name(key); };
    GeneratorData data;
    const int read = ReadGeneratorData(*this, name(Key::dataset), &data);
    if (read < 0) return 0;
    if (read == 0) return out.Char(0).ok();

    char16_t defaultId[kGeneratorNameChars], defaultPoint[kGeneratorNameChars];
    char16_t defaultImage[kGeneratorSourceChars], defaultMovie[kGeneratorSourceChars];
    // defaultid wins; defaultsymbol is read only when defaultid is absent.
    if (!GeneratorAttribute(reader, name(Key::defaultid), defaultId, kGeneratorNameChars))
        GeneratorAttribute(reader, name(Key::defaultsymbol), defaultId, kGeneratorNameChars);
    // For AUTO_IMAGE, defaultsrc is tried first and defaultimagesrc is the fallback. For other
    // kinds, only defaultimagesrc feeds the image default.
    if (kind != AUTO_IMAGE || !GeneratorAttribute(reader, name(Key::defaultsrc), defaultImage, kGeneratorSourceChars))
        GeneratorAttribute(reader, name(Key::defaultimagesrc), defaultImage, kGeneratorSourceChars);
    GeneratorAttribute(reader, name(Key::defaultmoviesrc), defaultMovie, kGeneratorSourceChars);
    GeneratorAttribute(reader, name(Key::defaultplacepoint), defaultPoint, kGeneratorNameChars);
    GeneratorLayout layout;
    // The inner read of dx is the fallback value, so the result is defaultdx, else dx, else 0.
    layout.defaultdx =
        GeneratorAttributeNumber(reader, name(Key::defaultdx), GeneratorAttributeNumber(reader, name(Key::dx), 0));
    layout.defaultdy =
        GeneratorAttributeNumber(reader, name(Key::defaultdy), GeneratorAttributeNumber(reader, name(Key::dy), 0));
    attributes.Integer(Key::cols, &layout.cols, MML_BAD_AS_READ);
    attributes.Integer(Key::newline, &layout.newline, MML_BAD_AS_READ);

    // Each column index is looked up once here. A negative index means the data set has no such
    // column.
    const int idColumn = data.Find(u"_id"), symbolColumn = data.Find(u"_symbol");
    const int imageColumn = data.Find(u"_imagesrc"), movieColumn = data.Find(u"_moviesrc");
    const int srcColumn = data.Find(u"_src");
    const int widthColumn = data.Find(u"_width"), srcWidthColumn = data.Find(u"_srcwidth");
    const int heightColumn = data.Find(u"_height"), srcHeightColumn = data.Find(u"_srcheight");
    const int dxColumn = data.Find(u"_dx"), srcDxColumn = data.Find(u"_srcdx");
    const int dyColumn = data.Find(u"_dy"), srcDyColumn = data.Find(u"_srcdy");
    const int xColumn = data.Find(u"_x"), yColumn = data.Find(u"_y");
    const int angleColumn = data.Find(u"_angle"), alphaColumn = data.Find(u"_alpha");
    const int scaleXColumn = data.Find(u"_scalex"), scaleYColumn = data.Find(u"_scaley");
    const int instanceColumn = data.Find(u"_instance"), pointColumn = data.Find(u"_placepoint");

    // Every column that does not steer the placement is a script member
    // (when its name is a plain name).
    MFileClass roles;
    // The buffer holds one byte per column, plus one. It lives until WriteMemberScript reads it
    // after the row loop, and a 0 byte leaves its column out of the script.
    if (!roles.mgrow(uint32_t(data.ColumnCount()) + 1)) return 0;
    int8_t* members = reinterpret_cast<int8_t*>(roles.mgetstartpointer());
    for (int k = 0; k < data.ColumnCount(); k++) {
        const char16_t* column = data.Column(k);
        if (IsPlacementColumn(column)) {
            members[k] = 0;
            continue;
        }
        // A column that neither steers the placement nor is a plain name is reported once here and
        // left out of the script, but its rows are still placed.
        members[k] = int8_t(IsGeneratedScriptName(column));
        if (!members[k])
            ReportError(MML_ERROR, kAutoMediaSkippedCode,
                        u"Column '%ls' is not a plain name on <AutoMedia...> tag. Skipping...", column);
    }

    // Rows run from data.first through data.last inclusive, and the loop stops as soon as the
    // writer fails.
    for (int r = data.first; r <= data.last && out.ok(); r++) {
        int breaks = 0;
        // Any cell reading "_newline", ignoring case, makes the whole row a break. It sets
        // newlineflag for the next placed row and places nothing itself.
        for (int k = 0; k < data.ColumnCount() && !breaks; k++) {
            const char16_t* cell = data.Cell(k, r);
            breaks = cell && llStrCmpInsensitiveW(cell, u"_newline");
        }
        if (breaks) {
            layout.newlineflag = 1;
            continue;
        }

        PlacedRow row;
        // GeneratorCopy takes the cell when there is one, else the default. So the id comes from
        // _id, then _symbol, then defaultid.
        GeneratorCopy(row.id, kGeneratorNameChars, FirstCell(data, r, idColumn, symbolColumn), defaultId);
        GeneratorCopy(row.image, kGeneratorSourceChars, data.FilledCell(imageColumn, r), defaultImage);
        // The outside flag comes only from a cell, so a default source is never marked as coming
        // from outside.
        row.imageOutside = data.FilledCell(imageColumn, r) && data.CellIsOutside(imageColumn, r);
        GeneratorCopy(row.movie, kGeneratorSourceChars, data.FilledCell(movieColumn, r), defaultMovie);
        row.movieOutside = data.FilledCell(movieColumn, r) && data.CellIsOutside(movieColumn, r);
        // A _src cell overrides the image for AUTO_IMAGE and the movie otherwise. It brings its
        // own outside flag and takes no default.
        if (const char16_t* src = data.FilledCell(srcColumn, r)) {
            GeneratorCopy(kind == AUTO_IMAGE ? row.image : row.movie, kGeneratorSourceChars, src, nullptr);
            (kind == AUTO_IMAGE ? row.imageOutside : row.movieOutside) = data.CellIsOutside(srcColumn, r);
        }
        // The row is skipped before layout.Next runs, so a row with nothing to place takes no grid
        // slot.
        if (!row.id[0] && !row.image[0] && !row.movie[0]) {
            ReportError(MML_ERROR, kAutoImageNoSourceCode,
                        u"One of the atributes (id, Src, imageSrc or movieSrc), or its defaults, must be defined "
                        u"on <AutoMedia...> tag. Skipping...");
            continue;
        }
        // Each size and step prefers the plain column and falls back to its _src one, e.g.
        // _srcwidth when _width is empty.
        row.width = GeneratorNumber(FirstCell(data, r, widthColumn, srcWidthColumn));
        row.height = GeneratorNumber(FirstCell(data, r, heightColumn, srcHeightColumn));
        const double dx = GeneratorNumber(FirstCell(data, r, dxColumn, srcDxColumn));
        const double dy = GeneratorNumber(FirstCell(data, r, dyColumn, srcDyColumn));
        // Empty cells take angle 0, alpha 100 and scale 1 on both axes.
        GeneratorCopy(row.angle, kGeneratorShortChars, data.FilledCell(angleColumn, r), u"0");
        GeneratorCopy(row.alpha, kGeneratorShortChars, data.FilledCell(alphaColumn, r), u"100");
        GeneratorCopy(row.scalex, kGeneratorShortChars, data.FilledCell(scaleXColumn, r), u"1");
        GeneratorCopy(row.scaley, kGeneratorShortChars, data.FilledCell(scaleYColumn, r), u"1");
        MakeInstanceName(data, data.Cell(instanceColumn, r), r, row.instance);
        GeneratorCopy(row.point, kGeneratorNameChars, data.FilledCell(pointColumn, r), defaultPoint);
        // The grid advances before the row is written, so WriteRow reads this row's position from
        // layout.
        layout.Next(data.FilledCell(xColumn, r), data.FilledCell(yColumn, r), dx, dy);
        WriteRow(out, row, layout);
    }
    // The script follows every placement. members decides which columns it sets, and
    // instanceColumn is handed on with the data.
    if (!out.ok() || !WriteMemberScript(*this, data, members, instanceColumn, out)) return 0;
    return out.Char(0).ok();
}
