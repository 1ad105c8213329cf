// The page's data-set operations: forwarders to the store's data-set
// operations. The loaders resolve the path and read the file as text first.
#include "engine/data_store.h"
#include "engine/korvane.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"

namespace {

// The store's result as the engine reports it: error 2 when it failed.
int Forward(int result, int* lasterror, int* modified)
{
    // Any nonzero store result counts as success and marks the page modified; on failure modified
    // is left as it was.
    if (!result) {
        *lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    *modified = 1;
    return 1;
}

}  // namespace

int KorvaneClass::MakeDataSet(const char16_t* name, const char16_t* header)
{
    // Each operation checks Ready first and returns Refuse's result without touching the store;
    // otherwise it calls env.MarkLog before the store call.
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return Forward(store->DefineDataSet(name, header), &lasterror, &modified);
}

int KorvaneClass::AddDataSetRow(const char16_t* row)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return Forward(store->AddDataSetRow(row), &lasterror, &modified);
}

int KorvaneClass::AddDataSetColumn(const char16_t* name, const char16_t* column, int firstRow,
                                   const char16_t* values)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return Forward(store->AddDataSetColumn(name, column, firstRow, values), &lasterror, &modified);
}

int KorvaneClass::AddDataSetValue(const char16_t* name, const char16_t* column, int row, const char16_t* value)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return Forward(store->AddDataSetValue(name, column, row, value), &lasterror, &modified);
}

int KorvaneClass::CreateDataSetFromString(const char16_t* name, const char16_t* text)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return Forward(store->CreateDataSetFromString(name, text), &lasterror, &modified);
}

int KorvaneClass::XMLDataSetFromString(const char16_t* name, const char16_t* rowTag, const char16_t* columns,
                                       const char16_t* xml)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return Forward(store->LoadXMLDataSet(name, rowTag, columns, xml), &lasterror, &modified);
}

int KorvaneClass::LoadDataSet(const char16_t* name, const char16_t* path)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    char16_t resolved[kPathChars];
    // A path that cannot be resolved and a file that cannot be read both leave text null, and both
    // are reported the same way with KORVANE_ERROR_PATH rather than through Forward.
    char16_t* text = ResolvePath(path, resolved) ? llTextLoadW(resolved, nullptr) : nullptr;
    if (!text) {
        // The message names the path as the caller gave it, not the resolved one, and an empty
        // string for a null path.
        env.Log(kLogError, -1, 1, u"Cannot read data set file %ls", path ? path : u"");
        lasterror = KORVANE_ERROR_PATH;
        return 0;
    }
    // The text is freed before the store's result is forwarded, so it is released whether the
    // store succeeds or fails.
    int result = store->CreateDataSetFromString(name, text);
    llMemFree(text);
    return Forward(result, &lasterror, &modified);
}

int KorvaneClass::LoadXMLDataSet(const char16_t* name, const char16_t* rowTag, const char16_t* columns,
                                 const char16_t* path)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    char16_t resolved[kPathChars];
    // Same loading as LoadDataSet; only the store call differs, reading the text as XML by rowTag
    // and columns.
    char16_t* text = ResolvePath(path, resolved) ? llTextLoadW(resolved, nullptr) : nullptr;
    if (!text) {
        env.Log(kLogError, -1, 1, u"Cannot read data set file %ls", path ? path : u"");
        lasterror = KORVANE_ERROR_PATH;
        return 0;
    }
    int result = store->LoadXMLDataSet(name, rowTag, columns, text);
    llMemFree(text);
    return Forward(result, &lasterror, &modified);
}

int KorvaneClass::GetDataSetColumnCount(const char16_t* name)
{
    // Refused, this returns 0, where GetDataSetRowCount returns -1.
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    // The queries return the store's answer directly and do not go through Forward, so they never
    // set modified or lasterror themselves.
    return store->GetDataSetColumnCount(name);
}

int KorvaneClass::GetDataSetRowCount(const char16_t* name)
{
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    return store->GetDataSetRowCount(name);
}

const char16_t* KorvaneClass::GetDataSetValue(const char16_t* name, const char16_t* column, int row)
{
    if (!Ready()) {
        // Refuse's result is discarded here: a refused call gives null.
        Refuse(0);
        return nullptr;
    }
    env.MarkLog();
    return store->GetDataSetValue(name, column, row);
}
