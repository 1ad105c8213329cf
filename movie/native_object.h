// NativeObjectClass: the raw-tag character (kind 64). It carries bytes of
// Flash tags (as a rule whole tags with their headers) through the movie
// unchanged; the writer copies them into the output where the character is
// defined. The character lists the ids its bytes refer to, so that the
// dependency order defines those characters first. Never shared.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/mvector.h"
#include "movie/movie_object.h"

// The output family of a raw tag that nothing has claimed yet: written by
// no output.
constexpr int32_t kNativeFamilyNone = 6;
// Written by the Flash output.
constexpr int32_t kNativeFamilyFlash = 0;

class NativeObjectClass : public BoundedObjectClass {
public:
    NativeObjectClass();
    ~NativeObjectClass() override;

    // Slot 1: frees the export name and the payload, empties the id list;
    // family and tag code stay.
    void Clear() override;
    // Slot 4: every referenced id, in order; their number.
    int CollectIds(MFileClass* idList) override;
    // Slot 5.
    void Dump(FILE* stream, int level) override;

    // Replaces the payload by a copy. 1, or 0 (no payload left) when the
    // copy cannot be made.
    int SetData(const void* bytes, uint32_t size);
    // A new payload of the size for the caller to fill (the previous one is
    // freed); null when allocation fails (the previous payload then stays).
    uint8_t* AllocData(uint32_t size);
    uint8_t* GetData(uint32_t* size) const
    {
        if (size) *size = dataSize;
        return data;
    }
    // 0 when the id is listed already, else appends it: 1 (0 also when
    // memory runs out).
    int AddIdReference(uint32_t referencedId);
    // The id listed, once: 1 (also when it was listed already), 0 only when
    // memory runs out.
    int EnsureIdReference(uint32_t referencedId);
    uint32_t ReferenceCount() const { return references.count; }
    uint32_t ReferenceAt(uint32_t i) const { return references[i]; }

    // --- fields, in this order -------------------------------------------
    uint8_t* data;  // owned (llMemAlloc), null when empty
    uint32_t dataSize;
    MVector<uint32_t> references;
    int32_t family;    // familytype the payload is written for
    uint32_t tagCode;  // Flash tag code of the payload, for dumps
};
