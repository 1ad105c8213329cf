// Character base classes: every character of a movie derives from
// MovieObjectClass; characters with an area on the stage derive from
// BoundedObjectClass. The dictionary owns every character.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/geometry.h"

class MFileClass;

// Kind of a character (the value stored in MovieObjectClass::kind).
enum ObjectKind : int32_t {
    OBJECT_NONE = 0,
    OBJECT_BITMAP = 1,
    OBJECT_SHAPE = 2,
    OBJECT_MORPH_SHAPE = 3,
    OBJECT_FONT = 4,
    OBJECT_TEXT = 5,
    OBJECT_TEXTFIELD = 6,
    OBJECT_MOVIECLIP = 7,
    OBJECT_SCRIPT = 8,
    OBJECT_BUTTON = 9,
    OBJECT_AUDIO = 16,
    OBJECT_NATIVE = 64,
};

// Name of a kind for dumps ("shape", "movieclip", ...; "unknown type" for
// any value not in the table).
const char* ObjectKindName(int32_t kind);

// Whether the writer exports a character's export name with its definition.
// Bitmaps, shapes, morph shapes and static texts hold names the markup finds
// them by (image and place ids), which the movie does not export; a name of
// theirs that it exports goes through an EXPORT record of the root clip.
bool ExportsWithDefinition(int32_t kind);

// Content key: {kind, CRC-32 chain over the written content, kind-specific
// count}. Equal keys mean equal output; a zero key means "no key".
struct ObjectKey {
    uint32_t tag;
    uint32_t checksum;
    uint32_t count;
};
static_assert(sizeof(ObjectKey) == 12, "ObjectKey is hashed as 12 bytes");

inline bool ObjectKeyIsZero(const ObjectKey& key) { return key.tag == 0 && key.checksum == 0 && key.count == 0; }
inline void ObjectKeyZero(ObjectKey* key)
{
    key->tag = 0;
    key->checksum = 0;
    key->count = 0;
}

// Empty-bounds sentinels: a minimum above the maximum, so that the first
// point added sets all four values.
constexpr int32_t kBoundsEmptyMin = 0x1fffffff;
constexpr int32_t kBoundsEmptyMax = static_cast<int32_t>(0xe0000000u);

// Default canvas limits of bounded characters (twips).
constexpr int32_t kCanvasMin = -65535;
constexpr int32_t kCanvasMax = 65535;

class MovieObjectClass {
public:
    MovieObjectClass();
    // The destructor of every class releases its own content; this one
    // frees the export name.
    virtual ~MovieObjectClass();

    MovieObjectClass(const MovieObjectClass&) = delete;
    MovieObjectClass& operator=(const MovieObjectClass&) = delete;

    // Slot 0: destroys the object (through the virtual destructor); bit 0
    // of the flags also frees its memory (objects made with new).
    void Delete(int flags);

    // Slot 1: back to the just-constructed content (kind and id stay).
    // Base: frees the export name.
    virtual void Clear();
    // Slot 2: fills the key and returns 1 when the kind can be shared;
    // base: zero key, returns 0.
    virtual int ComputeKey();
    // Slot 3: pending work before the definition is written; 0 or 1 on
    // success, negative on failure. Base: 0.
    virtual int Prepare();
    // Slot 4: appends the ids this character references (32-bit values at
    // the list's position) and returns how many. Base: 0.
    virtual int CollectIds(MFileClass* idList);
    // Slot 5: human-readable description; two blanks of indentation per
    // level. Base: "type=%s alias=%s\n".
    virtual void Dump(FILE* stream, int level);

    // Replaces the export name by a copy (null clears it). Returns 1, or 0
    // when the copy cannot be made (the name is then null). Only the
    // dictionary calls it, so that the name is also registered there.
    int SetAlias(const char* name);

    int32_t kind;
    int32_t id;
    ObjectKey key;
    int32_t bounded;
    char* exportName;  // owned 8-bit text or null ("alias" in dumps)
};

class BoundedObjectClass : public MovieObjectClass {
public:
    BoundedObjectClass();
    ~BoundedObjectClass() override;

    // Base Clear, then empty bounds.
    void Clear() override;

    // Slot 6 / slot 7. Callers always read bounds through GetBounds, since
    // a class may compute them there.
    virtual void SetBounds(const Rect& rect);
    virtual Rect* GetBounds();

    void Reset();        // empty bounds
    void EmptyBounds();  // bounds = the empty sentinels
    void ZeroBounds();   // bounds = {0, 0, 0, 0}
    void AddPoint(int32_t x, int32_t y);
    void AddRect(const Rect& rect);  // corners (xmin, ymin), (xmax, ymax)
    int IsEmpty();                   // 1 when all four values are the sentinels
    int IsDegenerate();              // 1 when xmin == xmax or ymin == ymax
    // Below the lower limit -> the limit; at or above the upper limit ->
    // the upper limit minus 1.
    void ClampPoint(int32_t* x, int32_t* y) const;

    int32_t canvasXMin;
    int32_t canvasXMax;
    int32_t canvasYMin;
    int32_t canvasYMax;
    Rect bounds;
};

// Writes two blanks per level (the indentation of every dump line).
void DumpIndent(FILE* stream, int level);
