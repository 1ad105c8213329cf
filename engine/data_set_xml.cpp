// Data sets: the XML form. Every element named like the row tag is one row;
// its cells come from its own text or from the elements and attributes that
// the column specifications name.
#include "engine/data_store.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"

namespace {

int IsBlank(char16_t c) { return c <= 32; }

// The text of an element found for a cell: its trimmed text up to the next
// tag; an element without content gives empty text.
const char16_t* ElementText(XMLReaderClass* reader)
{
    if (!reader->HasContent()) return u"";
    const char16_t* text = reader->GetAttributeTrim(nullptr);
    return text ? text : u"";
}

}  // namespace

int DataStoreClass::AddCountedValue(const char16_t* name, const char16_t* column, int row, const char16_t* value,
                                    uint32_t* dropped)
{
    const int stored = AddDataSetValue(name, column, row, value);
    if (!stored && dropped && value && value[0]) (*dropped)++;
    return stored;
}

int DataStoreClass::LoadXMLDataSet(const char16_t* name, const char16_t* rowTag, const char16_t* columns,
                                   const char16_t* xml, uint32_t* droppedValues)
{
    if (droppedValues) *droppedValues = 0;
    if (!rowTag || !rowTag[0]) return 0;
    if (!name || llStrLenW(name) > kMaxNameLength) return 0;
    // The arguments are copied before the store is written: they may be
    // texts of this store.
    char16_t setName[kMaxNameLength + 1];
    llStrCopyNW(setName, name, int(sizeof(setName)));
    // Element names are kept at most kXMLNameMax characters long.
    char16_t wanted[kXMLNameSize];
    llStrCopyNW(wanted, rowTag, int(sizeof(wanted)));
    XMLReaderClass reader;
    if (!xml || !reader.SetText(xml)) return 0;
    // Cells from outside stay marked, so the store flags them.
    reader.KeepDataMarks(1);
    // An empty list is no list: the rows' own texts are read.
    while (columns && *columns && IsBlank(*columns)) columns++;
    char16_t* specs = nullptr;
    if (columns && *columns) {
        specs = llStrDupW(columns);
        if (!specs) return 0;
    }
    // The rows are written with single values; a data set still open here
    // would overwrite their row count when it is closed.
    CloseDataSet();

    int row = 0;
    XMLElementFrame* frame = reader.FindChild(wanted, nullptr, nullptr, 1);
    int32_t depth = reader.Depth();
    while (frame) {
        if (llStrCmpInsensitiveW(frame->name, wanted)) {
            XMLElementFrame rowFrame = *frame;
            if (!specs) {
                AddCountedValue(setName, rowFrame.name, row, ElementText(&reader), droppedValues);
            } else if (rowFrame.content) {
                const char16_t* p = specs;
                for (;;) {
                    const char16_t *a, *b;
                    const char16_t* stop = llCommaPieceW(p, &a, &b);
                    if (b > a && b - a <= kMaxColumnSpec) {
                        char16_t spec[kColumnSpecSize];
                        llMemCopy(spec, a, size_t(b - a) * 2);
                        spec[b - a] = 0;
                        char16_t element[kColumnSpecSize], attribute[kColumnSpecSize], column[kColumnSpecSize];
                        ParseColumnSpec(spec, element, attribute, column);
                        if (element[0] && column[0] &&
                            reader.FindChild(element, attribute[0] ? attribute : nullptr, nullptr, 1, depth - 1)) {
                            const char16_t* value =
                                attribute[0] ? reader.GetAttribute(attribute) : ElementText(&reader);
                            AddCountedValue(setName, column, row, value ? value : u"", droppedValues);
                        }
                        // Back to the row element for the next specification.
                        while (reader.Depth() >= depth) reader.Pop();
                        reader.Push(&rowFrame);
                    }
                    if (!*stop) break;
                    p = stop + 1;
                }
            }
            row++;
        }
        // The next sibling; the parent's closing tag ends the rows.
        frame = reader.NextChild(nullptr, 0, depth - 1);
    }
    llMemFree(specs);
    CloseDataSet();
    return 1;
}
