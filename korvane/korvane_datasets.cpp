// The page's data-set operations: forwarders to the store's data-set
// operations. The loaders resolve the path and read the file as text first.
#include "engine/data_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "korvane/korvane.h"
#include "korvane/korvane_forward.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/zero_characters.h"

namespace {

// Hands the text of a data-set file to storeText(text) and frees it; a file that
// could not be read (null text) is logged and leaves error 1 (path).
template <typename Store>
int StoreFileText(char16_t* text, const char16_t* path, EnvStoreClass& env, int* lasterror, int* modified,
                  Store storeText)
{
    // Null text stands for both failures LoadDataSet and LoadXMLDataSet pass in: a path
    // ResolvePath rejected, and a file LoadInputText could not read. Both are logged here the same
    // way.
    if (!text) {
        // The log names the path as the page gave it, not the resolved one. A null path is logged
        // as empty text.
        env.Log(kLogError, -1, kFileNotAccessibleCode, u"Cannot read data set file %ls", path ? path : u"");
        *lasterror = KORVANE_ERROR_PATH;
        // storeText is never called here, so the store and the modified flag stay as they were.
        return 0;
    }
    int result = storeText(text);
    // storeText only has the text for the length of its call, because the text is freed as soon as
    // it returns.
    llMemFree(text);
    // A zero answer from the store becomes error 2 (argument), the same as for the operations that
    // take text from memory.
    return KorvaneForward(result, lasterror, modified);
}

}  // namespace

int KorvaneClass::MakeDataSet(const char16_t* name, const char16_t* header)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    // Success sets modified. The next Generate then frees the kept movies and builds again, rather
    // than handing back the stored one.
    return KorvaneForward(store->DefineDataSet(name, header), &lasterror, &modified);
}

int KorvaneClass::AddDataSetRow(const char16_t* row)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return KorvaneForward(store->AddDataSetRow(row), &lasterror, &modified);
}

int KorvaneClass::AddDataSetColumn(const char16_t* name, const char16_t* column, int firstRow, const char16_t* values)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return KorvaneForward(store->AddDataSetColumn(name, column, firstRow, values), &lasterror, &modified);
}

int KorvaneClass::AddDataSetValue(const char16_t* name, const char16_t* column, int row, const char16_t* value)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return KorvaneForward(store->AddDataSetValue(name, column, row, value), &lasterror, &modified);
}

int KorvaneClass::CreateDataSetFromString(const char16_t* name, const char16_t* text)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    // LoadDataSet ends in this same store call, with the file's text in place of the page's.
    return KorvaneForward(store->CreateDataSetFromString(name, text), &lasterror, &modified);
}

int KorvaneClass::XMLDataSetFromString(const char16_t* name, const char16_t* rowTag, const char16_t* columns,
                                       const char16_t* xml)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return KorvaneForward(store->LoadXMLDataSet(name, rowTag, columns, xml), &lasterror, &modified);
}

int KorvaneClass::LoadDataSet(const char16_t* name, const char16_t* path)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    char16_t resolved[kPathChars];
    // LoadInputText fills in the length, in characters. llCutLinesAtZeroW needs it to reach past
    // zero characters that would otherwise end the text early.
    uint32_t length = 0;
    char16_t* text = ResolvePath(path, resolved) ? LoadInputText(&env, resolved, &length) : nullptr;
    // A zero byte in the file ends its own row only.
    if (text) llCutLinesAtZeroW(text, length);
    // The lambda captures name and the store by reference. StoreFileText calls it before
    // returning, so both are still live.
    return StoreFileText(text, path, env, &lasterror, &modified,
                         [&](const char16_t* content) { return store->CreateDataSetFromString(name, content); });
}

int KorvaneClass::LoadXMLDataSet(const char16_t* name, const char16_t* rowTag, const char16_t* columns,
                                 const char16_t* path)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    char16_t resolved[kPathChars];
    // No length is asked for because the XML text is not cut at zero characters the way
    // LoadDataSet's text is.
    char16_t* text = ResolvePath(path, resolved) ? LoadInputText(&env, resolved, nullptr) : nullptr;
    return StoreFileText(text, path, env, &lasterror, &modified, [&](const char16_t* content) {
        return store->LoadXMLDataSet(name, rowTag, columns, content);
    });
}

int KorvaneClass::GetDataSetColumnCount(const char16_t* name)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    // Reads leave modified alone, so asking for counts or values never makes Generate rebuild the
    // movie.
    return store->GetDataSetColumnCount(name);
}

int KorvaneClass::GetDataSetRowCount(const char16_t* name)
{
    // A refused row count is -1, unlike the column count's 0. This lets a caller tell a refusal
    // apart from an empty data set.
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    return store->GetDataSetRowCount(name);
}

const char16_t* KorvaneClass::GetDataSetValue(const char16_t* name, const char16_t* column, int row)
{
    if (!Ready()) {
        // The 0 from Refuse is dropped. The caller sees null, and the reason is left as the last
        // error.
        Refuse(0);
        return nullptr;
    }
    env.MarkLog();
    return store->GetDataSetValue(name, column, row);
}
