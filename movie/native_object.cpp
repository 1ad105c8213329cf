/*
 * Holds a raw-tag character: an owned byte payload, the ids it refers to, and the family and tag
 * code that say which output writes it. The payload setters replace the block, and AddIdReference
 * and EnsureIdReference keep the id list free of duplicates. CollectIds hands that list to the
 * dependency code as 32-bit values. Dump prints the header fields, the bounds, the ids, and a hex
 * and character view of the payload.
 */
#include "movie/native_object.h"

#include "foundation/file_stream.h"
#include "foundation/memory.h"

namespace {

// Dump shows at most this many payload bytes.
constexpr uint32_t kDumpBytes = 512;

}  // namespace

NativeObjectClass::NativeObjectClass()
    : data(nullptr), dataSize(0), references(32, 64, 1.5f), family(kNativeFamilyNone), tagCode(0)
{
    // Set after the base constructors, which leave kind at none.
    kind = OBJECT_NATIVE;
    // Starts with an empty payload and id list; the family stays kNativeFamilyNone until an output
    // claims it.
    Clear();
}

NativeObjectClass::~NativeObjectClass()
{
    llMemFree(data);
    data = nullptr;
}

void NativeObjectClass::Clear()
{
    BoundedObjectClass::Clear();
    llMemFree(data);
    data = nullptr;
    dataSize = 0;
    if (references.store) references.store->mclear();
    references.count = 0;
}

int NativeObjectClass::SetData(const void* bytes, uint32_t size)
{
    // The old payload is freed before the copy is made, so after a failure no payload is left.
    llMemFree(data);
    data = nullptr;
    dataSize = 0;
    if (!bytes || size == 0) return 1;
    data = static_cast<uint8_t*>(llMemAlloc(size));
    if (!data) return 0;
    llMemCopy(data, bytes, size);
    dataSize = size;
    return 1;
}

uint8_t* NativeObjectClass::AllocData(uint32_t size)
{
    // A zero size still allocates one byte, so success gives a non-null block while dataSize stays
    // 0. The new block is obtained before the old one is freed, so a failure keeps the old
    // payload.
    uint8_t* block = static_cast<uint8_t*>(llMemAlloc(size ? size : 1));
    if (!block) return nullptr;
    llMemFree(data);
    data = block;
    dataSize = size;
    return block;
}

int NativeObjectClass::AddIdReference(uint32_t referencedId)
{
    // A linear search, which keeps the list free of duplicates.
    for (uint32_t i = 0; i < references.count; ++i)
        if (references[i] == referencedId) return 0;
    // madd returns the new index, or a negative value when the list cannot grow.
    return references.madd(referencedId) >= 0 ? 1 : 0;
}

int NativeObjectClass::EnsureIdReference(uint32_t referencedId)
{
    for (uint32_t i = 0; i < references.count; ++i)
        if (references[i] == referencedId) return 1;
    return references.madd(referencedId) >= 0 ? 1 : 0;
}

int NativeObjectClass::CollectIds(MFileClass* idList)
{
    if (!idList) return 0;
    int n = 0;
    for (uint32_t i = 0; i < references.count; ++i) {
        const uint32_t value = references[i];
        // Each id goes out as 4 raw bytes. A short write is not counted, and the loop still goes
        // on with the next id.
        if (idList->mwrite(&value, 4) == 4) ++n;
    }
    return n;
}

void NativeObjectClass::Dump(FILE* stream, int level)
{
    DumpIndent(stream, level);
    // A payload made by AllocData(0) also prints as Empty.
    if (!data || dataSize == 0) {
        llFilePrintfA(stream, "Empty\n");
        return;
    }
    llFilePrintfA(stream, "Family=%u BinSize=%u BinType=%u (0x%.02x)\n", unsigned(family), unsigned(dataSize),
                  unsigned(tagCode), unsigned(tagCode));
    DumpIndent(stream, level);
    llFilePrintfA(stream, "(%i,%i - %i,%i)\n", bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
    DumpIndent(stream, level);
    if (references.count == 0) {
        llFilePrintfA(stream, "No IdReference.");
    } else {
        llFilePrintfA(stream, "IdReference:");
        for (uint32_t i = 0; i < references.count; ++i) llFilePrintfA(stream, " id=%u", unsigned(references[i]));
    }
    llFilePrintfA(stream, "\n");
    DumpIndent(stream, level);
    llFilePrintfA(stream, "= Bin ===========================\n");
    const uint32_t shown = dataSize < kDumpBytes ? dataSize : kDumpBytes;
    DumpIndent(stream, level);
    llFilePrintfA(stream, "x:");
    for (uint32_t i = 0; i < shown; ++i) llFilePrintfA(stream, " %.02x", unsigned(data[i]));
    llFilePrintfA(stream, "\n");
    DumpIndent(stream, level);
    llFilePrintfA(stream, "c:");
    // Bytes below 32 print as a blank. Each cell is three columns wide, like the hex cells, so the
    // two lines align.
    for (uint32_t i = 0; i < shown; ++i) llFilePrintfA(stream, " %c ", data[i] < 32 ? ' ' : char(data[i]));
    llFilePrintfA(stream, "\n\n");
}
