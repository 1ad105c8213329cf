// FontStore: construction, shared ownership, the reader/writer lock, the
// font directory and its font-file mapping, and the deferred setup.
#include "movie/font/font_store.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <new>

#include "foundation/directory.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/tick_count.h"
#include "movie/shape.h"

// Index 0 sans, 1 serif, 2 typewriter, each a '|'-separated list of candidate face names.
const char16_t* const kFontDefaultFamilies[3] = {
    u"Arial Unicode MS|MS Gothic|Arial|Bitstream Vera Sans",
    u"MS PMincho|Times New Roman|Bitstream Vera Serif",
    u"MS Mincho|Courier New|Bitstream Vera Sans Mono",
};

FontStore::FontStore()
    : families{nullptr, nullptr, nullptr},
      entries(128 * sizeof(FontCacheEntry), 256 * sizeof(FontCacheEntry), 1.5f),
      entryCount(0),
      fontDirectory{0},
      faceMapping(nullptr),
      fileMapping(nullptr),
      sourceFlags(FONT_SOURCE_SYSTEM_FONTS | FONT_SOURCE_FONT_FILES | FONT_SOURCE_DEFAULT_FAMILIES),
      clockFunction(nullptr),
      resolutionCount(0),
      entryLimit(kFontMaxEntries),
      setupPending(0),
      familyLists{nullptr, nullptr, nullptr},
      scanCount(0)
{
    // A failed allocation here or in MakeMappings is not thrown; IsValid reports it.
    entries.mcreate();
    MakeMappings();
}

FontStore::~FontStore()
{
    // Clear takes the writer lock itself, so it must come before the families and mappings are
    // freed.
    Clear();
    for (char16_t*& family : families) {
        llMemFree(family);
        family = nullptr;
    }
    FreeFamilyLists();
    FreeMappings();
}

FontStore* FontStore::Share()
{
    references.Add();
    return this;
}

void FontStore::Unshare(FontStore* store)
{
    if (!store) return;
    // The store is deleted when Drop reports that the last reference is gone.
    if (store->references.Drop()) delete store;
}

int FontStore::IsValid() const { return entries.store && entries.data && faceMapping && fileMapping; }

int FontStore::MakeMappings()
{
    // Both mappings use case-insensitive wide-text keys.
    faceMapping = new (std::nothrow) MHashClass(73, MHASH_KEY_TEXTW_INSENSITIVE, 1);
    fileMapping = new (std::nothrow) MHashClass(73, MHASH_KEY_TEXTW_INSENSITIVE, 1);
    // A mapping that was made but is not usable is deleted and left null, so IsValid gives 0 and
    // FontFileRegister refuses.
    if (faceMapping && !faceMapping->mok()) {
        delete faceMapping;
        faceMapping = nullptr;
    }
    if (fileMapping && !fileMapping->mok()) {
        delete fileMapping;
        fileMapping = nullptr;
    }
    // The face mapping starts empty, so the count of recorded resolutions starts again.
    resolutionCount = 0;
    return faceMapping && fileMapping;
}

void FontStore::FreeMappings()
{
    delete faceMapping;
    faceMapping = nullptr;
    delete fileMapping;
    fileMapping = nullptr;
}

uint32_t FontStore::Now() const { return clockFunction ? clockFunction() : llTickCount(); }

// --- the lock ------------------------------------------------------------------
//
// A reader/writer lock of the standard library: readers take it together,
// each with one atomic step and without a lock of their own, so lookups of
// many threads never wait for one another; a writer has it alone.

int FontStore::EnterRead()
{
    lock.lock_shared();
    return 1;
}

int FontStore::LeaveRead()
{
    lock.unlock_shared();
    return 1;
}

int FontStore::EnterWrite()
{
    lock.lock();
    return 1;
}

int FontStore::LeaveWrite()
{
    lock.unlock();
    return 1;
}

int FontStore::EnterReadValid(int32_t handle)
{
    if (!EnterRead()) return 0;
    // The handle is checked only once the lock is held, because entries can change while no lock
    // is held; on failure the lock is released, so the caller holds nothing.
    if (ValidHandle(handle)) return 1;
    LeaveRead();
    return 0;
}

int FontStore::EnterWriteValid(int32_t handle)
{
    if (!EnterWrite()) return 0;
    if (ValidHandle(handle)) return 1;
    LeaveWrite();
    return 0;
}

// --- clearing ------------------------------------------------------------------

void FontStore::FreeEntry(FontCacheEntry* entry)
{
    delete entry->glyphs;
    entry->glyphs = nullptr;
    delete entry->outline;
    entry->outline = nullptr;
    delete entry->kerning;
    entry->kerning = nullptr;
    llMemFree(entry->unkernedBits);
    entry->unkernedBits = nullptr;
    if (entry->source.kind == FONT_SOURCE_SYSTEM)
        GdiFontClose(&entry->source);
    else if (entry->source.kind == FONT_SOURCE_FILE)
        FontFileClose(&entry->source);
    // With the kind reset, a second FreeEntry closes nothing.
    entry->source.kind = FONT_SOURCE_NONE;
}

void FontStore::Clear()
{
    int locked = EnterWrite();
    // Every entry is freed, and the face and file mappings are rebuilt empty, so the file
    // registrations from the last scan are gone.
    for (uint32_t i = 0; i < entryCount; ++i) FreeEntry(&entries[i]);
    entryCount = 0;
    MVectorClear(&entries);
    FreeMappings();
    MakeMappings();
    if (locked) LeaveWrite();
}

// --- font directory ------------------------------------------------------------

int FontStore::SetFontDirectory(const char16_t* directory)
{
    // setupLock keeps this from running alongside a deferred setup; only the scan bit is cleared
    // afterwards, and a pending family choice stays pending.
    std::lock_guard<std::mutex> hold(setupLock);
    llStrCopyNW(fontDirectory, directory ? directory : u"", int(sizeof fontDirectory));
    int result = ScanNow();
    setupPending.fetch_and(~FONT_SETUP_SCAN, std::memory_order_release);
    return result;
}

int FontStore::FontFileRegister(const char16_t* family, int32_t style, const char16_t* path, int32_t faceIndex)
{
    if (!fileMapping || !family || !family[0]) return 0;
    char16_t key[96];
    // Only the bold and italic bits are kept, and the character set is -1, so a file face is keyed
    // independently of any character set.
    FontKeyMake(key, 96, family, style & 3, -1);
    char16_t* value = FontFileValueMake(path, faceIndex);
    if (!value) return 0;
    // The mapping owns the value once it is added; it is freed here when the add fails.
    if (!fileMapping->madd(key, uintptr_t(value))) {
        llMemFree(value);
        return 0;
    }
    return 1;
}

int FontStore::ScanFontDirectory()
{
    std::lock_guard<std::mutex> hold(setupLock);
    int result = ScanNow();
    setupPending.fetch_and(~FONT_SETUP_SCAN, std::memory_order_release);
    return result;
}

int FontStore::ScanNow()
{
    // The count rises even when FreeType cannot start.
    scanCount.fetch_add(1, std::memory_order_relaxed);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 0;
    if (!EnterWrite()) {
        FT_Done_FreeType(library);
        return 0;
    }
    // The file mapping is replaced under the writer lock, so lookups never see a half-built map;
    // earlier registrations are discarded.
    delete fileMapping;
    fileMapping = new (std::nothrow) MHashClass(73, MHASH_KEY_TEXTW_INSENSITIVE, 1);
    if (fileMapping && !fileMapping->mok()) {
        delete fileMapping;
        fileMapping = nullptr;
    }
    int result = 0;
    lldirectory dir{};
    // An empty directory, a missing mapping or an unreadable directory lists nothing and gives 0.
    if (fileMapping && fontDirectory[0] && llDirFirst(&dir, fontDirectory)) {
        result = 1;
        char16_t name[kDirNameChars];
        int isDirectory = 0;
        char16_t path[kFontDirectoryChars + 1 + kDirNameChars];
        while (llDirNext(&dir, name, &isDirectory)) {
            if (isDirectory) continue;
            llStrCopyW(path, fontDirectory);
            int length = llStrLenW(path);
            // A separator is added only when missing: "fonts" and "a.ttf" give "fonts/a.ttf",
            // while "fonts/" gets no second slash.
            if (length > 0 && path[length - 1] != u'/') llStrCatW(path, u"/");
            llStrCatW(path, name);
            // Each file's result is ignored; the scan gives 1 once the directory was opened.
            FontFileScan(this, path, library);
        }
        llDirClose(&dir);
    }
    LeaveWrite();
    FT_Done_FreeType(library);
    return result;
}

// --- deferred setup ------------------------------------------------------------

void FontStore::FreeFamilyLists()
{
    for (char16_t*& list : familyLists) {
        llMemFree(list);
        list = nullptr;
    }
}

int FontStore::DeferSetup(const char16_t* directory, const char16_t* const lists[3])
{
    // Copies are made before setupLock is taken, so running out of memory leaves the earlier setup
    // as it was; a null list stays null.
    char16_t* copies[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        if (!lists || !lists[i]) continue;
        copies[i] = llStrDupW(lists[i]);
        if (!copies[i]) {
            for (char16_t* copy : copies) llMemFree(copy);
            return 0;
        }
    }
    std::lock_guard<std::mutex> hold(setupLock);
    FreeFamilyLists();
    for (int i = 0; i < 3; ++i) familyLists[i] = copies[i];
    llStrCopyNW(fontDirectory, directory ? directory : u"", int(sizeof fontDirectory));
    // Both bits are set again, replacing whatever was pending.
    setupPending.store(FONT_SETUP_SCAN | FONT_SETUP_FAMILIES, std::memory_order_release);
    return 1;
}

void FontStore::RunSetup(int parts)
{
    // Only parts both asked for and still pending are done, and each bit is cleared after its
    // work, so SetupPending reports it until then.
    const int pending = setupPending.load(std::memory_order_relaxed) & parts;
    // The families are chosen among the faces of the listed directory.
    if (pending & FONT_SETUP_SCAN) {
        ScanNow();
        setupPending.fetch_and(~FONT_SETUP_SCAN, std::memory_order_release);
    }
    if (pending & FONT_SETUP_FAMILIES) {
        for (int i = 0; i < 3; ++i) ChooseFamily(i, familyLists[i]);
        // ChooseFamily receives null where no list was given.
        FreeFamilyLists();
        setupPending.fetch_and(~FONT_SETUP_FAMILIES, std::memory_order_release);
    }
}

void FontStore::EnsureScanned()
{
    // Without the mutex when nothing is pending; a thread that waited on the lock finds the bit
    // already cleared in RunSetup and does no work again.
    if (!(setupPending.load(std::memory_order_acquire) & FONT_SETUP_SCAN)) return;
    std::lock_guard<std::mutex> hold(setupLock);
    RunSetup(FONT_SETUP_SCAN);
}

void FontStore::EnsureFamilies()
{
    // Any pending bit, the scan alone included, leads into RunSetup.
    if (!setupPending.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(setupLock);
    RunSetup(FONT_SETUP_SCAN | FONT_SETUP_FAMILIES);
}

void FontStore::CompleteSetup() { EnsureFamilies(); }

const FontCacheEntry* FontStore::EntryAt(uint32_t index) const
{
    return index < entryCount ? &entries[index] : nullptr;
}

uint32_t FontStore::MappingCount() const
{
    if (!faceMapping) return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < faceMapping->entries.count; ++i)
        if (faceMapping->entries[i].next != HASHENTRY_EMPTY) count++;
    return count;
}
