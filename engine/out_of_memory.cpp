// The out-of-memory messages: the common form and the sites with their own.
#include "engine/out_of_memory.h"

#include <cstdint>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/formatter.h"
#include "foundation/string_functions.h"

namespace {

// Sites whose message has always been worded otherwise.
const struct {
    const char16_t* site;
    const char16_t* message;
} kOwnWordings[] = {
    {u"Bitmap1", u"Out of memory creating Bitmap(1)"},
    {u"Bitmap2", u"Out of Memory (Bitmap2)"},
};

}  // namespace

// Gives one of three texts: "Out of memory" for a null site, a fixed wording when the formatted
// site equals a site in kOwnWordings, else "Out of memory (site)". The site is formatted before
// the lookup, so a site built from arguments can still match a fixed wording.
void FormatOutOfMemory(char16_t* text, const char16_t* site, va_list args)
{
    if (!site) {
        llStrCopyW(text, u"Out of memory");
        return;
    }
    char16_t named[kOutOfMemoryChars];
    // The size is given in bytes, as in the other calls to the formatter.
    llStrVFormatW(named, uint32_t(sizeof named), site, args);
    for (const auto& own : kOwnWordings)
        if (llStrCmpW(named, own.site)) {
            llStrCopyW(text, own.message);
            return;
        }
    llStrFormatW(text, uint32_t(kOutOfMemoryChars * sizeof(char16_t)), u"Out of memory (%ls)", named);
}

int LogOutOfMemory(EnvStoreClass* env, const char16_t* site, ...)
{
    if (!env) return 0;
    char16_t text[kOutOfMemoryChars];
    va_list args;
    va_start(args, site);
    FormatOutOfMemory(text, site, args);
    va_end(args);
    // The text goes in as the argument of "%ls", never as the format, so a '%' in a site's name is
    // not read as a directive a second time.
    return env->Log(kLogError, -1, kOutOfMemoryCode, u"%ls", text);
}
