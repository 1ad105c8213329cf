// Sorted lists of glyph records and kerning pairs, searched by binary
// search. The store's entries and the font characters keep one of each.
#pragma once

#include <cstdint>

#include "foundation/mvector.h"
#include "movie/font/font_records.h"

// Index of the record with that code; -1 for an empty list, -2 when the
// code lies beyond the last, -(p + 3) when it belongs before position p.
int32_t GlyphFind(const MVector<GlyphRecord>* list, uint32_t code);
// Inserts the record at its place by code; an existing record of that code
// is kept. Its index, or -1 when memory runs out.
int32_t GlyphInsert(MVector<GlyphRecord>* list, const GlyphRecord& record);
// Where GlyphFind's negative result says a code belongs (its insertion
// position), for a list of the given count.
uint32_t GlyphInsertPosition(int32_t found, uint32_t count);

// First pair with that first code (GlyphFind's negative results).
int32_t KerningFindFirst(const MVector<KerningPair>* list, uint32_t first);
// Index of the pair (first, second), or a negative result as above.
int32_t KerningFind(const MVector<KerningPair>* list, uint32_t first, uint32_t second);
// Inserts the pair after the pairs with the same first code and a smaller
// second code; an existing pair is kept (its index is returned). The index,
// or -1 when memory runs out.
int32_t KerningInsert(MVector<KerningPair>* list, const KerningPair& pair);
// Sorts the pairs by (first, second) and drops later duplicates of a pair.
void KerningSortUnique(MVector<KerningPair>* list);

// Inserts one zeroed element at index (0..count) of a vector; 1, or 0 when
// memory runs out.
template <class T>
int MVectorInsertAt(MVector<T>* list, uint32_t index)
{
    if (!list->store || index > list->count) return 0;
    uint32_t from = index * uint32_t(sizeof(T));
    if (list->count == 0 && !list->store->buffer) {
        if (!list->store->mcreate()) return 0;
    }
    list->store->mtruncate(list->count * uint32_t(sizeof(T)));
    if (list->store->minsert(from, from + uint32_t(sizeof(T))) != sizeof(T)) return 0;
    list->count = list->store->size / uint32_t(sizeof(T));
    list->store->mseek(list->count * uint32_t(sizeof(T)));
    return 1;
}

// Empties a vector (its block is kept).
template <class T>
void MVectorClear(MVector<T>* list)
{
    if (list->store) list->store->mclear();
    list->count = 0;
}
