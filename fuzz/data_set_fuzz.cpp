// Fuzzes the data-set readers of the variable store: the text form
// (CreateDataSetFromString) and the XML form (LoadXMLDataSet), then reads
// the data set back cell by cell.
//
// Input: the first byte is the mode (bit 0: wide text from little-endian
// byte pairs; bit 1: the XML form). The rest holds fields separated by
// U+0001 units: for the text form "name", "text"; for the XML form "name",
// "row tag", "columns", "xml". Missing leading fields take defaults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data_store.h"
#include "fuzz/fuzz_text.h"

namespace {

constexpr size_t kMaxText = 16384;
// Bounds the read-back, so that a data set of many rows stays quick.
constexpr int kMaxRowsRead = 64;
constexpr int kMaxColumnsRead = 32;

void ReadBack(DataStoreClass& store, const char16_t* name)
{
    const int columns = store.GetDataSetColumnCount(name);
    const int rows = store.GetDataSetRowCount(name);
    fuzz::Check(columns >= 0 && rows >= -1);
    char16_t column[DataStoreClass::kMaxNameLength + 1];
    for (int c = 0; c < columns && c < kMaxColumnsRead; ++c) {
        if (store.GetDataSetColumnName(name, c, column) != 1) continue;
        fuzz::Check(fuzz::Length16(column) <= static_cast<size_t>(DataStoreClass::kMaxNameLength));
        for (int r = 0; r < rows && r < kMaxRowsRead; ++r) {
            store.GetDataSetValue(name, column, r);
            store.GetDataSetValueByIndex(name, c, r);
        }
        store.ListContains(name, column);
    }
    std::u16string range(name);
    range += u"[1..3]";
    int first = 0;
    int last = 0;
    char16_t setName[DataStoreClass::kMaxNameLength + 1];
    if (store.ParseDataSetRange(range.c_str(), &first, &last, setName) == 1) fuzz::Check(first <= last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    if (!fuzz::ModeText(data, size, kMaxText, &text)) return 0;
    const uint8_t mode = data[0];

    DataStoreClass store;
    std::u16string name = u"set";
    fuzz::SplitField(&text, &name);
    if (mode & 2) {
        std::u16string rowTag = u"row";
        std::u16string columns;
        if (fuzz::SplitField(&text, &rowTag)) fuzz::SplitField(&text, &columns);
        store.LoadXMLDataSet(name.c_str(), rowTag.c_str(), columns.c_str(), text.c_str());
    } else {
        store.CreateDataSetFromString(name.c_str(), text.c_str());
    }
    ReadBack(store, name.c_str());
    // A header of the text form may have named its own data set; the open
    // one (if any) is read back too.
    if (store.datasetname[0]) ReadBack(store, store.datasetname);
    return 0;
}
