// Binary search and ordered insertion in glyph and kerning lists.
#include "movie/font/glyph_list.h"

#include <algorithm>

namespace {

// The shared binary search: key(i) gives the sort key of element i.
template <class Key>
int32_t SortedFind(uint32_t count, uint32_t wanted, Key key)
{
    // Negative results: -1 empty, -2 past the last key, -(p + 3) otherwise, so an insertion point
    // p of 0 or more never collides with -1 or -2.
    if (count == 0) return -1;
    // Keys above the last one are answered without searching.
    if (wanted > key(count - 1)) return -2;
    uint32_t low = 0;
    uint32_t high = count;  // the answer lies in [low, high)
    while (low < high) {
        // Written this way so low + high cannot overflow.
        uint32_t middle = low + (high - low) / 2;
        // This is a lower bound: low ends at the first element whose key is not less than wanted,
        // so with duplicate keys the first of them is found.
        if (key(middle) < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < count && key(low) == wanted) return int32_t(low);
    // Keys 3, 5, 9: wanted 5 gives 1, wanted 4 gives -(1 + 3) = -4, wanted 1 gives -3 and wanted
    // 10 gives -2.
    return -(int32_t(low) + 3);
}

}  // namespace

uint32_t GlyphInsertPosition(int32_t found, uint32_t count)
{
    // Reverses SortedFind's encoding: -4 gives position 1, -2 gives the end and -1 gives 0.
    if (found >= 0) return uint32_t(found);
    if (found == -1) return 0;
    if (found == -2) return count;
    return uint32_t(-found - 3);
}

int32_t GlyphFind(const MVector<GlyphRecord>* list, uint32_t code)
{
    // Only the low 16 bits of the code are searched, so 0x1F600 is looked up as 0xF600.
    return SortedFind(list->count, code & 0xffffu, [list](uint32_t i) { return uint32_t((*list)[i].code); });
}

int32_t GlyphInsert(MVector<GlyphRecord>* list, const GlyphRecord& record)
{
    int32_t found = GlyphFind(list, record.code);
    // An existing record of that code is left untouched; the new one is dropped.
    if (found >= 0) return found;
    uint32_t at = GlyphInsertPosition(found, list->count);
    // The inserted slot is zeroed first and then overwritten by the record.
    if (!MVectorInsertAt(list, at)) return -1;
    (*list)[at] = record;
    return int32_t(at);
}

int32_t KerningFindFirst(const MVector<KerningPair>* list, uint32_t first)
{
    return SortedFind(list->count, first & 0xffffu, [list](uint32_t i) { return uint32_t((*list)[i].first); });
}

int32_t KerningFind(const MVector<KerningPair>* list, uint32_t first, uint32_t second)
{
    // Lower bound on the first code, so found is the first pair of that first code, and the scan
    // below walks its second codes in order.
    int32_t found = KerningFindFirst(list, first);
    // No pair has this first code; its position passes through unchanged.
    if (found < 0) return found;
    second &= 0xffffu;
    uint32_t i = uint32_t(found);
    while (i < list->count && (*list)[i].first == first && (*list)[i].second < second) i++;
    if (i < list->count && (*list)[i].first == first && (*list)[i].second == second) return int32_t(i);
    // The scan ran off the end, so the pair belongs after the last one.
    if (i >= list->count) return -2;
    return -(int32_t(i) + 3);
}

int32_t KerningInsert(MVector<KerningPair>* list, const KerningPair& pair)
{
    int32_t found = KerningFind(list, pair.first, pair.second);
    if (found >= 0) return found;
    uint32_t at = GlyphInsertPosition(found, list->count);
    // KerningFind returns -2 both when the first code lies beyond every pair and when the scan of
    // an existing first code reaches the end. In either case the pair goes after all pairs whose
    // first code is not larger; for firsts 1, 1, 2 and a new pair of first 2 that is position 3.
    if (found == -1 || found == -2) {
        // Before the first pair with a larger first code, or at the end.
        at = 0;
        while (at < list->count && (*list)[at].first <= pair.first) at++;
    }
    if (!MVectorInsertAt(list, at)) return -1;
    (*list)[at] = pair;
    return int32_t(at);
}

void KerningSortUnique(MVector<KerningPair>* list)
{
    if (list->count < 2) return;
    KerningPair* begin = list->data;
    KerningPair* end = begin + list->count;
    // Stable, so among equal (first, second) pairs the one listed first stays first.
    std::stable_sort(begin, end, [](const KerningPair& a, const KerningPair& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second < b.second;
    });
    // std::unique keeps the first of each run, so the earliest-listed amount of a duplicated pair
    // survives.
    KerningPair* last = std::unique(begin, end, [](const KerningPair& a, const KerningPair& b) {
        return a.first == b.first && a.second == b.second;
    });
    uint32_t kept = uint32_t(last - begin);
    // The store is cut back to the kept pairs' bytes so it and count agree.
    list->store->mtruncate(kept * uint32_t(sizeof(KerningPair)));
    list->count = kept;
}
