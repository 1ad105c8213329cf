// Session variables as the page sets and reads them.
#include "engine/data_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "korvane/korvane.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

// The page's name without blanks around it and without its braces. 1, or 0
// when the name is longer than a variable name may be.
int CleanName(const char16_t* name, char16_t* out)
{
    // out is emptied first, so a null name gives an empty clean name with success; each caller
    // decides what an empty name means.
    out[0] = 0;
    if (!name) return 1;
    // The length is checked before copying and before trimming, so surrounding blanks count toward
    // the limit. A name of exactly kMaxNameLength still fits the callers' kMaxNameLength + 1
    // buffers with its terminator.
    if (llStrLenW(name) > DataStoreClass::kMaxNameLength) return 0;
    llStrCopyW(out, name);
    llStrTrimW(out);
    // Braces are stripped after the blanks, so a name given as " {count} " ends up as "count".
    llStrTrimCharsW(out, u'{', u'}');
    return 1;
}

}  // namespace

// Shared gate for both setters. Unlike the getters, a name that is empty after cleaning (null,
// blanks, or "{}") is an argument error here.
int KorvaneClass::StartVarWrite(const char16_t* name, char16_t* clean)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    if (!CleanName(name, clean) || !clean[0]) {
        lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    return 1;
}

int KorvaneClass::SetVarString(const char16_t* name, const char16_t* value)
{
    char16_t clean[DataStoreClass::kMaxNameLength + 1];
    if (!StartVarWrite(name, clean)) return 0;
    // A null value deletes the variable instead of storing it, and this still counts as a change.
    if (!value) {
        store->DeleteVar(clean);
    } else if (!store->SetVarString(clean, value)) {
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    modified = 1;
    return 1;
}

int KorvaneClass::SetOutsideVarU8(const char16_t* name, const char* value)
{
    char16_t clean[DataStoreClass::kMaxNameLength + 1];
    if (!StartVarWrite(name, clean)) return 0;
    // A null value is stored as an empty string here, whereas SetVarString deletes the variable.
    if (!store->SetVarOutsideU8(clean, value ? value : "")) {
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    modified = 1;
    return 1;
}

const char16_t* KorvaneClass::GetVarString(const char16_t* name)
{
    // Refuse's result is dropped because this getter can only signal failure through nullptr.
    if (!Ready()) {
        Refuse(0);
        return nullptr;
    }
    env.MarkLog();
    char16_t clean[DataStoreClass::kMaxNameLength + 1];
    if (!CleanName(name, clean)) {
        lasterror = KORVANE_ERROR_ARGUMENT;
        return nullptr;
    }
    // An empty name returns nullptr without setting lasterror, just as a variable that is not
    // there.
    if (!clean[0]) return nullptr;
    // Both getters pass the cleaned name to checkBuiltIns before looking it up.
    store->checkBuiltIns(clean);
    return store->GetVarString(clean);
}

int KorvaneClass::GetVarBool(const char16_t* name, int def)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    char16_t clean[DataStoreClass::kMaxNameLength + 1];
    if (!CleanName(name, clean)) {
        lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    // An empty name yields def, but an overlong name yields 0 whatever def is.
    if (!clean[0]) return def;
    store->checkBuiltIns(clean);
    const char16_t* value = store->GetVarString(clean);
    // A missing variable yields def; otherwise llStrBoolW reads the text with def as its fallback.
    return value ? llStrBoolW(value, def) : def;
}

int KorvaneClass::LoadVar(const char16_t* path)
{
    char16_t resolved[kPathChars];
    if (!StartFileOperation(path, resolved)) return 0;
    uint32_t length = 0;
    // LoadInputText reports the text's length, which is passed on to LoadSettings.
    char16_t* text = LoadInputText(&env, resolved, &length);
    if (!text) {
        env.Log(kLogError, -1, kFileNotAccessibleCode, u"Cannot read variables file %ls", resolved);
        lasterror = KORVANE_ERROR_PATH;
        return 0;
    }
    // The text is freed before the result is checked, so both outcomes release it.
    int ok = store->LoadSettings(text, length);
    llMemFree(text);
    // modified is set before the result is checked, so a failed load still marks the movie
    // modified.
    modified = 1;
    if (!ok) {
        lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    return 1;
}
