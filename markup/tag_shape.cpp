// <Shape src ...>: a vector shape drawn by the sub-tags inside the element
// (or inside the <shape> element of a separate file), shared with an
// identical existing shape, and placed like <Place>.
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/element_attributes.h"
#include "markup/file_elements.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/dictionary.h"
#include "movie/shape.h"

namespace {

// ParseShapeElements' answer when the element is not in the document.
constexpr int kShapeElementMissing = -1;

// Kinds of drawing sub-tag. DispatchSubTag switches on them to pick the parser, and a row's
// argument picks the variant within a kind: for ARC, 0 is <ArcTo>, 1 is <Arc> and 2 is <Slice>.
enum SubTagKind {
    ARC,
    CURVE,
    ELLIPSE,
    FILLCOLOR,
    FILLBITMAP,
    FILLGRADIENT,
    LINE,
    LINESTYLE,
    MOVETO,
    PALETTE,
    RECT,
    RECTEX
};

// One row of the sub-tag table. It holds the lower-case name, which is compared without regard to
// case, the kind, and the argument passed to parsers that take one: moveFirst for lines and
// curves, circle for ellipses, mode for arcs.
struct SubTag {
    const char16_t* name;
    int kind;
    int argument;
    // The attribute table of the element (element_attributes.h); null for a
    // name that only starts with a sub-tag's ("<LineStyleX>").
    const MMLElementAttributes& (*table)();
};

// The drawing sub-tag of the name, null for any other name.
const SubTag* FindSubTag(const char16_t* tag)
{
    // <FillClear> is parsed as <FillColor> and <LineClear> as <LineStyle>. Without a colour (and,
    // for the line, without a width), those parsers clear the fills or the line style.
    static const SubTag kSubTags[] = {
        {u"arcto", ARC, 0, MMLArcAttributes},
        {u"arc", ARC, 1, MMLArcAttributes},
        {u"slice", ARC, 2, MMLArcAttributes},
        {u"curveto", CURVE, 0, MMLCurveAttributes},
        {u"curve", CURVE, 1, MMLCurveAttributes},
        {u"circle", ELLIPSE, 1, MMLCircleAttributes},
        {u"ellipse", ELLIPSE, 0, MMLEllipseAttributes},
        {u"fillcolor", FILLCOLOR, 0, MMLFillColorAttributes},
        {u"fillclear", FILLCOLOR, 0, MMLFillColorAttributes},
        {u"fillbitmap", FILLBITMAP, 0, MMLFillBitmapAttributes},
        {u"fillgradient", FILLGRADIENT, 0, MMLFillGradientAttributes},
        {u"lineto", LINE, 0, MMLLineToAttributes},
        {u"line", LINE, 1, MMLLineAttributes},
        {u"lineclear", LINESTYLE, 0, MMLLineStyleAttributes},
        {u"moveto", MOVETO, 0, MMLMoveToAttributes},
        {u"palette", PALETTE, 0, MMLPaletteAttributes},
        {u"rect", RECT, 0, MMLRectAttributes},
        {u"rectex", RECTEX, 0, MMLRectExAttributes},
        {u"linestyle", LINESTYLE, 0, MMLLineStyleAttributes},
    };
    // Answer for names that only begin with "linestyle". Its null table means DispatchSubTag skips
    // the attribute check, but the tag is still parsed as a line style.
    static const SubTag kLineStylePrefix = {u"linestyle", LINESTYLE, 0, nullptr};
    // The names are lower case: the first letter settles most of them.
    const char16_t first = llCharLowerW(tag[0]);
    // Exact names are tried before the prefix, so "LineStyle" itself gets its attribute table.
    // Comparing the first letter skips the full comparison for most rows.
    for (const SubTag& entry : kSubTags)
        if (entry.name[0] == first && llStrCmpInsensitiveW(tag, entry.name)) return &entry;
    if (llStrCmpPrefixInsensitiveW(tag, u"linestyle")) return &kLineStylePrefix;
    return nullptr;
}

// Answers -1 (kShapeElementMissing) when the element is not found, 0 when a sub-tag parser fails,
// 1 when the element's closing tag was read, and 2 when the reader ran out first. A nonzero quiet
// suppresses the reports about tags that are not drawing tags.
int DrawElements(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, const char16_t* name,
                 double scale, int quiet);

}  // namespace

// Nonzero for every name FindSubTag accepts, including any name that merely starts with
// "linestyle".
int IsDrawingTag(const char16_t* name) { return FindSubTag(name) != nullptr; }

int ParseShapeElements(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, const char16_t* name,
                       double scale)
{
    // Tags that are not drawing tags are reported here, because quiet is 0.
    const int result = DrawElements(input, reader, shape, name, scale, 0);
    // For these callers a missing element reads as 0, the same answer as a failed sub-tag.
    return result == kShapeElementMissing ? 0 : result;
}

namespace {

int DispatchSubTag(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, const char16_t* tag,
                   double scale, const char16_t* drawing, int quiet)
{
    const SubTag* entry = FindSubTag(tag);
    // The table's attribute check runs before the parser reads the attributes.
    if (entry && entry->table) MMLCheckElementAttributes(reader, entry->table());
    switch (entry ? entry->kind : -1) {
    case ARC: return ParseArc(input, reader, shape, scale, entry->argument);
    case CURVE: return ParseCurveTo(input, reader, shape, scale, entry->argument);
    case ELLIPSE: return ParseEllipse(input, reader, shape, scale, entry->argument);
    case FILLCOLOR: return ParseFillColor(input, reader, shape, scale);
    case FILLBITMAP: return ParseFillBitmap(input, reader, shape, scale);
    case FILLGRADIENT: return ParseFillGradient(input, reader, shape, scale);
    case LINE: return ParseLineTo(input, reader, shape, scale, entry->argument);
    case LINESTYLE: return ParseLineStyle(input, reader, shape, scale);
    case MOVETO: return ParseMoveTo(input, reader, shape, scale);
    case PALETTE: return ParsePalette(input, reader, shape, scale);
    case RECT: return ParseRect(input, reader, shape, scale);
    case RECTEX: return ParseRectEx(input, reader, shape, scale);
    // Any other tag, including ordinary markup found inside the shape, is skipped. It answers 1,
    // so drawing goes on.
    default:
        if (!quiet) input.ReportNotDrawing(tag, drawing);
        return 1;
    }
}

int DrawElements(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, const char16_t* name,
                 double scale, int quiet)
{
    const char16_t* current = reader->GetName();
    // If the reader already sits on the element, drawing starts there; otherwise the reader
    // searches forward for it, and the name is compared without regard to case.
    if (!current || !llStrCmpInsensitiveW(current, name)) {
        if (!reader->FindNext(nullptr, name)) return kShapeElementMissing;
    }
    // The element as written, for the messages about what it holds.
    char16_t drawing[kXMLNameSize];
    llStrCopyNW(drawing, reader->GetName(), int(sizeof(drawing)));
    // One extra character for the leading '/': the closing name is "/" followed by the element's
    // name, so it can be compared directly with closing tags as the reader reports them.
    char16_t closing[kXMLNameSize + 1];
    closing[0] = u'/';
    llStrCopyNW(closing + 1, name, int(sizeof(closing) - sizeof(char16_t)));

    char16_t tag[kXMLNameSize];
    // Stays 2 when FindNext runs out before the element's own closing tag, that is for an unclosed
    // element or a file that ends early.
    int result = 2;
    while (reader->FindNext(tag, nullptr)) {
        // Conditional tags are handled by the input and are never passed on as sub-tags.
        if (input.HandleConditional(tag)) continue;
        // Closing tags of other elements, such as a sub-tag written with content, are passed over;
        // only the element's own closing tag ends the loop.
        if (tag[0] == u'/') {
            if (llStrCmpInsensitiveW(tag, closing)) {
                result = 1;
                break;
            }
            continue;
        }
        // A failing parser stops drawing at once with 0. The shape keeps what was drawn so far,
        // and the caller deletes it.
        if (!DispatchSubTag(input, reader, shape, tag, scale, drawing, quiet)) return 0;
    }
    // Even a shape with nothing drawn still answers 1 or 2; ParseShape is the one that drops empty
    // shapes.
    if (shape->IsEmpty()) shape->ZeroBounds();
    return result;
}

}  // namespace

// Ownership of the shape always passes here. When the dictionary adds it, the dictionary holds it;
// otherwise it is deleted. DICT_EXISTS, an identical shape already stored, still counts as
// success, with id and entry as Add filled them in. Any other answer is a failure. The caller must
// not touch the shape after this call.
bool MMLAddShape(DictionaryClass* dictionary, ShapeClass* shape, int32_t* id, DictionaryEntry** entry)
{
    const int added = dictionary->Add(shape, 1, id, entry, nullptr, 1, nullptr);
    if (added == DICT_ADDED) return true;
    delete shape;
    return added == DICT_EXISTS;
}

// Answers 1 for a shape drawn and placed and also for one dropped, with or without a message. It
// answers 0 for a failed allocation, a failed sub-tag parser in a source file, or a failed
// dictionary add.
int MMLMediaInputClass::ParseShape()
{
    ShapeClass* shape = new (std::nothrow) ShapeClass();
    if (!shape) return 0;
    // Copied before drawing moves the reader. It is restored before placing, and the scan for the
    // closing tag starts just past it.
    const XMLElementFrame start = *reader->Top();
    const MMLTableAttributes attributes(reader, MMLShapeAttributes());
    const int inlineContent = !attributes.Has(MMLShapeKey::src);
    int unclosed = 0;

    if (!inlineContent) {
        // Duplicated; if the copy fails, the error below quotes an empty name.
        HeldTextW name(llStrDupW(attributes.Path(MMLShapeKey::src)));
        char16_t path[EnvStoreClass::kPathChars];
        // A path that cannot be resolved drops the shape with an error but answers 1, so the
        // document goes on.
        if (!name.get() || !env->ResolvePath(name.get(), path, nullptr)) {
            ReportError(MML_ERROR, kSourceNotAccessibleCode, u"Could not access '%ls'", name.get() ? name.get() : u"");
            delete shape;
            return 1;
        }
        XMLReaderClass file;
        // The generic open error is written only when ReportFileNotRead reports nothing.
        if (!LoadInputDocument(env, path, &file)) {
            if (!ReportFileNotRead(kSourceNotOpenedCode, u"Shape", path))
                ReportError(MML_ERROR, kSourceNotOpenedCode, u"Could not open '%ls'", path);
            delete shape;
            return 1;
        }
        // The sub-tags (and their conditionals and messages) read the file.
        int drawn;
        {
            // The braces end both helpers before the result is checked, so the messages below
            // belong to the document again.
            MMLFileElements reading(*this, &file, name.get());
            XMLValueListening listening(&file, &valuewarnings);
            drawn = DrawElements(*this, &file, shape, u"shape", scale, 0);
        }
        // A file without a <shape> element gives a warning, not an error.
        if (drawn == kShapeElementMissing) {
            ReportError(MML_WARNING, kSourceNotOpenedCode, u"No <shape> element in '%ls'", path);
            delete shape;
            return 1;
        }
        // A sub-tag failure inside the file answers 0. A file that ends before </shape> (2) is
        // accepted.
        if (!drawn) {
            delete shape;
            return 0;
        }
    } else {
        // An empty element draws nothing (the elements after it are not its
        // sub-tags).
        if (!reader->HasContent()) {
            delete shape;
            return 1;
        }
        // A shape that is never closed draws the rest of the document, which
        // is then not read once more as markup (by each shape inside again).
        XMLElementFrame closingTag;
        // Only looks ahead for "/shape" past the start tag; the found frame is not used
        // afterwards. An unclosed shape also passes quiet to DrawElements, so its stray tags are
        // not reported one by one.
        unclosed = !reader->ScanTag(start.tagStart + start.tagLength, u"/shape", &closingTag);
        if (unclosed) ReportUnclosed(u"the rest of the document is its drawing");
        // Inline, a failed sub-tag parser only drops the shape and answers 1, unlike the file
        // branch. An unclosed shape also moves the reader to the end, because the rest was already
        // taken as its drawing.
        if (DrawElements(*this, reader, shape, u"shape", scale, unclosed) <= 0) {
            delete shape;
            if (unclosed) ReaderToEnd();
            return 1;
        }
    }

    // Empty or degenerate shapes are dropped without a message.
    if (shape->IsEmpty() || shape->IsDegenerate()) {
        delete shape;
        if (unclosed) ReaderToEnd();
        return 1;
    }
    // Puts the reader's top frame back on the <Shape> start tag, so the placement that follows
    // sees the element as it was before drawing moved the reader.
    if (inlineContent) *reader->Top() = start;

    int32_t id = -1;
    DictionaryEntry* entry = nullptr;
    // On failure MMLAddShape has already deleted the shape.
    if (!MMLAddShape(dictionary, shape, &id, &entry)) return 0;
    // The id is the new shape's, or the id of the identical shape already stored.
    ParsePlace(*this, PlacePresetId(id));
    // Inline content is then skipped to </shape>. A shape from a file left the document's reader
    // where it was.
    if (unclosed)
        ReaderToEnd();
    else if (inlineContent)
        reader->FindNext(nullptr, u"/shape");
    return 1;
}
