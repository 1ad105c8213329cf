// The screen of a tag against an element's attribute table: the reader's
// index of the tag (XMLTagAttributes) tells which entries the tag writes, so
// that a handler reading twenty optional attributes looks up only those.
#include <cstdint>

#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/table_attributes.h"

namespace {

constexpr uint64_t kEveryEntry = ~uint64_t(0);

// The entries named by the text [name, name + length), compared as the
// reader compares names (without regard to case, on both sides: a table may
// write a name as its warnings show it, "startAngle").
uint64_t EntriesNamed(const MMLElementAttributes& table, const char16_t* name, int32_t length, char16_t first)
{
    uint64_t named = 0;
    for (size_t i = 0; i < table.count; i++) {
        const char16_t* entry = table.attributes[i].name;
        if (llCharLowerW(entry[0]) != first) continue;
        int32_t k = 1;
        while (k < length && entry[k] && (entry[k] == name[k] || llCharLowerW(entry[k]) == llCharLowerW(name[k]))) ++k;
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
    const XMLTagAttributes& attributes = reader->AttributesOf(*top);
    // Past what the index holds, the lookups walk on: every entry may be written.
    if (!attributes.Complete()) return kEveryEntry;
    uint64_t maybe = 0;
    for (int32_t i = 0; i < attributes.Count(); ++i) {
        const XMLAttributeSpan& span = attributes[i];
        if (span.found) maybe |= EntriesNamed(table, document + span.name, span.nameLength, span.first);
    }
    return maybe;
}
