// The screen of a tag against an element's attribute table: one look at the
// tag tells which entries it cannot hold, so that a handler reading twenty
// optional attributes looks up only those the tag may write.
#include <cstdint>

#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/table_attributes.h"

namespace {

constexpr uint64_t kEveryEntry = ~uint64_t(0);
// Tags longer than this are not screened (their lookups cost what they
// cost without a screen).
constexpr int32_t kScreenedChars = 4096;

// The reader's blanks: a name ends at one, and a blank stands before it.
bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

// Names longer than this are taken as naming any entry.
constexpr int32_t kFoldedChars = 32;

// The entries named by the text [name, name + length), compared as the
// reader compares names (without regard to case, on both sides: a table may
// write a name as its warnings show it, "startAngle").
uint64_t EntriesNamed(const MMLElementAttributes& table, const char16_t* name, int32_t length)
{
    if (length >= kFoldedChars) return kEveryEntry;
    char16_t folded[kFoldedChars];
    for (int32_t k = 0; k < length; k++) folded[k] = llCharLowerW(name[k]);
    folded[length] = 0;
    uint64_t named = 0;
    for (size_t i = 0; i < table.count; i++) {
        const char16_t* entry = table.attributes[i].name;
        if (llCharLowerW(entry[0]) != folded[0]) continue;
        int32_t k = 1;
        while (k < length && entry[k] && llCharLowerW(entry[k]) == folded[k]) ++k;
        if (k == length && !entry[k]) named |= uint64_t(1) << i;
    }
    return named;
}

}  // namespace

uint64_t MMLScreenAttributes(XMLReaderClass* reader, const MMLElementAttributes& table)
{
    if (!reader || reader->LookupListener() || table.count > 64) return kEveryEntry;
    const XMLElementFrame* top = reader->Top();
    const char16_t* document = reader->GetDocument();
    if (!top || !document) return kEveryEntry;
    // The reader's lookups search from the end of the name to before the
    // tag's '>'; every name there stands before a '=' (blanks between).
    const int64_t length = reader->GetLength();
    const int64_t tagEnd = int64_t(top->tagStart) + top->tagLength - 1;
    const int32_t from = int32_t(top->nameEnd < 0 ? 0 : top->nameEnd > length ? length : top->nameEnd);
    const int32_t to = int32_t(tagEnd < from ? from : tagEnd > length ? length : tagEnd);
    if (to - from > kScreenedChars) return kEveryEntry;
    uint64_t maybe = 0;
    for (int32_t i = from; i < to; ++i) {
        if (document[i] != u'=') continue;
        int32_t end = i;
        while (end > from && IsBlank(document[end - 1])) --end;
        int32_t start = end;
        while (start > from && !IsBlank(document[start - 1]) && document[start - 1] != u'=') --start;
        if (start < end) maybe |= EntriesNamed(table, document + start, end - start);
    }
    return maybe;
}
