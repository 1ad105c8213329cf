// The watch over the names the element handlers read.
#include "markup/attribute_audit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/element_attributes.h"

namespace {

// Lowercases ASCII characters and turns every other character into '?'. A null pointer gives an
// empty string; for example, u"Width" becomes "width".
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) out += *p < 0x80 ? char(llCharLowerW(*p)) : '?';
    return out;
}

// Takes the first blank-separated word of an element list; for example, "shape morph" gives
// "shape".
std::string FirstName(const char16_t* elements)
{
    std::string name = Narrow(elements);
    const size_t blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

// Listener that records recent element entries in a ring and compares every attribute lookup
// against the tables. It collects the mismatches as a set of text lines, which it writes out when
// destroyed.
class Audit final : public XMLLookupListener {
public:
    explicit Audit(const char* pathIn) : path(pathIn) {}

    // The tag at the reader's current start tag belongs to the table.
    void Enter(XMLReaderClass* reader, const MMLElementAttributes& table, const std::string& label)
    {
        // Without an open element there is no tag to tie the table to, so nothing is recorded.
        const XMLElementFrame* top = reader->Top();
        if (!top) return;
        std::lock_guard<std::mutex> hold(lock);
        // A ring of kSeen slots where the oldest entry is overwritten; the 257th entry reuses slot
        // 0.
        Seen& slot = seen[next++ % kSeen];
        slot = {reader, reader->GetDocument(), top->tagStart, Narrow(top->name), &table, label};
        // Registers itself only when it is not already the listener, so AttributeAsked calls start
        // arriving from this reader.
        if (reader->LookupListener() != this) reader->SetLookupListener(this);
    }

    void AttributeAsked(const XMLReaderClass& reader, const XMLElementFrame& frame, const char16_t* attribute) override
    {
        std::lock_guard<std::mutex> hold(lock);
        std::string label;
        const MMLElementAttributes* table = TableOf(reader, frame, &label);
        if (!table) return;  // a tag of no table (<Frame>, a data set's rows)
        const std::string name = Narrow(attribute);
        const MMLAttribute* entry = MMLFindElementAttribute(*table, attribute);
        // An attribute asked for that is not in the table is recorded as drift.
        if (!entry) {
            findings.insert("drift " + label + " " + name);
            return;
        }
        // findings is a set, so the same owner and name pair is recorded only once however often
        // it is asked.
        findings.insert("asked " + OwnerOf(*table, entry, label) + " " + name);
    }

    // A number, pair or colour reader read the attribute as that kind.
    void ReadAs(const XMLReaderClass& reader, const char16_t* attribute, MMLAttributeKind kind)
    {
        // The const_cast is needed because Top is called through a const reference here.
        const XMLElementFrame* top = const_cast<XMLReaderClass&>(reader).Top();
        if (!top) return;
        std::lock_guard<std::mutex> hold(lock);
        std::string label;
        const MMLElementAttributes* table = TableOf(reader, *top, &label);
        const MMLAttribute* entry = table ? MMLFindElementAttribute(*table, attribute) : nullptr;
        // Texts are of a form of their own, words are read as words.
        if (!entry || entry->kind == kind ||
            (entry->kind != MML_ATTR_NUMBER && entry->kind != MML_ATTR_PAIR && entry->kind != MML_ATTR_COLOUR))
            return;
        // The line records the declared kind first and then the kind it was read as.
        findings.insert("kind " + OwnerOf(*table, entry, label) + " " + Narrow(attribute) + " " +
                        KindName(entry->kind) + " " + KindName(kind));
    }

    // Appends to the file when the static instance is destroyed. If the file cannot be opened, the
    // output is silently lost.
    ~Audit()
    {
        FILE* out = std::fopen(path.c_str(), "a");
        if (!out) return;
        WriteEntries(out);
        // Findings come out in the set's sorted order, after the entry lines.
        for (const std::string& line : findings) std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }

private:
    // The table of the tag: the latest element entered at it (a document of
    // the same place and offsets may have come before), else the element
    // table of its name (the data elements, read before the document's pass).
    const MMLElementAttributes* TableOf(const XMLReaderClass& reader, const XMLElementFrame& frame, std::string* label)
    {
        const std::string tag = Narrow(frame.name);
        // Searches from newest to oldest over at most min(next, kSeen) slots. With next = 300, the
        // first slot checked is 299 % 256 = 43.
        for (size_t i = 0; i < kSeen && i < next; i++) {
            const Seen& slot = seen[(next - 1 - i) % kSeen];
            // A match needs the same reader, document pointer, tag offset and lowercased name, so
            // a similar tag in another document is not taken for it.
            if (slot.reader == &reader && slot.document == reader.GetDocument() && slot.tagStart == frame.tagStart &&
                slot.tag == tag && slot.table) {
                *label = slot.label;
                return slot.table;
            }
        }
        // The fallback label is the plain first name, without a drawing: or richtext: prefix.
        const MMLElementAttributes* table = MMLFindElementAttributes(frame.name);
        if (table) *label = FirstName(table->elements);
        return table;
    }

    static const char* KindName(MMLAttributeKind kind)
    {
        switch (kind) {
        case MML_ATTR_NUMBER: return "number";
        case MML_ATTR_PAIR: return "pair";
        case MML_ATTR_COLOUR: return "colour";
        case MML_ATTR_WORD: return "word";
        case MML_ATTR_FLAGS: return "flags";
        case MML_ATTR_TEXT: return "text";
        default: return "passed-on";
        }
    }

    // The table an entry belongs to: the element's own, or the shared ones.
    static std::string OwnerOf(const MMLElementAttributes& table, const MMLAttribute* entry, const std::string& label)
    {
        // Ownership is decided by the entry's address within each table's array. An entry outside
        // both the element's table and the placement table is labelled transform.
        if (entry >= table.attributes && entry < table.attributes + table.count) return label;
        const MMLElementAttributes& placement = MMLPlacementAttributes();
        if (entry >= placement.attributes && entry < placement.attributes + placement.count) return "placement";
        return "transform";
    }

    static void WriteTable(FILE* out, const MMLElementAttributes& table, const std::string& label)
    {
        for (size_t i = 0; i < table.count; i++)
            std::fprintf(out, "entry %s %s\n", label.c_str(), Narrow(table.attributes[i].name).c_str());
    }

    // Lists every entry of every table as "entry label name" before the findings, so both can be
    // read from the same file.
    static void WriteEntries(FILE* out)
    {
        size_t count = 0;
        const MMLElementAttributes* tables = MMLElementTables(&count);
        for (size_t i = 0; i < count; i++) WriteTable(out, tables[i], FirstName(tables[i].elements));
        tables = MMLDrawingTables(&count);
        for (size_t i = 0; i < count; i++) WriteTable(out, tables[i], "drawing:" + FirstName(tables[i].elements));
        tables = MMLRichTextTables(&count);
        for (size_t i = 0; i < count; i++) WriteTable(out, tables[i], "richtext:" + FirstName(tables[i].elements));
        WriteTable(out, MMLPlacementAttributes(), "placement");
        WriteTable(out, MMLTransformAttributes(), "transform");
    }

    struct Seen {
        const XMLReaderClass* reader = nullptr;
        const char16_t* document = nullptr;
        int32_t tagStart = -1;
        std::string tag;
        const MMLElementAttributes* table = nullptr;
        std::string label;
    };
    static constexpr size_t kSeen = 256;
    std::string path;
    std::mutex lock;
    Seen seen[kSeen];
    // Counts all entries ever made and is never wrapped; indexes into the ring take it modulo
    // kSeen.
    size_t next = 0;
    std::set<std::string> findings;
};

Audit* TheAudit()
{
    // The environment variable is read once, on the first call, under C++'s one-time static
    // initialisation.
    static Audit* const audit = [] {
        const char* path = std::getenv("KORVANIX_AUDIT_ATTRIBUTES");
        // When the variable is unset or empty there is no audit, and every audit entry point does
        // nothing.
        if (!path || !path[0]) return static_cast<Audit*>(nullptr);
        // A function-local static, so its destructor writes the report at program exit.
        static Audit instance(path);
        return &instance;
    }();
    return audit;
}

// Which of the lists a table is in, for its label.
std::string LabelOf(const MMLElementAttributes& table)
{
    size_t count = 0;
    const MMLElementAttributes* tables = MMLDrawingTables(&count);
    // The label is prefixed by which list the table's address falls in; any other table gets its
    // plain first name.
    if (&table >= tables && &table < tables + count) return "drawing:" + FirstName(table.elements);
    tables = MMLRichTextTables(&count);
    if (&table >= tables && &table < tables + count) return "richtext:" + FirstName(table.elements);
    return FirstName(table.elements);
}

}  // namespace

void MMLAuditElement(XMLReaderClass* reader, const MMLElementAttributes& table)
{
    // The label is computed only when an audit exists and a reader was given.
    if (Audit* audit = TheAudit(); audit && reader) audit->Enter(reader, table, LabelOf(table));
}

void MMLAuditReadAs(XMLReaderClass* reader, const char16_t* name, MMLAttributeKind kind)
{
    if (Audit* audit = TheAudit(); audit && reader && name) audit->ReadAs(*reader, name, kind);
}

// Detaches the listener for the lifetime of the pause, keeping whatever SetLookupListener returned
// so the destructor can put it back.
MMLAuditPause::MMLAuditPause(XMLReaderClass* readerIn) : reader(readerIn), listener(nullptr)
{
    if (reader) listener = reader->SetLookupListener(nullptr);
}

MMLAuditPause::~MMLAuditPause()
{
    // Restores the saved listener even if it was null, which leaves the reader without a listener.
    if (reader) reader->SetLookupListener(static_cast<XMLLookupListener*>(listener));
}
