// Data sets: the text form. Lines end at LF (a CR before it is a blank);
// blank lines and lines whose first non-blank character is '#' are comments;
// a line starting with '<' is a header "<name: columns>" or "<columns>";
// every other line is a row of the data set of the last header.
#include "engine/data_store.h"
#include "foundation/data_marks.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

int DataStoreClass::CreateDataSetFromString(const char16_t* name, const char16_t* text, uint32_t* orphanRows,
                                            uint32_t* droppedValues)
{
    if (orphanRows) *orphanRows = 0;
    if (droppedValues) *droppedValues = 0;
    const char16_t* source = text ? text : u"";
    // The text may be a value of this store, which rows and headers write to.
    char16_t* copy = nullptr;
    if (!KeepText(&source, &copy)) return 0;
    // The argument is copied too: it may point into the store as well.
    char16_t ownName[kMaxNameLength + 2];
    const char16_t* setName = nullptr;
    if (name) {
        if (llStrLenW(name) > kMaxNameLength) {
            ownName[0] = 0;  // refused by the header, never cut
        } else {
            llStrCopyNW(ownName, name, int(sizeof(ownName)));
        }
        setName = ownName;
    }

    int result = 1;
    int haveHeader = 0;
    const char16_t* sourceEnd = source + llStrLenW(source);
    const char16_t* line = source;
    while (*line) {
        // A line end in marked data ends no line.
        const char16_t* end = line;
        while (*end && *end != u'\n') {
            const char16_t* after = llSkipDataRegionW(end, sourceEnd);
            end = after != end ? after : end + 1;
        }
        const char16_t* first = line;
        while (first < end && *first <= 32) first++;

        if (first == end || *first == u'#') {
            // blank line or comment
        } else if (*line == u'<') {
            const char16_t* close = line + 1;
            while (close < end && *close != u'>') close++;
            uint32_t count = uint32_t(close - (line + 1));
            char16_t* header = static_cast<char16_t*>(llMemAlloc((size_t(count) + 1) * 2));
            if (!header) {
                result = 0;
                break;
            }
            llMemCopy(header, line + 1, size_t(count) * 2);
            header[count] = 0;
            // A header without a name closes the open data set and opens
            // none, so its rows are dropped.
            DefineDataSet(setName, header);
            llMemFree(header);
            haveHeader = 1;
        } else if (haveHeader && datasetrow >= 0 && datasetname[0]) {
            AddRowText(line, end, droppedValues);
        } else if (orphanRows) {
            (*orphanRows)++;
        }
        line = *end ? end + 1 : end;
    }
    CloseDataSet();
    llMemFree(copy);
    return result;
}
