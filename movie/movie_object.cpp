/*
 * Gives every character its common behaviour: dump names for kinds, the owned export name and the
 * default virtual hooks that derived characters override. BoundedObjectClass adds a bounding
 * rectangle that starts at the empty sentinels and grows point by point through llRectAddPoint. It
 * also keeps canvas limits that drawing code clamps its points to. Readers of the rectangle go
 * through the virtual GetBounds, so IsEmpty and IsDegenerate test whatever a derived class
 * reports.
 */
#include "movie/movie_object.h"

#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

const char* ObjectKindName(int32_t kind)
{
    // Kinds 10 to 15, and any other value outside the enum, fall to the default.
    switch (kind) {
    case OBJECT_NONE: return "none";
    case OBJECT_BITMAP: return "bitmap";
    case OBJECT_SHAPE: return "shape";
    case OBJECT_MORPH_SHAPE: return "morph shape";
    case OBJECT_FONT: return "font";
    case OBJECT_TEXT: return "text";
    case OBJECT_TEXTFIELD: return "textfield";
    case OBJECT_MOVIECLIP: return "movieclip";
    case OBJECT_SCRIPT: return "script";
    case OBJECT_BUTTON: return "button";
    case OBJECT_AUDIO: return "audio";
    case OBJECT_NATIVE: return "native";
    default: return "unknown type";
    }
}

bool ExportsWithDefinition(int32_t kind)
{
    // Only these four kinds give false; every other value, unknown ones included, gives true.
    return kind != OBJECT_BITMAP && kind != OBJECT_SHAPE && kind != OBJECT_MORPH_SHAPE && kind != OBJECT_TEXT;
}

void DumpIndent(FILE* stream, int level)
{
    // A level of zero or below writes nothing.
    for (int i = 0; i < level; ++i) llFilePrintfA(stream, "  ");
}

// --- MovieObjectClass --------------------------------------------------------

MovieObjectClass::MovieObjectClass() : kind(OBJECT_NONE), id(-1), key{0, 0, 0}, bounded(0), exportName(nullptr) {}

MovieObjectClass::~MovieObjectClass()
{
    // Derived destructors have already freed their own content when this runs; this one only frees
    // the name.
    llMemFree(exportName);
    exportName = nullptr;
}

void MovieObjectClass::Delete(int flags)
{
    // With bit 0 set, delete runs the virtual destructor and frees the memory, so the object is
    // gone on return. With the bit clear, only the destructor runs, and the memory stays with
    // whoever placed the object.
    if (flags & 1)
        delete this;
    else
        this->~MovieObjectClass();
}

void MovieObjectClass::Clear()
{
    // Setting null after freeing keeps a second Clear, or the destructor, from freeing the name
    // again.
    llMemFree(exportName);
    exportName = nullptr;
}

int MovieObjectClass::ComputeKey()
{
    // A zero key tells callers that the character is not shared.
    ObjectKeyZero(&key);
    return 0;
}

int MovieObjectClass::Prepare() { return 0; }

int MovieObjectClass::CollectIds(MFileClass*) { return 0; }

void MovieObjectClass::Dump(FILE* stream, int level)
{
    DumpIndent(stream, level);
    llFilePrintfA(stream, "type=%s alias=%s\n", ObjectKindName(kind), exportName ? exportName : "(NULL)");
}

int MovieObjectClass::SetAlias(const char* name)
{
    llMemFree(exportName);
    exportName = nullptr;
    if (!name) return 1;
    // llStrDupA makes the owned copy that Clear and the destructor free.
    exportName = llStrDupA(name);
    return exportName ? 1 : 0;
}

// --- BoundedObjectClass ------------------------------------------------------

BoundedObjectClass::BoundedObjectClass()
    : canvasXMin(kCanvasMin), canvasXMax(kCanvasMax), canvasYMin(kCanvasMin), canvasYMax(kCanvasMax)
{
    // Marks the object as bounded in the base's field, which the base constructor set to 0.
    bounded = 1;
    // Starting from the empty sentinels lets the first AddPoint set all four sides.
    EmptyBounds();
}

BoundedObjectClass::~BoundedObjectClass() = default;

void BoundedObjectClass::Clear()
{
    MovieObjectClass::Clear();
    // Clear leaves the canvas limits as they are.
    EmptyBounds();
}

void BoundedObjectClass::SetBounds(const Rect& rect) { bounds = rect; }

Rect* BoundedObjectClass::GetBounds() { return &bounds; }

void BoundedObjectClass::Reset() { EmptyBounds(); }

void BoundedObjectClass::EmptyBounds()
{
    bounds.xmin = kBoundsEmptyMin;
    bounds.ymin = kBoundsEmptyMin;
    bounds.xmax = kBoundsEmptyMax;
    bounds.ymax = kBoundsEmptyMax;
}

void BoundedObjectClass::ZeroBounds() { llRectZero(&bounds); }

void BoundedObjectClass::AddPoint(int32_t x, int32_t y) { llRectAddPoint(&bounds, x, y); }

void BoundedObjectClass::AddRect(const Rect& rect)
{
    // Adding the two corners widens the bounds to enclose the rect.
    llRectAddPoint(&bounds, rect.xmin, rect.ymin);
    llRectAddPoint(&bounds, rect.xmax, rect.ymax);
}

int BoundedObjectClass::IsEmpty()
{
    const Rect* r = GetBounds();
    // Only the exact four sentinels count as empty; a single added point makes the bounds
    // non-empty.
    return (r->xmin == kBoundsEmptyMin && r->ymin == kBoundsEmptyMin && r->xmax == kBoundsEmptyMax &&
            r->ymax == kBoundsEmptyMax)
               ? 1
               : 0;
}

int BoundedObjectClass::IsDegenerate()
{
    const Rect* r = GetBounds();
    // Empty bounds are not degenerate, since the sentinels differ from each other. After one
    // point, say (5, 7), both pairs match and this gives 1.
    return (r->xmin == r->xmax || r->ymin == r->ymax) ? 1 : 0;
}

void BoundedObjectClass::ClampPoint(int32_t* x, int32_t* y) const
{
    // The lower limit is inclusive and the upper one exclusive: with the default limits, x = 70000
    // becomes 65534 and x = -70000 becomes -65535.
    if (*x < canvasXMin)
        *x = canvasXMin;
    else if (*x >= canvasXMax)
        *x = canvasXMax - 1;
    if (*y < canvasYMin)
        *y = canvasYMin;
    else if (*y >= canvasYMax)
        *y = canvasYMax - 1;
}
