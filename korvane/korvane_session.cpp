// The engine object's lifecycle: construction, session state, request
// values, session end, reset and system reset.
#include <new>

#include "engine/data_store.h"
#include "korvane/global_settings.h"
#include "korvane/korvane.h"
#include "movie/session_defaults.h"
#include "foundation/data_marks.h"
#include "foundation/memory.h"
#include "foundation/paths.h"
#include "foundation/string_functions.h"
#include "markup/component_registry.h"
#include "movie/dictionary.h"
#include "movie/font/font_store.h"
#include "movie/movie_clip.h"

namespace {

// Appends wide text (without its terminator) to a text builder.
int AppendText(MFileClass* text, const char16_t* part)
{
    if (!part) return 1;
    uint32_t bytes = uint32_t(llStrLenW(part)) * 2;
    return text->mwrite(part, bytes) == bytes;
}

// Terminates a builder and returns its text, or null when memory failed.
const char16_t* FinishText(MFileClass* text, int ok)
{
    if (!ok || !text->mputwc(0)) return nullptr;
    return reinterpret_cast<const char16_t*>(text->mgetstartpointer());
}

// Stores a request value as outside data (its own marks replaced), so that
// the expansion of a template escapes and marks it.
int SetRequestValue(DataStoreClass* store, const char16_t* name, const char16_t* value)
{
    return store->SetVarOutside(name, value ? value : u"");
}

// The names of the request values that hold the query.
const char16_t* const kQueryValues[] = {u"media.query", u"media.location", u"media.self"};

// A copy of a variable's text (or null), released with llMemFree.
char16_t* CopyVar(DataStoreClass* store, const char16_t* name)
{
    const char16_t* value = store->GetVarString(name);
    return value ? llStrDupW(value) : nullptr;
}

}  // namespace

KorvaneClass::KorvaneClass(const char16_t* binDirectory, int hostKind)
    : store(&env.data),
      dictionary(nullptr),
      root(nullptr),
      rootentry(nullptr),
      settings(nullptr),
      scratch(kScratchBytes, kScratchBytes, 2.0f),
      lasterror(KORVANE_ERROR_NONE),
      twipsperpixel(20.0),
      modified(1),
      usable(0),
      sessionhasquery(0),
      sessionhasurl(0),
      querybuilder(nullptr),
      querycontext(nullptr),
      deferredpage(nullptr),
      chainedsource(nullptr),
      chainedcontext(nullptr),
      markup(KorvaneDefaultMarkupRoad()),
      output(&KorvaneFlashOutput)
{
    basedirectory[0] = 0;
    bindirectory[0] = 0;
    sessionkey[0] = 0;
    for (korvaneoutputslot& slot : slots) {
        slot.movie = nullptr;
        slot.moviesize = 0;
        slot.overlayid = -1;
        slot.cachekey[0] = 0;
        slot.expiry[0] = 0;
    }
    dictionary = new (std::nothrow) DictionaryClass();
    if (!dictionary || !GlobalSettingsCreate(binDirectory, hostKind)) {
        lasterror = KORVANE_ERROR_PROCESSING;
        return;
    }
    settings = KorvaneGlobalSettings.load();
    llStrCopyNW(bindirectory, settings->bindirectory, int(sizeof(bindirectory)));
    dictionary->SetEnvironment(&env);
    scratch.mcreate();
    usable = 1;
    if (InitState()) lasterror = KORVANE_ERROR_NONE;
}

KorvaneClass::~KorvaneClass()
{
    if (usable) EndSession();
    FreeSlots();
    delete dictionary;
    llMemFree(deferredpage);
}

int KorvaneClass::Refuse(int result)
{
    // Without the process record nothing works (3); without a root clip the
    // session could not start (20) until a reset succeeds.
    lasterror = usable ? KORVANE_ERROR_MEMORY : KORVANE_ERROR_PROCESSING;
    return result;
}

void KorvaneClass::FreeSlots()
{
    for (korvaneoutputslot& slot : slots) {
        llMemFree(slot.movie);
        slot.movie = nullptr;
        slot.moviesize = 0;
    }
}

int KorvaneClass::InitState()
{
    for (korvaneoutputslot& slot : slots) {
        llMemFree(slot.movie);
        slot.movie = nullptr;
        slot.moviesize = 0;
        slot.overlayid = -1;
        slot.cachekey[0] = 0;
        slot.expiry[0] = 0;
    }
    env.SetDirectories(bindirectory, nullptr);
    // A data set the previous session left open goes with its variables.
    store->CloseDataSet();
    int copied = 1;
    FontStore::Unshare(env.fontstore);
    env.fontstore = nullptr;
    ComponentRegistryClass::Unshare(env.registry);
    env.registry = nullptr;
    {
        // The stores may be rebuilt by another engine's system reset: read
        // them only under the reader lock, and keep no pointer into them. The
        // session holds references of its own to the font store and the
        // registry, so a rebuild never frees a store it uses.
        KorvaneSettingsReader reader;
        korvaneglobalsettings* record = reader.Settings();
        if (record && record->fontstore) env.fontstore = record->fontstore->Share();
        if (record && record->registry) env.registry = record->registry->Share();
        if (record && record->systemstore) copied = store->CopyFrom(*record->systemstore);
    }
    // system.fontname: the font store's default family, chosen when the
    // variable is first read (a session without text never lists fonts).
    if (!copied || !SetSystemDefaults(&env, nullptr)) {
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    // The request values of a deferred query come before the defaults' own.
    if (store->deferredsource != &DeferredRequestValue) {
        chainedsource = store->deferredsource;
        chainedcontext = store->deferredcontext;
        store->SetDeferredSource(&DeferredRequestValue, this);
    }
    if (!dictionary->CreateRoot()) {
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    sessionkey[0] = 0;
    rootentry = dictionary->RootEntry();
    root = dictionary->Root();
    modified = 1;
    return 1;
}

void KorvaneClass::SetBaseDirectory(const char16_t* path)
{
    char16_t work[kPathChars * 2];
    basedirectory[0] = 0;
    if (!path || !*path) return;
    if (llIsAbsolutePathW(path)) {
        llStrCopyNW(work, path, int(kPathChars * sizeof(char16_t)));
    } else {
        if (llStrLenW(bindirectory) + llStrLenW(path) >= kPathChars) return;
        llStrCopyW(work, bindirectory);
        llStrCatW(work, path);
        llCleanSeparatorsW(work);
        llCollapsePathW(work);
    }
    llNormalizePathW(work);
    if (!llExtractPathW(work, basedirectory, sizeof(basedirectory))) basedirectory[0] = 0;
    if (basedirectory[0]) llTerminatePathW(basedirectory, u'/', 0, sizeof(basedirectory));
}

int KorvaneClass::QueryHasMediaMarker(const char16_t* query)
{
    if (!query) return 0;
    for (const char16_t* p = llStrStrW(query, u"&_media"); p; p = llStrStrW(p + 1, u"&_media")) {
        char16_t next = p[7];
        if (next == 0 || next == u'&') return 1;
    }
    return 0;
}

void KorvaneClass::SetQueryValues(const char16_t* pagePath, const char16_t* query, int hasLocation, unsigned which)
{
    // The request's values are outside data: a template gets them as text.
    if (which & 1) SetRequestValue(store, u"media.query", query ? query : u"");
    if (!(which & 6)) return;
    if (!hasLocation) {
        if (which & 2) store->SetVarString(u"media.location", u"");
        if (which & 4) store->SetVarString(u"media.self", u"");
        return;
    }
    MFileClass location(512, 1024, 2.0f);
    int ok = AppendText(&location, pagePath);
    if (query) ok = ok && AppendText(&location, u"?") && AppendText(&location, query);
    const char16_t* text = FinishText(&location, ok);
    if (which & 2) SetRequestValue(store, u"media.location", text ? text : u"");
    if (!(which & 4)) return;
    ok = text != nullptr;
    if (ok) location.mseek(location.size - 2);  // before the terminator
    if (!QueryHasMediaMarker(query)) {
        if (!query) ok = ok && AppendText(&location, u"?");
        ok = ok && AppendText(&location, u"&_media");
    }
    const char16_t* selfText = FinishText(&location, ok);
    SetRequestValue(store, u"media.self", selfText ? selfText : u"");
}

int KorvaneClass::InitSession(const char16_t* baseDirectory, const char16_t* ownURL, QueryBuilder builder,
                              void* context)
{
    if (!InitSession(baseDirectory, ownURL, u"")) return 0;
    if (!builder) return 1;
    // The values that hold the query wait for their first read, the page
    // path kept for them.
    llMemFree(deferredpage);
    const char16_t* script = store->GetVarString(u"media.script");
    deferredpage = llStrDupW(script ? script : u"");
    if (!deferredpage) return 1;  // the values of an empty query stay
    querybuilder = builder;
    querycontext = context;
    for (const char16_t* name : kQueryValues) store->SetVarDeferred(name, u"");
    return 1;
}

void KorvaneClass::DeferredRequestValue(void* context, DataStoreClass* store, const char16_t* name)
{
    KorvaneClass* engine = static_cast<KorvaneClass*>(context);
    int ours = 0;
    for (const char16_t* value : kQueryValues) ours = ours || llStrCmpInsensitiveW(name, value);
    if (!ours || !engine->querybuilder) {
        if (engine->chainedsource) engine->chainedsource(engine->chainedcontext, store, name);
        return;
    }
    // The query is built once for those of the three still deferred (one
    // a page has set keeps its value).
    unsigned which = 0;
    for (unsigned i = 0; i < 3; i++)
        if (llStrCmpInsensitiveW(name, kQueryValues[i]) || store->IsDeferred(kQueryValues[i])) which |= 1u << i;
    char16_t* query = engine->querybuilder(engine->querycontext);
    engine->SetQueryValues(engine->deferredpage, query ? query : u"", 1, which);
    llMemFree(query);
}

int KorvaneClass::InitSession(const char16_t* baseDirectory, const char16_t* ownURL, const char16_t* query)
{
    if (!usable) return Refuse(0);
    querybuilder = nullptr;
    querycontext = nullptr;
    env.MarkLog();
    const char16_t* base = baseDirectory ? baseDirectory : bindirectory;
    SetBaseDirectory(base);
    // No template is being read between operations: the stack holds only the
    // page of an earlier call, which this one replaces.
    while (env.GetIncludeCount()) env.PopInclude();
    env.PushInclude(base);
    sessionhasurl = ownURL != nullptr;
    sessionhasquery = query != nullptr;

    // The page path: from the first '/' after "://" (the whole URL without
    // "://", or without a '/' after it).
    const char16_t* pagePath = u"";
    if (ownURL) {
        pagePath = ownURL;
        const char16_t* scheme = llStrStrW(ownURL, u"://");
        if (scheme) {
            const char16_t* slash = llStrChrW(scheme + 3, u'/');
            if (slash) pagePath = slash;
        }
        // The base URL: the URL's directory part with a trailing '/'.
        char16_t url[EnvStoreClass::kBaseURLChars];
        url[0] = 0;
        if (llStrLenW(ownURL) < EnvStoreClass::kBaseURLChars - 1) {
            llStrCopyW(url, ownURL);
            const char16_t* hostStart = scheme ? url + (scheme - ownURL) + 3 : url;
            char16_t* last = llStrRChrW(url, u'/');
            if (last && last >= hostStart)
                last[1] = 0;
            else
                llStrCatW(url, u"/");
        }
        env.SetBaseURL(url);
    }

    SetRequestValue(store, u"media.script", pagePath);
    SetQueryValues(pagePath, query, ownURL || query, 7);
    modified = 1;
    return 1;
}

void KorvaneClass::EndSession()
{
    env.FinishLog();
    env.WriteLogFile(bindirectory);
    FreeSlots();
    dictionary->Clear();
    root = nullptr;
    rootentry = nullptr;
    env.Clear();
    FontStore::Unshare(env.fontstore);
    env.fontstore = nullptr;
    ComponentRegistryClass::Unshare(env.registry);
    env.registry = nullptr;
}

int KorvaneClass::ResetSession(int systemReset)
{
    // The request values survive the reset.
    char16_t savedBase[kPathChars];
    llStrCopyW(savedBase, basedirectory);
    char16_t* savedScript = CopyVar(store, u"media.script");
    // A query no page has read yet stays deferred, never built for the copy.
    QueryBuilder builder = querybuilder && store->IsDeferred(u"media.query") ? querybuilder : nullptr;
    void* builderContext = querycontext;
    char16_t* savedQuery = builder ? nullptr : CopyVar(store, u"media.query");
    char16_t* savedURL = llStrDupW(env.baseurl);
    int hadURL = sessionhasurl && savedScript && savedScript[0];
    int hadQuery = sessionhasquery;

    EndSession();
    int ok = 1;
    if (systemReset) {
        if (!GlobalSettingsRecreate()) {
            lasterror = KORVANE_ERROR_PROCESSING;
            ok = 0;
        }
        scratch.mclear();
        store = &env.data;
    }
    if (!InitState())
        ok = 0;
    else {
        // The page's folder as it was, also when it was empty (paths then
        // stay relative to the current folder): no fallback to the bin
        // directory, which would move the fresh session's relative paths.
        const char16_t* base = savedBase;
        const char16_t* url = hadURL ? savedScript : nullptr;
        if (builder)
            InitSession(base, url, builder, builderContext);
        else
            InitSession(base, url, hadQuery ? (savedQuery ? savedQuery : u"") : nullptr);
        if (savedURL) env.SetBaseURL(savedURL);
    }
    llMemFree(savedScript);
    llMemFree(savedQuery);
    llMemFree(savedURL);
    return ok;
}

int KorvaneClass::Reset()
{
    if (!usable) return Refuse(0);
    env.MarkLog();
    return ResetSession(0);
}

int KorvaneClass::SystemReset()
{
    if (!usable) return Refuse(0);
    env.MarkLog();
    int ok = ResetSession(1);
    if (ok) lasterror = KORVANE_ERROR_NONE;
    return ok;
}

int KorvaneClass::GetLastLogError(int* code, const char16_t** message, const char16_t** fullLine)
{
    return env.GetLastLogError(&scratch, code, message, fullLine);
}

void KorvaneClass::SetMarkupRoad(const KorvaneMarkupRoad* road) { markup = road ? road : KorvaneDefaultMarkupRoad(); }

void KorvaneClass::SetOutputDriver(KorvaneOutputDriver driver) { output = driver ? driver : &KorvaneFlashOutput; }

int KorvaneClass::ResolvePath(const char16_t* path, char16_t* out)
{
    return env.ResolvePath(path, out, basedirectory[0] ? basedirectory : nullptr);
}

int KorvaneClass::StartFileOperation(const char16_t* path, char16_t* out)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    if (!ResolvePath(path, out)) {
        lasterror = KORVANE_ERROR_PATH;
        return 0;
    }
    return 1;
}
