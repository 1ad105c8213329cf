// The page's values and scripts as frame scripts of the root clip: publishing
// variables and data sets, and page scripts. The text building and compiling
// live in script/publishing.cpp; here they become engine operations.
#include "engine/data_store.h"
#include "korvane/korvane.h"
#include "korvane/page_publishing.h"
#include "script/publishing.h"

namespace {

// The result of a page operation of script/publishing.h as the engine
// reports it: 1 on success, else 0 with the code kept as the last error.
int Finish(int code, int* lasterror, int* modified)
{
    if (code != 0) {
        *lasterror = code;
        return 0;
    }
    *modified = 1;
    return 1;
}

}  // namespace

int KorvaneClass::PublishVar(const char16_t* names, const char16_t* format, const char16_t* array,
                             const char16_t* instance)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return Finish(KorvanePublishVarText(&env, dictionary, root, names, format, array, instance), &lasterror, &modified);
}

int KorvaneClass::PublishDataSet(const char16_t* name, const char16_t* format, const char16_t* array,
                                 const char16_t* instance)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    CloseDataSet();
    return Finish(KorvanePublishDataSetText(&env, dictionary, root, name, format, array, instance), &lasterror,
                  &modified);
}

int KorvaneClass::Script(const char16_t* source)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    return Finish(KorvanePageScript(&env, dictionary, root, source), &lasterror, &modified);
}

int KorvaneClass::PublishVarValue(MFileClass* text, const char16_t* name, const char16_t* array,
                                  const char16_t* namedArray, uint32_t position, const char16_t* instance)
{
    if (!store || !text) return 0;
    return ::PublishVarValue(store, text, name, array, namedArray, position, instance);
}

int KorvaneClass::PublishDataSetCell(MFileClass* text, const char16_t* cellName, const char16_t* column,
                                     const char16_t* array, const char16_t* namedArray, uint32_t row,
                                     uint32_t columnPosition, const char16_t* instance)
{
    if (!store || !text) return 0;
    return ::PublishDataSetCell(store, text, cellName, column, array, namedArray, row, columnPosition, instance);
}
