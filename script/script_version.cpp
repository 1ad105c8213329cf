// The Flash version a compiled script needs (see script_version.h).
#include "script/script_version.h"

#include <cstdio>

#include "engine/env_store.h"
#include "engine/log_record.h"
#include "movie/variable_numbers.h"
#include "script/script.h"

namespace {

// Folds only A to Z to lower case on both sides and stops at the first differing byte, so "ONLOAD"
// matches "onLoad", while "onLoad" against "onLoads" fails where the NUL meets the 's'.
bool SameInAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

// The version players read of the movie as it stands: the larger of the
// template's and the page's.
int EffectiveVersion(DataStoreClass& data)
{
    int version = kUnsetFlashVersion, page = 0;
    ReadFlashVersion(data, u"media.flash.version", &version);
    // The page's version replaces the template's only when its read succeeds and it is larger.
    if (ReadFlashVersion(data, u"media.flashversion", &page) && page > version) version = page;
    return version;
}

}  // namespace

int FindHandlerMember(const char* name)
{
    // Every listed member begins with an o in some case, so null and any other first letter return
    // -1 before the scan.
    if (!name || (name[0] != 'o' && name[0] != 'O')) return -1;
    for (int i = 0; i < kHandlerMemberCount; ++i)
        if (SameInAsciiCase(kHandlerMembers[i], name)) return i;
    return -1;
}

int RaiseMovieVersion(ScriptClass& script)
{
    EnvStoreClass* env = script.environment;
    // Without an environment, or with a nonzero state, nothing is raised and 0 is returned.
    if (!env || script.state != 0) return 0;
    DataStoreClass& data = env->data;
    const int32_t needed = script.neededVersion;
    // The record only informs: the raise below still uses the script's needed version, whatever
    // this branch reports.
    if (script.handlerMember && EffectiveVersion(data) < kHandlerMemberVersion) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "%s is called by Flash %d players and later: the movie is written as version %d",
                      script.handlerMember, int(kHandlerMemberVersion), int(kHandlerMemberVersion));
        script.ReportCompileError(kLogInfo, script.handlerLine, script.handlerFile, message);
    }
    return RaiseFlashVersion(data, u"media.flash.version", needed);
}
