// The HTML-first answer: a plug-in page that embeds the movie, sent to the
// browser before it asks for the movie itself.
#include "engine/data_store.h"
#include "engine/log_codes.h"
#include "korvane/korvane.h"
#include "movie/session_defaults.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

int KorvaneClass::GenerateHTMLFirst(const char16_t* page, const char16_t** text, uint32_t* length, int family)
{
    if (text) *text = nullptr;
    if (length) *length = 0;
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    if (page && llStrCmpInsensitiveW(page, u"pdf")) {
        page = nullptr;
        family = FAMILY_PDF;
    } else if (page && llStrCmpInsensitiveW(page, u"flash")) {
        page = nullptr;
        family = FAMILY_FLASH;
    }
    // The embedded movie's own request comes back with the marker.
    if (QueryHasMediaMarker(store->GetVarString(u"media.query"))) return 0;

    char16_t path[kPathChars];
    if (page) {
        if (!ResolvePath(page, path)) {
            lasterror = KORVANE_ERROR_PATH;
            return -1;
        }
    } else {
        const char16_t* name = GetFamilyInfo(family == FAMILY_PDF ? FAMILY_PDF : FAMILY_FLASH).pluginPage;
        if (llStrLenW(bindirectory) + llStrLenW(name) >= kPathChars) {
            lasterror = KORVANE_ERROR_PATH;
            return -1;
        }
        llStrCopyW(path, bindirectory);
        llStrCatW(path, name);
    }
    char16_t* source = llTextLoadW(path, nullptr);
    if (!source) {
        env.Log(kLogError, -1, kFileNotAccessibleCode, u"Cannot read the page %ls", path);
        lasterror = KORVANE_ERROR_PATH;
        return -1;
    }
    int ok = SetMediaDefaults(store);
    scratch.mclear();
    // Unknown references stay in the page as they are; a request's values
    // are HTML text in it.
    if (ok) store->Substitute(source, &scratch, 0, 1, OUTSIDE_ESCAPED);
    llMemFree(source);
    if (!ok || !scratch.mgetstartpointer() || scratch.position < 2) {
        lasterror = KORVANE_ERROR_PROCESSING;
        return -1;
    }
    const char16_t* result = reinterpret_cast<const char16_t*>(scratch.mgetstartpointer());
    if (text) *text = result;
    if (length) *length = uint32_t(llStrLenW(result));
    return 1;
}
