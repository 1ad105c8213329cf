// The screen of a tag against an element's attribute table: the reader's
// index of the tag (XMLTagAttributes) tells which entries the tag writes, so
// that a handler reading twenty optional attributes looks up only those.
#include <cstdint>

#include "foundation/xml_reader.h"
#include "markup/element_attributes.h"
#include "markup/table_attributes.h"

namespace {

constexpr uint64_t kEveryEntry = ~uint64_t(0);

}  // namespace

uint64_t MMLScreenAttributes(XMLReaderClass* reader, const MMLElementAttributes& table, MMLScreenedValues* values)
{
    if (values) values->located = false;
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
        // No entry of the table has the name's first letter (the index holds
        // it lowered): none has the name.
        if (!span.found || !table.letters[span.first % kMMLLetters]) continue;
        const uint64_t named = MMLEntriesNamed(table, document + span.name, span.nameLength);
        // A lookup finds the first attribute of a name.
        for (uint64_t first = values ? named & ~maybe : 0; first; first &= first - 1) {
            const size_t entry = MMLLowestEntry(first);
            values->start[entry] = span.valueStart;
            values->end[entry] = span.valueEnd;
        }
        maybe |= named;
    }
    if (values) {
        values->located = true;
        values->document = reader->DocumentNumber();
        values->tagStart = top->tagStart;
        values->tagLength = top->tagLength;
        values->nameEnd = top->nameEnd;
    }
    return maybe;
}
