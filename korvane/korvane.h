// KorvaneClass: the engine object behind one web component. It owns one
// session's environment (include stack, log, directories), variables, movie
// (dictionary and root clip) and output, and every operation the component
// offers ends in one of its methods.
//
// Conventions of every public operation: it first marks the log, so that
// GetLastLogError reports only what this operation logged; it returns 1 (or a
// non-negative id or count) on success and 0, -1 or null on failure, leaving
// the last error code (never cleared by later successes; only construction
// and a successful SystemReset set it to 0); texts and buffers it returns
// stay valid until the next operation.
#pragma once

#include <cstdint>

#include "engine/cache_index.h"
#include "engine/env_store.h"
#include "engine/family_type.h"
#include "foundation/mfile.h"

class DataStoreClass;
class DictionaryClass;
class MovieClipClass;
struct DictionaryEntry;
struct korvaneglobalsettings;

// Last error codes (the only values the engine writes).
enum KorvaneError : int {
    KORVANE_ERROR_NONE = 0,
    KORVANE_ERROR_PATH = 1,        // a file or path is not accessible, or cannot be written
    KORVANE_ERROR_ARGUMENT = 2,    // bad argument; parse, compile or format failure
    KORVANE_ERROR_PROCESSING = 3,  // generation, the clock, the process-wide settings
    KORVANE_ERROR_MEMORY = 20,
};

// Host kinds given to the constructor. The component registry exists only for
// kinds 10..14; the web component passes 19.
constexpr int kHostKindWebComponent = 19;

// Include flags of the media inputs.
enum KorvaneIncludeFlags : int {
    INCLUDE_BASE_MOVIE = 0x1,
    INCLUDE_DEFINITIONS_ONLY = 0x2,
    INCLUDE_SKIP_PREPASS = 0x4,
    INCLUDE_SHOWS_LOG = 0x8,  // the debug overlay: only the document's errors are logged
    INCLUDE_GENERATORS = 0x10000,
    INCLUDE_AT_FRAME_START = 0x20000,
    INCLUDE_COPY_BOUNDS = 0x40000,
};

// The markup subsystem's entry points as the engine calls them (file and
// memory documents; 1 parsed, 0 failed with the reason logged). Tests and
// the wiring of the markup subsystem replace the defaults.
struct KorvaneMarkupRoad {
    int (*parseFile)(const char16_t* path, int flags, double scale, uint32_t frame, DictionaryEntry* target,
                     DictionaryClass* dictionary, EnvStoreClass* env);
    int (*parseMemory)(const void* data, uint32_t size, const char16_t* sourceName, int flags, double scale,
                       uint32_t frame, DictionaryEntry* target, DictionaryClass* dictionary, EnvStoreClass* env);
};

// Results of an output driver.
enum KorvaneOutputResult : int {
    KORVANE_OUTPUT_OK = 1,
    KORVANE_OUTPUT_REFUSED = 0,        // could not be made, or refused the root or settings
    KORVANE_OUTPUT_WRITE_FAILED = -1,  // the frames could not be written
};

// Writes the movie of the root entry; on success *data is a block of *size
// bytes that the caller frees with llMemFree.
typedef int (*KorvaneOutputDriver)(DictionaryClass* dictionary, DictionaryEntry* root, EnvStoreClass* env,
                                   uint8_t** data, uint32_t* size);

// The driver of the Flash writer (korvane_output_driver.cpp).
int KorvaneFlashOutput(DictionaryClass* dictionary, DictionaryEntry* root, EnvStoreClass* env, uint8_t** data,
                       uint32_t* size);
// The markup subsystem's road (korvane_markup_road.cpp).
const KorvaneMarkupRoad* KorvaneDefaultMarkupRoad();

// The markup of the built-in debug overlay (korvane_debug_window.cpp).
const char16_t* KorvaneBuiltInOverlayMarkup();

// One output family's slot.
struct korvaneoutputslot {
    static constexpr int kCacheKeyChars = 160;  // 159 and a terminator
    static constexpr int kExpiryChars = 15;     // 14 digits and a terminator

    uint8_t* movie;  // owned (llMemFree), null when none
    uint32_t moviesize;
    int32_t overlayid;  // the debug overlay clip of this session, -1 none
    char16_t cachekey[kCacheKeyChars];
    char16_t expiry[kExpiryChars];  // empty: the next generation is not cached
};

class KorvaneClass {
public:
    static constexpr int kPathChars = EnvStoreClass::kPathChars;
    static constexpr uint32_t kScratchBytes = 8192;
    static constexpr int kSessionKeyChars = 25;  // 24 hexadecimal digits and a terminator

    KorvaneClass(const char16_t* binDirectory, int hostKind);
    ~KorvaneClass();
    KorvaneClass(const KorvaneClass&) = delete;
    KorvaneClass& operator=(const KorvaneClass&) = delete;

    // --- session ----------------------------------------------------------
    // Request values: base directory (null: the bin directory), the page's
    // own URL (null: none) and the query (null: none). Always 1.
    int InitSession(const char16_t* baseDirectory, const char16_t* ownURL, const char16_t* query);
    // The same with a query its host builds only when a page reads it (a
    // posted form may be megabytes): media.query, media.location and
    // media.self are deferred variables, computed from the builder's text
    // when first read. The builder returns new UTF-16 text (llMemFree), or
    // null when memory fails; it and its context must stay valid while the
    // engine's sessions may read them (a reset keeps a query not yet read
    // deferred).
    typedef char16_t* (*QueryBuilder)(void* context);
    int InitSession(const char16_t* baseDirectory, const char16_t* ownURL, QueryBuilder builder, void* context);
    // A new session for the same page. 1, or 0 (error 20).
    int Reset();
    // Rebuilds the process-wide stores, then as Reset; the last error becomes
    // 0 on success.
    int SystemReset();

    // --- templates and timeline --------------------------------------------
    int Include(const char16_t* path);
    int LoadMedia(const char16_t* path, const char16_t* instanceName);
    int ParseMML(const char16_t* text, const char16_t* instanceName);
    int ShowFrame(int count);
    int SetFrame(int frame);
    int GetFrame();
    int GetNumFrames();

    // --- variables ------------------------------------------------------------
    int SetVarString(const char16_t* name, const char16_t* value);
    // A request's value, UTF-8 text stored as data from outside
    // (DataStoreClass::SetVarOutsideU8): decoded once, into the store.
    int SetOutsideVarU8(const char16_t* name, const char* value);
    const char16_t* GetVarString(const char16_t* name);
    int GetVarBool(const char16_t* name, int def);
    int LoadVar(const char16_t* path);

    // --- data sets (forwarders to the store's data-set operations) ----------
    int MakeDataSet(const char16_t* name, const char16_t* header);
    int AddDataSetRow(const char16_t* row);
    int AddDataSetColumn(const char16_t* name, const char16_t* column, int firstRow, const char16_t* values);
    int AddDataSetValue(const char16_t* name, const char16_t* column, int row, const char16_t* value);
    int CreateDataSetFromString(const char16_t* name, const char16_t* text);
    int XMLDataSetFromString(const char16_t* name, const char16_t* rowTag, const char16_t* columns,
                             const char16_t* xml);
    int LoadDataSet(const char16_t* name, const char16_t* path);
    int LoadXMLDataSet(const char16_t* name, const char16_t* rowTag, const char16_t* columns, const char16_t* path);
    int GetDataSetColumnCount(const char16_t* name);
    int GetDataSetRowCount(const char16_t* name);
    const char16_t* GetDataSetValue(const char16_t* name, const char16_t* column, int row);

    // --- publishing and page scripts ------------------------------------------
    // Each compiles its text into a frame script on the root clip's current
    // frame. Null format, array or instance: none. 1, or 0 with the last error
    // (PublishVar and Script: 2 a bad name or compile failure; PublishDataSet:
    // 1 no such data set or no rows, 2 a bad range or name, 3 compile failure;
    // all: 20 memory).
    int PublishVar(const char16_t* names, const char16_t* format, const char16_t* array, const char16_t* instance);
    int PublishDataSet(const char16_t* name, const char16_t* format, const char16_t* array, const char16_t* instance);
    int Script(const char16_t* source);
    // One statement into the text buffer (see script/publishing.h): 1
    // appended; 0 no existing variable or cell with text (nothing appended);
    // -1 memory. Not operations: they neither mark the log nor set the last
    // error.
    int PublishVarValue(MFileClass* text, const char16_t* name, const char16_t* array, const char16_t* namedArray,
                        uint32_t position, const char16_t* instance);
    int PublishDataSetCell(MFileClass* text, const char16_t* cellName, const char16_t* column, const char16_t* array,
                           const char16_t* namedArray, uint32_t row, uint32_t columnPosition, const char16_t* instance);

    // --- log and last error ---------------------------------------------------
    // The first error record logged by the previous operation (see
    // EnvStoreClass::GetLastLogError). Not an operation: it does not mark.
    int GetLastLogError(int* code, const char16_t** message, const char16_t** fullLine);
    int GetLastError() const { return lasterror; }

    // --- generation, output and cache -----------------------------------------
    static int StringToFamilyType(const char16_t* word) { return ::StringToFamilyType(word); }
    int Generate(int family, const uint8_t** movie, uint32_t* size);
    int GenerateToFile(const char16_t* path, int family);
    // Expiry: digits (an absolute local time, missing leading digits taken
    // from now) or '+' (or "++") and digits (a duration from now), at most
    // 14 characters.
    int CacheOnGenerate(const char16_t* reference, const char16_t* expiry, int family);
    // 1 when the text has the form of an expiry CacheOnGenerate takes: at
    // most 14 characters, one or two leading '+' (a duration) or none (a
    // time), the rest digits.
    static int IsExpiryText(const char16_t* text);
    // 1 a valid cached movie (in the scratch buffer); 0 none or expired; -1 failure.
    int LoadFromCache(const char16_t* reference, int family, const uint8_t** bytes, uint32_t* size);
    // 1 a valid cached movie: the path of its file (kPathChars) and the
    // seconds it stays valid; 0 none, expired (an expired file removed) or
    // empty; -1 failure. The file may be replaced or removed at any time:
    // open it once and read only from what was opened.
    int FindCachedMovie(const char16_t* reference, int family, char16_t* path, long long* secondsLeft);
    // 1 a file deleted; 0 none; -1 no cache directory.
    int DeleteCached(const char16_t* reference, int family);
    int WriteCache(const char16_t* key, const char16_t* expiry, int family, const uint8_t* bytes, uint32_t size);
    // 1 the page (wide text in the scratch buffer, length in characters); 0
    // the request is the movie's own; -1 failure.
    int GenerateHTMLFirst(const char16_t* page, const char16_t** text, uint32_t* length, int family);
    int AddDebugWindow(int family);
    int LoadMediaClip(const char16_t* path, const char16_t* instanceName, int flags, int32_t value);
    // The source name (shown in log records) defaults to the page's
    // "Create scripting command".
    int ParseMMLClip(const char16_t* text, uint32_t bytes, const char16_t* instanceName, int flags, int32_t value,
                     const char16_t* sourceName = nullptr);

    // --- downloads and information pages -------------------------------------
    // The body of an "http://" URL (written so, in lower case) in the scratch
    // buffer, downloaded once per session (EnvStoreClass::ResolvePath). 1; 0
    // with error 2 for any other URL, error 1 when the download fails or the
    // body is empty, error 20 when memory runs out.
    int HTTPGet(const char16_t* url, const uint8_t** bytes, uint32_t* size);
    // The information page (HTML, wide text in the scratch buffer): the
    // directories and whether they exist, the stage and system settings and
    // the cached fonts; every path, name and value is escaped. Null when
    // memory runs out (error 20).
    const char16_t* Info();
    // The font store's report alone (HTML, wide text in the scratch buffer).
    const char16_t* ListFonts();

    // --- access for the component and the other engine parts -----------------
    EnvStoreClass* GetEnvironment() { return &env; }
    DataStoreClass* GetStore() { return store; }
    DictionaryClass* GetDictionary() { return dictionary; }
    MovieClipClass* GetRoot() { return root; }
    const char16_t* GetBinDirectory() const { return bindirectory; }
    const char16_t* GetBaseDirectory() const { return basedirectory; }
    const korvaneoutputslot& GetSlot(int family) const { return slots[IsFamilyType(family) ? family : FAMILY_OTHER]; }
    int IsModified() const { return modified; }
    int IsUsable() const { return usable; }
    // The session's cache key (computed on first use).
    const char16_t* GetSessionCacheKey();
    void SetMarkupRoad(const KorvaneMarkupRoad* road);
    void SetOutputDriver(KorvaneOutputDriver driver);

    // 1 when the query holds "&_media" followed by its end or '&'.
    static int QueryHasMediaMarker(const char16_t* query);

private:
    int Ready() const { return usable && root; }
    int Refuse(int result);
    int InitState();
    int ResetSession(int systemReset);
    // The request values that hold the query (media.query, media.location
    // and media.self: bits 1, 2 and 4 of which); without a location the
    // last two are empty.
    void SetQueryValues(const char16_t* pagePath, const char16_t* query, int hasLocation, unsigned which);
    // The store's deferred source while a session's query is deferred: the
    // three request values that hold the query, else the source the
    // session's defaults set (chainedsource).
    static void DeferredRequestValue(void* context, DataStoreClass* store, const char16_t* name);
    void EndSession();
    void FreeSlots();
    void SetBaseDirectory(const char16_t* path);
    int ResolvePath(const char16_t* path, char16_t* out);
    // The start of an operation on a file a page names: refused when the
    // engine is not ready, the log marked, the path resolved into out
    // (kPathChars), else error KORVANE_ERROR_PATH. 1 to go on, else 0.
    int StartFileOperation(const char16_t* path, char16_t* out);
    // The start of a write of a variable: refused when the engine is not
    // ready, the log marked, the name without blanks and braces into clean
    // (kMaxNameLength + 1), else error KORVANE_ERROR_ARGUMENT. 1 to go on.
    int StartVarWrite(const char16_t* name, char16_t* clean);
    void CloseDataSet();
    int CreateClip(DictionaryEntry** entry, int32_t* id);
    void ReleaseClip(DictionaryEntry* entry);
    int PlaceClip(int32_t id, DictionaryEntry* entry, const char16_t* instanceName);
    int LoadIntoNamedClip(const char16_t* path, const char16_t* text, uint32_t bytes, const char16_t* sourceName,
                          const char16_t* instanceName, int flags, int32_t families);
    int RunOutput(int family);
    int CacheKeyFromReference(const char16_t* reference, char16_t* out);
    int CacheDirectory(char16_t* out);
    int FindCached(const char16_t* key, int family, char16_t* path, char16_t* expiry);
    int RemoveCached(const char16_t* path);
    CacheFolderLimits CacheLimits();
    // 1 stored; 0 not, *failure (when given) the errno of a write that
    // failed, or 0 when nothing was written (a bad key or expiry, a movie
    // larger than system.cachemaxbytes).
    int WriteCacheFile(const char16_t* key, const char16_t* expiry, int family, const uint8_t* bytes, uint32_t size,
                       int* failure = nullptr);
    // Stores the movie just made as the slot's cache key and expiry ask;
    // a store that begins or ends a run of failures is told.
    void StoreGenerated(int family);

    // --- state -------------------------------------------------------------------
    char16_t basedirectory[kPathChars];
    EnvStoreClass env;
    DataStoreClass* store;
    DictionaryClass* dictionary;
    MovieClipClass* root;
    DictionaryEntry* rootentry;
    korvaneglobalsettings* settings;
    MFileClass scratch;
    korvaneoutputslot slots[kFamilyCount];
    int lasterror;
    double twipsperpixel;
    int modified;
    char16_t sessionkey[kSessionKeyChars];
    char16_t bindirectory[kPathChars];  // the process bin directory, copied
    int usable;                         // 0 when the process record could not be made
    int sessionhasquery;                // InitSession was given a query (possibly empty)
    int sessionhasurl;                  // InitSession was given an own URL
    QueryBuilder querybuilder;          // the deferred query's builder, null: none
    void* querycontext;
    char16_t* deferredpage;  // the page path of a deferred query's values (owned)
    DataStoreDeferredSource chainedsource;
    void* chainedcontext;
    const KorvaneMarkupRoad* markup;
    KorvaneOutputDriver output;
};
