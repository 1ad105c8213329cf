/*
 * Holds a morph character as two ShapeClass members, start and end, and answers each
 * BoundedObjectClass query by combining them. Bounds cover both shapes, emptiness and degeneracy
 * need both, and the key hashes both shapes' keys. Ids and the Dump listing follow the two shapes.
 */
#include "movie/morph_shape.h"

#include "foundation/file_stream.h"
#include "foundation/hashes.h"

MorphShapeClass::MorphShapeClass()
{
    kind = OBJECT_MORPH_SHAPE;
    Reset();
}

MorphShapeClass::~MorphShapeClass() = default;

void MorphShapeClass::Reset()
{
    startShape.Reset();
    endShape.Reset();
}

Rect* MorphShapeClass::GetBounds()
{
    // Example: start (0,0,10,10) and end (5,5,20,30) give (0,0,20,30); the result is kept in the
    // inherited bounds field, so the returned pointer stays valid until the next call.
    bounds = *startShape.GetBounds();
    // An empty end shape would spread the sentinels into the result.
    if (!endShape.IsEmpty()) {
        const Rect* end = endShape.GetBounds();
        llRectAddPoint(&bounds, end->xmin, end->ymin);
        llRectAddPoint(&bounds, end->xmax, end->ymax);
    }
    return &bounds;
}

int MorphShapeClass::IsEmpty() { return startShape.IsEmpty() && endShape.IsEmpty() ? 1 : 0; }

int MorphShapeClass::IsDegenerate() { return startShape.IsDegenerate() && endShape.IsDegenerate() ? 1 : 0; }

int MorphShapeClass::ComputeKey()
{
    // Both shape keys are refreshed first, so the chain below never hashes stale values.
    startShape.ComputeKey();
    endShape.ComputeKey();
    uint32_t crc = 0xFFFFFFFFu;
    crc = llCRC32Value(crc, startShape.key.checksum);
    crc = llCRC32Value(crc, startShape.key.count);
    crc = llCRC32Value(crc, endShape.key.checksum);
    crc = llCRC32Value(crc, endShape.key.count);
    // A second chain over the end shape alone goes into key.count, so two morphs with the same
    // start and end keys get the same key.
    uint32_t endCrc = 0xFFFFFFFFu;
    endCrc = llCRC32Value(endCrc, endShape.key.checksum);
    endCrc = llCRC32Value(endCrc, endShape.key.count);
    key.tag = OBJECT_MORPH_SHAPE;
    key.checksum = crc;
    key.count = endCrc;
    return 1;
}

// The end shape's ids are not listed; only the start shape is asked.
int MorphShapeClass::CollectIds(MFileClass* idList) { return startShape.CollectIds(idList); }

void MorphShapeClass::Dump(FILE* stream, int level)
{
    DumpIndent(stream, level);
    llFilePrintfA(stream, "MorphShape -\n");
    DumpIndent(stream, level);
    llFilePrintfA(stream, "StartShape:\n");
    startShape.Dump(stream, level + 1);
    DumpIndent(stream, level);
    llFilePrintfA(stream, "EndShape:\n");
    endShape.Dump(stream, level + 1);
}
