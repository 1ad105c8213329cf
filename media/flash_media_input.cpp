// The Flash input: lifecycle, opening and the stage variables, the id map,
// raw tags and the tag loop.
#include "media/flash_media_input.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "engine/out_of_memory.h"
#include "foundation/memory.h"
#include "foundation/mhash.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/movie_names.h"
#include "movie/native_object.h"
#include "movie/shape.h"
#include "movie/swf_tags.h"

namespace {

constexpr uint32_t kIdMapEntries = 0x10000;  // file ids are u16

}  // namespace

FlashMediaInputClass::FlashMediaInputClass()
    : firstTag(0),
      version(0),
      declaredFrames(0),
      rootIsTheFiles(0),
      jpegTables(nullptr),
      jpegTablesLength(0),
      jpegTablesQuality(255),
      idBlocks{},
      idMapCount(0),
      importedFonts(160, 320, 1.5f),
      importedFontCount(0),
      pendingExports(256, 512, 1.5f),
      pendingExportCount(0),
      firstPendingExport(nullptr),
      exportedNames(nullptr),
      textBuffer(1024, 4096, 2.0f),
      currentClip(nullptr),
      currentEntry(nullptr),
      initCounter(0),
      markupRequired(0),
      markupAllowed(1),
      frameLimitReported(0),
      endedOnShowFrame(0),
      endedWithEnd(0),
      resolvingPending(0),
      tagCount(0),
      maxTags(kDefaultMaxFlashTags)
{
}

FlashMediaInputClass::~FlashMediaInputClass()
{
    SwfFontEntry* fonts = reinterpret_cast<SwfFontEntry*>(importedFonts.mgetstartpointer());
    for (uint32_t i = 0; i < importedFontCount; ++i) {
        llMemFree(fonts[i].codes);
        llMemFree(fonts[i].offsets);
        delete fonts[i].shape;
    }
    SwfExportEntry* exports = reinterpret_cast<SwfExportEntry*>(pendingExports.mgetstartpointer());
    for (uint32_t i = 0; i < pendingExportCount; ++i) llMemFree(exports[i].name);
    llMemFree(firstPendingExport);
    delete exportedNames;
    for (int32_t*& block : idBlocks) llMemFree(block);
}

int FlashMediaInputClass::SetScale(double) { return 1; }

int FlashMediaInputClass::Reset()
{
    if (!env || !dictionary || !targetentry || !targetclip) return 0;
    file.Close();
    for (int32_t*& block : idBlocks) {
        llMemFree(block);
        block = nullptr;
    }
    idMapCount = 0;
    SwfFontEntry* fonts = reinterpret_cast<SwfFontEntry*>(importedFonts.mgetstartpointer());
    for (uint32_t i = 0; i < importedFontCount; ++i) {
        llMemFree(fonts[i].codes);
        llMemFree(fonts[i].offsets);
        delete fonts[i].shape;
    }
    importedFonts.mclear();
    importedFontCount = 0;
    jpegTables = nullptr;
    jpegTablesLength = 0;
    jpegTablesQuality = 255;
    return 1;
}

// --- opening ---------------------------------------------------------------------

int FlashMediaInputClass::OpenMemory(const void* data, uint32_t size)
{
    // Sizes above 0x7fffffff are clamped so that OpenTextA's signed length stays non-negative; for
    // example, 0x80000000 becomes 0x7fffffff, and only that many bytes are opened.
    return OpenTextA(static_cast<const char*>(data), int32_t(size > 0x7fffffffu ? 0x7fffffffu : size));
}

int FlashMediaInputClass::OpenTextA(const char* bytes, int32_t length)
{
    // A negative length counts as a failed open without touching the file, and AfterOpen then
    // returns 0.
    const int opened = length >= 0 && file.OpenMemory(bytes, uint32_t(length));
    if (!opened) Log(kLogError, kFlashSourceUnopenedCode, u"Unable to open Flash source");
    return AfterOpen(opened);
}

int FlashMediaInputClass::OpenFileW(const char16_t* path)
{
    const int opened = file.OpenFileW(path);
    if (!opened) {
        // The wide path is converted to 8-bit text for the %hs format; a null path is logged as an
        // empty name.
        char* name = llStrDupAW(path ? path : u"");
        Log(kLogError, kFlashFileUnopenedCode, u"Unable to open Flash file '%hs'", name ? name : "");
        llMemFree(name);
    }
    return AfterOpen(opened);
}

int FlashMediaInputClass::OpenFileA(const char* path)
{
    const int opened = file.OpenFileA(path);
    if (!opened) Log(kLogError, kFlashFileUnopenedCode, u"Unable to open Flash file '%hs'", path ? path : "");
    return AfterOpen(opened);
}

// Each successful open restarts reading at the target clip and entry before the header is read, so
// a reused input does not go on in a sprite of the previous file. The result is the header's: 0
// when it cannot be read.
int FlashMediaInputClass::AfterOpen(int opened)
{
    if (!opened) return 0;
    currentClip = targetclip;
    currentEntry = targetentry;
    initCounter = 0;
    return ReadHeaderVars();
}

namespace {

// Sets the variable to the text unless it is defined already.
int SetUnset(DataStoreClass& data, const char16_t* name, const char16_t* value)
{
    // An existing entry wins whatever its value, and this still counts as success, so the page's
    // own settings override the file's.
    if (data.GetEntry(name)) return 1;
    return data.SetVarString(name, value);
}

int SetUnsetNumber(DataStoreClass& data, const char16_t* name, double value)
{
    char16_t text[40];
    DataStoreClass::PrintDouble(value, text);
    return SetUnset(data, name, text);
}

}  // namespace

// ReadHeader returns the offset of the first tag, or 0 when the header is broken; ParseAll and
// ReserveRecords later seek back to that offset.
int FlashMediaInputClass::ReadHeaderVars()
{
    uint8_t fileVersion = 0;
    Rect frame;
    float rate = 0.0f;
    const uint32_t first = file.ReadHeader(&fileVersion, nullptr, &frame, &rate, &declaredFrames);
    if (first == 0) {
        Log(kLogError, kFlashFileBrokenCode, u"Unable to read Flash file header");
        file.Close();
        return 0;
    }
    firstTag = first;
    version = fileVersion;
    bounds = frame;
    DataStoreClass& data = env->data;
    // Only a base movie that is not an include gives the stage its size, rate, compression and
    // version.
    if ((flags & MEDIA_BASE_MOVIE) && !(flags & MEDIA_INCLUDE)) {
        // The width is the floor of the frame rectangle's span; for example, xmin 0 and xmax 550.7
        // give 550.
        int ok = SetUnsetNumber(data, u"media.width", llFloor(double(frame.xmax) - double(frame.xmin)));
        ok &= SetUnsetNumber(data, u"media.height", llFloor(double(frame.ymax) - double(frame.ymin)));
        // A rate within 0.0001 of zero is stored as the text "0" instead of a printed tiny number.
        ok &= std::fabs(rate) >= 0.0001f ? SetUnsetNumber(data, u"media.framerate", double(rate))
                                         : SetUnset(data, u"media.framerate", u"0");
        ok &= SetUnset(data, u"media.compress", file.IsCompressed() ? u"6" : u"0");
        // The movie is written for the file's version: its action byte code
        // and its texts are made for it.
        ok &= SetUnsetNumber(data, u"media.flashversion", double(fileVersion));
        // A failing variable aborts the open with 0, but the variables set before it stay set.
        if (!ok) return 0;
    }
    double number = 0.0;
    // The variable counts only when its floor is non-zero; for example, 0.5 floors to 0 and markup
    // is not required.
    markupRequired = data.GetVarDouble(setting::kMmlTagRequired.name, &number) && llFloor(number) != 0.0;
    const char16_t* allowed = data.GetVarString(kImportTextMarkupVariable);
    markupAllowed = allowed ? llStrBoolW(allowed, 1) : 1;
    maxTags = kDefaultMaxFlashTags;
    // A negative value keeps the default. Larger values are capped; for example, 5e9 becomes
    // 4294967294.
    if (data.GetVarDouble(kMaxFlashTagsVariable, &number) && number >= 0.0)
        maxTags = number >= double(UINT32_MAX - 1) ? UINT32_MAX - 1 : uint32_t(number);
    // The tag budget starts again with every opened file.
    tagCount = 0;
    return 1;
}

// --- frames --------------------------------------------------------------------------

int FlashMediaInputClass::ParseFrame()
{
    // Each call starts again at the target clip and relies on the file cursor left by the previous
    // call. In stop mode, ReadTags rereads the tag after the frame end, so the next call begins
    // with it.
    currentClip = targetclip;
    currentEntry = targetentry;
    initCounter = 0;
    return ReadTags(1);
}

void FlashMediaInputClass::ReserveRecords()
{
    // About one record per tag of the main timeline: room for them at once
    // saves growing (and copying) the clip's records again and again.
    if ((flags & MEDIA_INCLUDE) || !targetclip || !targetclip->records.store) return;
    // The tag count runs from the first tag until End or a header that cannot be read. Those are
    // the tags the main-timeline loop would meet.
    uint32_t tags = 0;
    file.Seek(firstTag);
    while (file.ReadTagHeader() && file.tagCode != SWF_END) {
        ++tags;
        file.SkipTag();
    }
    // The product is taken in 64 bits so a huge tag count cannot wrap. Only reservations below 256
    // MiB are made; larger ones are skipped and the records grow as they come.
    const uint64_t bytes = (uint64_t(targetclip->records.count) + tags) * sizeof(ControlRecord);
    if (bytes < 0x10000000u) targetclip->records.store->mreserve(uint32_t(bytes));
}

int FlashMediaInputClass::ParseAll()
{
    if (!file.HasFile()) return 0;
    // This must be decided before any record is added: a root that is empty now holds only the
    // file's records afterwards.
    rootIsTheFiles = !(flags & MEDIA_INCLUDE) && targetclip && targetclip == rootclip && targetclip->records.count == 0;
    ReserveRecords();
    file.Seek(firstTag);
    int result;
    // 1 means another frame follows, 0 means End was reached (success), and -1 means an error,
    // which ParseAll returns as 0.
    do {
        result = ParseFrame();
    } while (result == 1);
    return result == 0 ? 1 : 0;
}

int FlashMediaInputClass::DeferTag()
{
    // Only the tag's offsets are kept, so the file must still be open when ResolvePending reads
    // them, which Finish ensures by closing it afterwards.
    pendingTags.push_back(PendingTag{file.tagStart, file.tagEnd});
    return 1;
}

// The reading state (clip, entry, container end) is saved and restored around the replay. Each
// tag's end becomes the container end, so a handler cannot read into the next tag.
// resolvingPending tells the handlers that a font still missing now is final.
int FlashMediaInputClass::ResolvePending()
{
    if (!pendingTags.empty() && file.HasFile()) {
        MovieClipClass* clip = currentClip;
        DictionaryEntry* entry = currentEntry;
        const uint32_t container = file.containerEnd;
        currentClip = targetclip;
        currentEntry = targetentry;
        resolvingPending = 1;
        int ok = 1;
        for (size_t i = 0; ok && i < pendingTags.size(); ++i) {
            file.SetContainerEnd(pendingTags[i].tagEnd);
            file.Seek(pendingTags[i].tagStart);
            if (file.ReadTagHeader()) ok = HandleTag();
        }
        resolvingPending = 0;
        pendingTags.clear();
        file.SetContainerEnd(container);
        currentClip = clip;
        currentEntry = entry;
        if (!ok) return 0;
    }
    return AddStandIns();
}

void FlashMediaInputClass::NoteIdUse(int32_t id, uint8_t use)
{
    if (id < 0 || id >= int32_t(kIdMapEntries)) return;
    if (idUse.empty()) idUse.assign(kIdMapEntries, 0);
    uint8_t& uses = idUse[uint32_t(id)];
    if (use == kIdPlaced && !uses) placedIds.push_back(uint32_t(id));
    uses = uint8_t(uses | use);
}

void FlashMediaInputClass::NotePlaced(int32_t id) { NoteIdUse(id, kIdPlaced); }

int FlashMediaInputClass::IsRawFont(int32_t id)
{
    // A DefineFont3 kept as the file's own tag is a native object, not a font; texts that use it
    // must stay raw too.
    MovieObjectClass* object = dictionary->GetObject(id, OBJECT_NATIVE);
    return object && static_cast<NativeObjectClass*>(object)->tagCode == SWF_DEFINE_FONT3;
}

int FlashMediaInputClass::Finish()
{
    // Texts that came before their fonts; empty shapes for what the file
    // places and never defines (or what could not be read).
    if (!ResolvePending()) LogOutOfMemory(env, u"Flash import");
    // A DefineFont without the DefineFontInfo that names it makes no font.
    const SwfFontEntry* fonts = reinterpret_cast<const SwfFontEntry*>(importedFonts.mgetstartpointer());
    // A font entry that still holds outlines, but whose old id maps to nothing or to a non-font,
    // never met its DefineFontInfo, so it is warned about.
    for (uint32_t i = 0; i < importedFontCount; ++i) {
        const int32_t id = LookupId(uint32_t(fonts[i].oldId));
        if (fonts[i].shape && (id < 0 || !dictionary->GetObject(id, OBJECT_FONT)))
            env->Log(kLogWarning, -1, kTextFontErrorCode,
                     u"Font %u of '%ls' has no DefineFontInfo: its texts are left out", unsigned(fonts[i].oldId),
                     sourcename);
    }
    // Every unplaced export at once: a file may export thousands.
    const SwfExportEntry* exports = reinterpret_cast<const SwfExportEntry*>(pendingExports.mgetstartpointer());
    // These are pointers into the pendingExports store; nothing is appended to it while they are
    // used.
    std::vector<const SwfExportEntry*> unplaced;
    for (uint32_t i = 0; i < pendingExportCount; ++i)
        if (!exports[i].placed) unplaced.push_back(&exports[i]);
    // The root's cursor only moves on while a movie is read; sorted anyway.
    std::stable_sort(unplaced.begin(), unplaced.end(), [](const SwfExportEntry* a, const SwfExportEntry* b) {
        return a->rootPosition < b->rootPosition;
    });
    std::vector<uint32_t> positions, ids;
    for (const SwfExportEntry* entry : unplaced) {
        // A negative root position is inserted at the front.
        positions.push_back(entry->rootPosition < 0 ? 0u : uint32_t(entry->rootPosition));
        ids.push_back(uint32_t(entry->newId));
    }
    // Each unplaced export gets its REF in a single call, with the positions and ids passed as
    // parallel arrays of equal length.
    if (rootclip) rootclip->InsertRefs(positions.data(), ids.data(), uint32_t(ids.size()));
    // A root that holds only the file's records is written with the frame
    // count the file declares, as players count its frames.
    if (rootIsTheFiles && rootclip) rootclip->KeepFileForm(declaredFrames, 1, 1);
    rootIsTheFiles = 0;
    // The file is closed only after the deferred tags have been read back from it.
    file.Close();
    return MediaInputClass::Finish();
}

// --- id map ---------------------------------------------------------------------------

void FlashMediaInputClass::AddIdMapping(uint32_t oldId, int32_t newId)
{
    // Ids are split into blocks of 256; for example, old id 700 lands in block 2, slot 188. A
    // failed allocation leaves the id unmapped, so a later lookup returns -1.
    if (oldId >= kIdMapEntries) return;
    int32_t*& block = idBlocks[oldId / kIdBlockIds];
    if (!block) {
        block = static_cast<int32_t*>(llMemAlloc(kIdBlockIds * sizeof(int32_t)));
        if (!block) return;                                       // the id stays unmapped: it names nothing
        // Every byte 0xff makes every int32 entry -1.
        std::memset(block, 0xff, kIdBlockIds * sizeof(int32_t));  // every entry -1
    }
    block[oldId % kIdBlockIds] = newId;
    // This counts calls, so remapping the same old id counts again.
    ++idMapCount;
}

int32_t FlashMediaInputClass::LookupId(uint32_t oldId) const
{
    if (oldId >= kIdMapEntries) return -1;
    const int32_t* block = idBlocks[oldId / kIdBlockIds];
    return block ? block[oldId % kIdBlockIds] : -1;
}

int32_t FlashMediaInputClass::NewId(uint32_t oldId)
{
    // The file's own id is kept when the dictionary lets it be claimed; otherwise the dictionary's
    // next id is used. A negative result is not mapped.
    int32_t id = dictionary->ClaimId(int32_t(oldId)) ? int32_t(oldId) : dictionary->NextId();
    if (id >= 0) AddIdMapping(oldId, id);
    return id;
}

void FlashMediaInputClass::SetIdMapping(uint32_t oldId, int32_t newId)
{
    // LookupId succeeding means the block exists, so the write cannot hit a null block.
    if (LookupId(oldId) >= 0) idBlocks[oldId / kIdBlockIds][oldId % kIdBlockIds] = newId;
}

int32_t FlashMediaInputClass::MapId(uint32_t oldId)
{
    const int32_t id = LookupId(oldId);
    return id >= 0 ? id : NewId(oldId);
}

int32_t FlashMediaInputClass::DefinitionId(uint32_t oldId)
{
    const int32_t id = LookupId(oldId);
    // A mapping made by a forward reference (no character yet) is used by the definition. If a
    // character already holds it, the file is defining the id again, and NewId remaps the old id
    // so later references reach the new definition.
    return id >= 0 && !dictionary->FindById(id) ? id : NewId(oldId);
}

int FlashMediaInputClass::KeepPlace(int32_t id)
{
    // Includes, sprites being read and failed ids add nothing and still succeed.
    if ((flags & MEDIA_INCLUDE) || currentClip != targetclip || id < 0) return 1;
    return targetclip->AddRef(uint32_t(id));
}

// --- raw tags ---------------------------------------------------------------------------

NativeObjectClass* FlashMediaInputClass::RawCopyOfTag(int withHeader)
{
    // With the header, the copy runs from tagStart; without it, from bodyStart. Either way it ends
    // at tagEnd.
    NativeObjectClass* raw = new (std::nothrow) NativeObjectClass();
    const uint32_t from = withHeader ? file.tagStart : file.bodyStart;
    if (!raw || !raw->SetData(file.Data() + from, file.tagEnd - from)) {
        delete raw;
        return nullptr;
    }
    raw->family = kNativeFamilyFlash;
    raw->tagCode = file.tagCode;
    return raw;
}

int FlashMediaInputClass::CopyRawTag(NativeObjectClass** out, int addRef, int withHeader, MovieClipClass* clip,
                                     int temporary)
{
    NativeObjectClass* raw = RawCopyOfTag(withHeader);
    if (!raw) return 0;
    // Per the header, -2 asks the dictionary for a temporary id and -1 for the next ordinary one;
    // the chosen id comes back through &id.
    int32_t id = temporary ? -2 : -1;
    DictionaryEntry* entry = nullptr;
    if (dictionary->Add(raw, 0, &id, &entry, nullptr, 0, nullptr) != DICT_ADDED) {
        delete raw;
        return 0;
    }
    entry->families = 1;
    // With out, the caller gets the object and reads on from the body; otherwise the cursor moves
    // past the tag.
    if (out)
        *out = raw;
    else
        file.SkipTag();
    if (!addRef) return 1;
    MovieClipClass* where = clip ? clip : rootclip;
    // The REF goes into the given clip or else the root; with neither, the tag stays in the
    // dictionary but 0 is returned.
    return where && where->AddRef(uint32_t(id));
}

int FlashMediaInputClass::PatchId(NativeObjectClass* raw, uint32_t offset, uint32_t id)
{
    uint32_t size = 0;
    uint8_t* bytes = raw ? raw->GetData(&size) : nullptr;
    // Size is checked first so that size - 2 cannot wrap; for example, size 10 allows offsets 0 to
    // 8.
    if (!bytes || size < 2 || offset > size - 2) return 0;
    // Ids above kLastOrdinaryId are clamped to it, since the field holds only 16 bits.
    const uint32_t value = id > kLastOrdinaryId ? uint32_t(kLastOrdinaryId) : id;
    // The id is written low byte first, as a little-endian u16.
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
    return 1;
}

// --- the tag loop ------------------------------------------------------------------------

int FlashMediaInputClass::IncludeAtTarget() const { return (flags & MEDIA_INCLUDE) && currentClip == targetclip; }

// -1 after End has cleared the current clip.
int32_t FlashMediaInputClass::CurrentFrame() const { return currentClip ? int32_t(currentClip->currentFrame) : -1; }

int FlashMediaInputClass::CloseFrame()
{
    // When the frame limit is reached, the frame stays open and later tags go into the last frame;
    // only a negative result other than that fails.
    const int32_t closed = currentClip->ShowFrame();
    if (closed != MovieClipClass::kFrameLimitReached) return closed >= 0 ? 1 : 0;
    // The rest of the timeline goes into its last frame.
    if (!frameLimitReported)
        env->Log(kLogWarning, -1, kFrameLimitCode,
                 u"A timeline holds at most %u frames: later frame ends of '%ls' are ignored",
                 unsigned(MovieClipClass::kMaxFrames), sourcename);
    frameLimitReported = 1;
    return 1;
}

int FlashMediaInputClass::ReadTags(int stopAfterFrame)
{
    // A ShowFrame is held pending until the next tag is seen, so a ShowFrame directly before End
    // closes no frame here; endedOnShowFrame tells the caller it was there.
    int pending = 0;
    for (;;) {
        if (!currentClip) return 0;
        if (!file.ReadTagHeader()) {
            // A sprite ends where its tag ends, also without an End tag (as
            // players take it); the movie itself must end with End.
            if (currentClip != targetclip) {
                // A sprite that ends with its container counts as ended, keeping a pending
                // ShowFrame in endedOnShowFrame.
                endedOnShowFrame = pending;
                endedWithEnd = 0;
                currentClip = nullptr;
                file.Seek(file.containerEnd);
                return 0;
            }
            Log(kLogError, kFlashFileBrokenCode, u"Flash file '%ls' ends without an End tag (cut short at byte %u)",
                sourcename, unsigned(file.Tell()));
            // The main timeline must reach End; reaching its end without one is an error.
            return -1;
        }
        const uint32_t code = file.tagCode;
        endedOnShowFrame = pending;
        if (pending) {
            pending = 0;
            if (code != SWF_END) {
                // An include at the target adds no frames of its own, so its frame ends are
                // dropped.
                if (!IncludeAtTarget() && !CloseFrame()) return -1;
                if (stopAfterFrame) {
                    // In stop mode, the tag after the frame end is read again by the next call.
                    file.RereadTag();
                    return 1;
                }
                // initCounter starts again with each frame; in stop mode ParseFrame resets it
                // instead.
                initCounter = 0;
            }
        }
        if (code == SWF_END) {
            endedWithEnd = 1;
            // An include at the target keeps the current clip, so the target stays current for the
            // caller.
            if (!IncludeAtTarget()) currentClip = nullptr;
            file.SkipTag();
            return 0;
        }
        if (code == SWF_SHOW_FRAME) {
            pending = 1;
            file.SkipTag();
            continue;
        }
        // Past the most tags a file may hold, the rest are skipped: a tag of
        // two bytes can make a character, and a small compressed file holds
        // millions of them.
        if (tagCount >= maxTags) {
            // Only the first tag over the limit is logged; for example, with maxTags 1000, tags 1
            // to 1000 are read, the 1001st logs, and the rest are skipped quietly.
            if (tagCount++ == maxTags)
                env->Log(kLogError, -1, kFlashTagLimitCode,
                         u"'%ls' holds more than %u tags: the rest are left out (system.maxflashtags)", sourcename,
                         unsigned(maxTags));
            file.SkipTag();
            continue;
        }
        ++tagCount;
        // A handler reads inside its tag; the loop goes on after it.
        const uint32_t end = file.tagEnd;
        const uint32_t containerEnd = file.containerEnd;
        const int ok = HandleTag();
        file.SetContainerEnd(containerEnd);
        if (!ok) return -1;
        file.Seek(end);
    }
}

int FlashMediaInputClass::HandleTag()
{
    switch (file.tagCode) {
    case SWF_DEFINE_SHAPE: return ImportShape(1);
    case SWF_DEFINE_SHAPE2: return ImportShape(2);
    case SWF_DEFINE_SHAPE3: return ImportShape(3);
    case SWF_PLACE_OBJECT: return ImportPlace(0);
    case SWF_PLACE_OBJECT2: return ImportPlace(1);
    case SWF_REMOVE_OBJECT: return ImportRemove(0);
    case SWF_REMOVE_OBJECT2: return ImportRemove(1);
    case SWF_DEFINE_BITS: return ImportJpeg(1);
    case SWF_DEFINE_BITS_JPEG2: return ImportJpeg(2);
    case SWF_DEFINE_BITS_JPEG3: return ImportJpeg(3);
    case SWF_DEFINE_BUTTON: return ImportButton(1);
    case SWF_DEFINE_BUTTON2: return ImportButton(2);
    case SWF_JPEG_TABLES: return ImportJpegTables();
    case SWF_SET_BACKGROUND_COLOR: return ImportBackground();
    case SWF_DEFINE_FONT: return ImportFont();
    case SWF_DEFINE_FONT2: return ImportFont2();
    case SWF_DEFINE_TEXT: return ImportText(1);
    case SWF_DEFINE_TEXT2: return ImportText(2);
    case SWF_DO_ACTION: return ImportAction(0);
    case SWF_DO_INIT_ACTION: return ImportAction(1);
    case SWF_DEFINE_FONT_INFO: return ImportFontInfo(1);
    case SWF_DEFINE_FONT_INFO2: return ImportFontInfo(2);
    case SWF_DEFINE_SOUND:
    case SWF_START_SOUND:
    case SWF_NAME_CHARACTER:
    case SWF_IMPORT_ASSETS:
    case SWF_IMPORT_ASSETS2:
    case SWF_SYMBOL_CLASS:
    case SWF_DEFINE_VIDEO_STREAM:
    case SWF_VIDEO_FRAME: return ImportRawWithIds();
    case SWF_DEFINE_BUTTON_SOUND: return ImportButtonSound();
    case SWF_SOUND_STREAM_HEAD:
    case SWF_SOUND_STREAM_BLOCK:
    case SWF_SOUND_STREAM_HEAD2:
    case SWF_SET_TAB_INDEX:
        if (IncludeAtTarget()) return 1;
        return CopyRawTag(nullptr, 1, 1, currentClip, 1);
    case SWF_DEFINE_BITS_LOSSLESS: return ImportLossless(1);
    case SWF_DEFINE_BITS_LOSSLESS2: return ImportLossless(2);
    case SWF_DEFINE_BUTTON_CXFORM: return ImportButtonCxform();
    case SWF_DEFINE_EDIT_TEXT: return ImportEditText();
    // Sprites are read only on the main timeline; a nested DefineSprite returns 1, and the loop
    // seeks past it.
    case SWF_DEFINE_SPRITE: return currentClip == targetclip ? ImportSprite() : 1;
    case SWF_FRAME_LABEL: return ImportLabel();
    case SWF_DEFINE_MORPH_SHAPE: return ImportMorphShape();
    case SWF_EXPORT_ASSETS: return ImportExports();
    case SWF_DEFINE_SHAPE4:
    case SWF_DEFINE_MORPH_SHAPE2:
    case SWF_DEFINE_FONT3:
    case SWF_DEFINE_FONT4:
    case SWF_DEFINE_BINARY_DATA:
    case SWF_DEFINE_BITS_JPEG4: return ImportRawDefinition();
    case SWF_DEFINE_SCALING_GRID:
    case SWF_DEFINE_FONT_ALIGN_ZONES:
    case SWF_CSM_TEXT_SETTINGS:
    case SWF_DEFINE_FONT_NAME: return ImportRawControl();
    case SWF_PLACE_OBJECT3: return ImportPlace3();
    case SWF_FILE_ATTRIBUTES: return ImportFileAttributes();
    default:
        // Unhandled tags are carried through as raw copies with their headers, under temporary
        // ids, with a REF in the current clip. An include at the target drops them.
        if (IncludeAtTarget()) return 1;
        return CopyRawTag(nullptr, 1, 1, currentClip, 1);
    }
}

// --- helpers ---------------------------------------------------------------------------------

void FlashMediaInputClass::Log(int level, int code, const char16_t* format, ...)
{
    if (!env) return;
    va_list args;
    va_start(args, format);
    // Codes 13 to 15 are logged with frame -1; every other code is logged with the current clip's
    // frame.
    const int frame = code >= 13 && code <= 15 ? -1 : CurrentFrame();
    env->VLog(level, frame, code, format, args);
    va_end(args);
}

void FlashMediaInputClass::ReadName(char* out, uint32_t room)
{
    // Before version 6, names are copied as the file's bytes.
    if (version < 6) {
        file.ReadString(out, room);
        return;
    }
    // UTF-8 in the file: Windows-1252 in the movie when that writes the same
    // bytes back, else the file's own bytes (movie_names.h).
    const uint8_t* start = file.Pointer();
    const uint32_t left = file.Remaining();
    uint32_t n = 0;
    while (n < left && start[n]) ++n;
    MovieNameFromUtf8(reinterpret_cast<const char*>(start), n, out, room);
    // Reading a string into no buffer only moves the cursor past the name and its terminator.
    file.ReadString(nullptr, 0);
}

char* FlashMediaInputClass::ReadNameCopy()
{
    // The name's own length: the rest of the tag may hold thousands more.
    const uint8_t* start = file.Pointer();
    const uint32_t left = file.Remaining();
    uint32_t length = 0;
    while (length < left && start[length]) ++length;
    // The room covers the name, the UTF-8 mark bytes and a terminator.
    const uint32_t room = length + kUtf8NameMarkBytes + 1;
    char* name = static_cast<char*>(llMemAlloc(room));
    if (!name) return nullptr;
    ReadName(name, room);
    return name;
}

char16_t* FlashMediaInputClass::DecodeText(const char* bytes, int shiftJis)
{
    if (!bytes) return nullptr;
    // From version 6 the text is UTF-8. Older files are converted from 8-bit text, as Shift-JIS
    // when asked, into a buffer of n + 1 wide characters.
    if (version >= 6) return llStrDupWU8(bytes);
    const size_t n = llStrLenA(bytes);
    char16_t* wide = static_cast<char16_t*>(llMemAlloc((n + 1) * 2));
    if (!wide) return nullptr;
    if (shiftJis)
        llStrConvertWSJIS(wide, bytes, int((n + 1) * 2), u' ');
    else
        llStrConvertWA(wide, bytes, int((n + 1) * 2), u' ');
    return wide;
}
