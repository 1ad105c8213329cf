// Defaults of the system.* variables (every session start) and of the
// media.* variables (every generation).
#include "movie/session_defaults.h"

#include <cmath>

#include "foundation/formatter.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "movie/font/font_store.h"
#include "movie/variable_numbers.h"

namespace {

// Sets the variable unless it exists.
int SetDefault(DataStoreClass* store, const char16_t* name, const char16_t* value)
{
    // An existing entry wins whatever its value, so a value set earlier always stays.
    if (store->GetEntry(name)) return 1;
    return store->SetVarString(name, value);
}

int SetDefaultA(DataStoreClass* store, const char16_t* name, const char* value)
{
    char16_t wide[64];
    // The room is given in bytes, sizeof(wide), that is 64 wide characters; callers pass short
    // numbers and colours.
    llStrConvertWA(wide, value, int(sizeof(wide)), u' ');
    return SetDefault(store, name, wide);
}

// The floor of a numeric variable as an integer, else "0".
int SetFloorDefault(DataStoreClass* store, const char16_t* name, const char16_t* source)
{
    double value;
    int floor = 0;
    // An unset or non-numeric source leaves 0. For example, 2.7 gives "2" and -0.5 gives "-1".
    if (store->GetVarDouble(source, &value)) floor = llTruncToInt32(llFloor(value));
    char text[16];
    // 16 bytes hold any int32 in decimal, sign included.
    llSPrintfA(text, sizeof(text), "%i", floor);
    return SetDefaultA(store, name, text);
}

// The deferred source of system.fontname.
void DefaultFontSource(void* context, DataStoreClass* store, const char16_t* name)
{
    // Runs when a deferred variable is first read; context is the environment that was passed to
    // SetDeferredSource.
    char16_t face[kFontFaceChars + 1];
    SessionDefaultFontName(static_cast<EnvStoreClass*>(context), face, kFontFaceChars + 1);
    store->SetVarString(name, face);
}

}  // namespace

void SessionDefaultFontName(EnvStoreClass* env, char16_t* out, int chars)
{
    // No environment, no font store or an empty family name all lead to "Arial".
    const char16_t* family = env && env->fontstore ? env->fontstore->GetDefaultFamily(0) : nullptr;
    // The limit is in bytes: chars times two.
    llStrCopyNW(out, family && family[0] ? family : u"Arial", chars * int(sizeof(char16_t)));
}

int SetSystemDefaults(EnvStoreClass* env, const char16_t* defaultFontName)
{
    DataStoreClass* store = &env->data;
    // A null value: the deferred default font.
    const char16_t* fontName = setting::kFontName.text;
    // There are three cases. A non-empty name is used as given. A null name with a font store
    // defers the choice. An empty name, or a null name without a font store, takes the setting's
    // own text.
    if (defaultFontName && defaultFontName[0])
        fontName = defaultFontName;
    else if (!defaultFontName && env->fontstore)
        fontName = nullptr;
    int ok = 1;
    // The source is registered before any deferred variable is set, so a later read finds it.
    store->SetDeferredSource(&DefaultFontSource, env);
    for (const SystemSetting* s : kSystemSettings) {
        // Settings not marked as seeded get no default.
        if (!s->seeded) continue;
        const char16_t* value = s == &setting::kFontName ? fontName : s->text;
        // A null value sets a deferred variable only when the name is unset. Any failed write
        // clears ok, but the loop goes on.
        if (value ? !SetDefault(store, s->name, value)
                  : !store->GetEntry(s->name) && !store->SetVarDeferred(s->name, setting::kFontName.text))
            ok = 0;
    }

    double level;
    // Only a numeric value changes the level, so 5.9 becomes 5; otherwise env->compatibility keeps
    // its value.
    if (store->GetVarDouble(setting::kCompatibility.name, &level)) env->compatibility = llTruncToInt32(llFloor(level));
    return ok;
}

int SetMediaDefaults(DataStoreClass* store)
{
    int ok = 1;
    char color[16];
    // Gives "#ffffff": six lowercase hex digits after the hash.
    llSPrintfA(color, sizeof(color), "#%0.6x", 0xffffffu);
    // Each failed write clears ok, but the remaining defaults are still tried.
    if (!SetDefault(store, u"media.flash.version", u"4")) ok = 0;
    if (!SetDefault(store, u"media.width", u"3520")) ok = 0;
    if (!SetDefault(store, u"media.height", u"4160")) ok = 0;
    if (!SetDefault(store, u"media.framerate", u"12")) ok = 0;
    if (!SetDefaultA(store, u"media.color", color)) ok = 0;
    // media.debug, media.protect and media.compress start as the floor of the matching system
    // setting, or "0" when that setting is not numeric.
    if (!SetFloorDefault(store, u"media.debug", setting::kDebug.name)) ok = 0;
    if (!SetFloorDefault(store, u"media.protect", setting::kProtect.name)) ok = 0;
    if (!SetFloorDefault(store, u"media.compress", setting::kCompress.name)) ok = 0;

    if (!store->GetEntry(u"media.flash.codepage")) {
        // The session's codepage setting, else the setting's default text, is copied into 32 wide
        // characters; the room is given in bytes.
        const char16_t* codepage = store->GetVarString(setting::kFlashCodepage.name);
        char16_t text[32];
        int length = llStrCopyNW(text, codepage ? codepage : setting::kFlashCodepage.text, int(sizeof(text)));
        // A cut never keeps half of a surrogate pair.
        if (length > 0 && text[length - 1] >= 0xd800 && text[length - 1] <= 0xdbff) text[length - 1] = 0;
        if (!store->SetVarString(u"media.flash.codepage", text)) ok = 0;
    }
    return ok;
}

int SetWriterDefaults(DataStoreClass* store)
{
    double number = 0.0;
    int version = 0;
    int ok = 1;
    if (!ReadFlashVersion(*store, u"media.flash.version", &version))
        ok &= store->SetVarString(u"media.flash.version", u"4") ? 1 : 0;
    // The writer reads a level, or a word such as "yes" or "no".
    const char16_t* compress = store->GetVarString(u"media.compress");
    // Text that gives the same answer with fallback 0 and with fallback 1 reads as a boolean word
    // on its own, such as "yes"; any other text goes on to the numeric test.
    const bool word = compress && llStrBoolW(compress, 0) == llStrBoolW(compress, 1);
    // A number that reads as infinite or NaN is replaced as well.
    if (!word && (!store->GetVarDouble(u"media.compress", &number) || !std::isfinite(number)))
        ok &= store->SetVarString(u"media.compress", setting::kCompress.text) ? 1 : 0;
    return ok;
}
