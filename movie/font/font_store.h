// FontStore: the process-wide cache of opened fonts. Every font character of
// every engine opens its face through it and fetches glyph outlines,
// advances and kerning amounts from it; the store opens each face once
// (installed system fonts, or the font files of its font directory), keeps
// the glyphs it has converted and lets all threads share them. It resolves a
// requested face to an available one (the face itself or a default family),
// keeps the map of font files and reports its content as HTML.
//
// The process store is set up lazily (DeferSetup): the scan of the font
// directory and the choice of the default families wait for the first
// lookup that needs them, so that a process that draws no text never lists
// the installed fonts or opens a font file. That first lookup does the work
// once, whichever threads ask at the same time.
//
// Lifetime: the store is reference counted. Its creator holds the first
// reference; every font character that uses it takes one more (Share) and
// drops it when it is destroyed (Unshare), so a system reset that replaces
// the process store never leaves a font with a freed store. Release the
// creator's reference with Unshare rather than delete.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "foundation/mhash.h"
#include "foundation/mvector.h"
#include "foundation/shared_count.h"
#include "movie/font/font_records.h"
#include "movie/font/font_source.h"
#include "movie/font/glyph_list.h"

class MFileClass;
class ShapeClass;

// Source flags of a store.
enum FontStoreSources : int32_t {
    FONT_SOURCE_SYSTEM_FONTS = 2,
    FONT_SOURCE_FONT_FILES = 4,
    FONT_SOURCE_DEFAULT_FAMILIES = 8,
};

// Results of FontStore::ResolveFace.
enum : int32_t {
    FONT_RESOLVE_NONE = 0,
    FONT_RESOLVE_FACE = 1,
    FONT_RESOLVE_FAMILY = 6,
};

enum FontFamilyIndex : int32_t {
    FONT_FAMILY_SANS = 0,
    FONT_FAMILY_SERIF = 1,
    FONT_FAMILY_TYPEWRITER = 2,
};

// Idle entries older than this may be overwritten by a new face.
constexpr uint32_t kFontEntryIdleMs = 28800000u;
// Bounds of what requests can make the store keep for ever: resolutions
// recorded in the face-name mapping, and open faces (each holds its font
// file open). Beyond the first a resolution is simply not recorded; at the
// second the oldest idle entry is overwritten whatever its age, and with
// none idle the open fails.
constexpr uint32_t kFontMaxResolutions = 4096;
constexpr uint32_t kFontMaxEntries = 256;
// Characters of the font folder's path, terminator included.
constexpr int kFontDirectoryChars = 272;

// What a deferred setup still has to do (FontStore::SetupPending).
enum FontStoreSetup : int32_t {
    FONT_SETUP_SCAN = 1,      // the font directory is not listed yet
    FONT_SETUP_FAMILIES = 2,  // the default families are not chosen yet
};

// The built-in default family lists, index 0 sans, 1 serif, 2 typewriter.
extern const char16_t* const kFontDefaultFamilies[3];

struct FontCacheEntry {
    FontInfo info;
    FontSource source;
    MVector<GlyphRecord>* glyphs;   // sorted by code
    ShapeClass* outline;            // force flag set; 1/1024 em, y down
    MVector<KerningPair>* kerning;  // sorted by first, then second
    int32_t useCount;
    int32_t openCount;
    uint64_t stamp;  // tick count of creation or last release
    // A font file's pairs of codes below 256 that it has no kerning for, one
    // bit each (first * 256 + second), so that a text's pairs ask the file
    // once per process rather than once per request under the writer lock.
    // Null for a system font (its list is complete) or when memory ran out.
    uint8_t* unkernedBits;
};

// Bytes of FontCacheEntry::unkernedBits.
constexpr uint32_t kFontUnkernedBytes = 256 * 256 / 8;

// The millisecond clock of a store (llTickCount by default; tests inject
// their own).
typedef uint32_t (*FontStoreClock)();

class FontStore {
public:
    FontStore();
    ~FontStore();
    FontStore(const FontStore&) = delete;
    FontStore& operator=(const FontStore&) = delete;

    // --- shared ownership -------------------------------------------------
    // Adds a reference and returns the store.
    FontStore* Share();
    // Drops a reference; the last one deletes the store (made with new).
    // Null is ignored.
    static void Unshare(FontStore* store);

    // 1 when construction got every part (lists, mappings).
    int IsValid() const;

    void Clear();
    // Copies at most 259 characters and scans the directory.
    int SetFontDirectory(const char16_t* directory);
    const char16_t* GetFontDirectory() const { return fontDirectory; }
    // Chooses the family now (a deferred choice is made first).
    int SetDefaultFamily(int index, const char16_t* list);
    // The family name, or null (a deferred choice is made first).
    const char16_t* GetDefaultFamily(int index);
    // Keeps the font directory (at most 259 characters) and copies of the
    // three family lists (null: the built-in list), and leaves the scan and
    // SetDefaultFamily(0..2) to the first lookup that needs them: the scan
    // to any font-file lookup or the dump, the families to ResolveFace,
    // Open and GetDefaultFamily, in that order and with the same results as
    // when done at once. 1, or 0 when memory runs out (nothing deferred).
    int DeferSetup(const char16_t* directory, const char16_t* const familyLists[3]);
    // Completes a deferred setup now.
    void CompleteSetup();
    // FONT_SETUP_* bits of what a deferred setup has still to do.
    int SetupPending() const { return setupPending.load(std::memory_order_acquire); }
    // How many times the font directory was listed.
    uint32_t ScanCount() const { return scanCount.load(std::memory_order_relaxed); }
    int ResolveFace(const char16_t* face, int32_t style, int32_t charset, char16_t* resolved, int registerFlag);
    int32_t Open(const char16_t* face, int32_t style, int32_t charset, FontInfo* info);
    int32_t Release(int32_t handle);
    int32_t Close(int32_t handle) { return Release(handle); }
    int32_t GetGlyph(int32_t handle, uint32_t code, MVector<GlyphRecord>* fontGlyphs, ShapeClass* fontShape);
    int GetAdvance(int32_t handle, uint32_t code, int32_t* advance);
    int GetKerning(int32_t handle, uint32_t first, uint32_t second, int32_t* amount);
    void Dump(MFileClass* out);

    // The lock: many readers or one writer. Readers share it without
    // waiting for one another; each returns 1.
    int EnterRead();
    int LeaveRead();
    int EnterWrite();
    int LeaveWrite();

    // Lists the font directory again (a deferred scan is then done).
    int ScanFontDirectory();
    // Registers one face of a font file (called by FontFileScan while the
    // scan holds the writer lock). 1, or 0 when it cannot be stored.
    int FontFileRegister(const char16_t* family, int32_t style, const char16_t* path, int32_t faceIndex);
    int FontFileExists(const char16_t* face, int32_t style, int32_t charset);

    // For tests and the information pages.
    void SetClock(FontStoreClock clock) { clockFunction = clock; }
    // Lowers the bound of open faces (at most kFontMaxEntries).
    void SetEntryLimit(uint32_t limit) { entryLimit = limit < kFontMaxEntries ? limit : kFontMaxEntries; }
    uint32_t EntryCount() const { return entryCount; }
    const FontCacheEntry* EntryAt(uint32_t index) const;
    uint32_t MappingCount() const;

    // --- fields, in this order -------------------------------------------
    std::shared_mutex lock;  // readers and the writer (EnterRead...)
    char16_t* families[3];   // owned, each may be null
    MVector<FontCacheEntry> entries;
    uint32_t entryCount;
    // A bin directory of up to 260 characters with "font/" after it.
    char16_t fontDirectory[kFontDirectoryChars];
    MHashClass* faceMapping;  // request key -> resolution key (owned values)
    MHashClass* fileMapping;  // face key -> file value (owned values)
    int32_t sourceFlags;

private:
    // The deferred setup, each part once (the caller holds no store lock).
    void EnsureScanned();
    void EnsureFamilies();
    // Under setupLock: what is still pending, then the bits cleared.
    void RunSetup(int parts);
    int ScanNow();
    int ChooseFamily(int index, const char16_t* list);
    int ResolveFaceNow(const char16_t* face, int32_t style, int32_t charset, char16_t* resolved, int registerFlag);
    int FontFileExistsNow(const char16_t* face, int32_t style, int32_t charset);
    void FreeFamilyLists();
    int32_t FindEntry(const char16_t* face, int32_t style, int32_t charset) const;
    int32_t AddEntry(const FontInfo& info, const FontSource& source, int32_t useCount, int32_t openCount);
    void FreeEntry(FontCacheEntry* entry);
    int FontFileFind(const char16_t* face, int32_t style, int32_t charset, FontInfo* info, FontSource* source);
    int FontFileLookup(const char16_t* face, int32_t style, int32_t charset, char16_t* value, int valueChars);
    int MakeMappings();
    void FreeMappings();
    uint32_t Now() const;
    int ValidHandle(int32_t handle) const;
    // EnterRead or EnterWrite for the entry of a handle: 0, and nothing
    // held, when the lock is not taken or the handle is not valid under it.
    int EnterReadValid(int32_t handle);
    int EnterWriteValid(int32_t handle);

    SharedCount references;
    FontStoreClock clockFunction;
    uint32_t resolutionCount;
    uint32_t entryLimit;
    // The deferred setup: the lock that makes it happen once, what is left
    // (FONT_SETUP_*), the family lists kept for it (owned, null: built-in).
    std::mutex setupLock;
    std::atomic<int32_t> setupPending;
    char16_t* familyLists[3];
    std::atomic<uint32_t> scanCount;
};

// "%ls/%ls%ls/%x": face (cut to 63 characters), "B" for bold, "I" for
// italic, the character set in lowercase hexadecimal. key has room for
// `chars` characters (at least 80).
void FontKeyMake(char16_t* key, int chars, const char16_t* face, int32_t style, int32_t charset);
// The face of a key: the text before its last two '/' (at most chars - 1).
void FontKeyParse(const char16_t* key, char16_t* face, int chars);
// "%ls*%x": the path and the face index in hexadecimal.
char16_t* FontFileValueMake(const char16_t* path, int32_t faceIndex);
// Splits a value at its last '*' (index 0 when there is none). path has
// room for `chars` characters.
void FontFileValueParse(const char16_t* value, char16_t* path, int chars, int32_t* faceIndex);
// 1 for -1 and 0..255: the character sets a store accepts.
int FontCharsetIsValid(int32_t charset);
