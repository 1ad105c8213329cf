// The Flash input's timeline tags: placements, removals, labels, actions,
// sprites, exports, the background colour and the raw tags that name ids.
#include <cmath>
#include <cstring>
#include <new>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/mhash.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "media/byte_code_substitution.h"
#include "media/flash_media_input.h"
#include "movie/clip_actions.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/movie_clip.h"
#include "movie/movie_names.h"
#include "movie/native_object.h"
#include "movie/swf_flags.h"
#include "movie/swf_tags.h"
#include "script/script.h"

namespace {

// The instance name keeps at most 255 bytes plus a terminator, with room added for the UTF-8 mark.
constexpr uint32_t kInstanceNameBytes = 256;  // 255 kept
// The event bit after which a clip action record carries a key code byte.
constexpr uint32_t kKeyPressEvent = 0x20000;

// The first bytes of a tag's body, after its header.
uint32_t HeaderSize(const SwfFileClass& file) { return file.bodyStart - file.tagStart; }

}  // namespace

// Ids below kExportIndexIds use the index table, which holds the 1-based position of the first
// record with that id (0 for none). Other ids, or a table that could not be allocated, fall back
// to a linear scan.
SwfExportEntry* FlashMediaInputClass::FindPendingExport(int32_t newId)
{
    SwfExportEntry* exports = reinterpret_cast<SwfExportEntry*>(pendingExports.mgetstartpointer());
    if (firstPendingExport && newId >= 0 && newId < int32_t(kExportIndexIds)) {
        const uint32_t at = firstPendingExport[newId];
        return at ? &exports[at - 1] : nullptr;
    }
    for (uint32_t i = 0; i < pendingExportCount; ++i)
        if (exports[i].newId == newId) return &exports[i];
    return nullptr;
}

int FlashMediaInputClass::AddPendingExport(const SwfExportEntry& record)
{
    // The table is allocated only on the first add. If that fails, no retry is made and lookups
    // stay linear.
    if (!firstPendingExport && !pendingExportCount) {
        firstPendingExport = static_cast<uint32_t*>(llMemAlloc(kExportIndexIds * sizeof(uint32_t)));
        if (firstPendingExport) std::memset(firstPendingExport, 0, kExportIndexIds * sizeof(uint32_t));
    }
    // Seeking to the end of the written records appends the new one.
    pendingExports.mseek(pendingExportCount * uint32_t(sizeof(SwfExportEntry)));
    if (pendingExports.mwrite(&record, sizeof record) != sizeof record) return 0;
    ++pendingExportCount;
    // Only the first record of an id is indexed. The count after the increment is its 1-based
    // position: the third record, for id 7, sets table[7] = 3, which is exports[2].
    if (firstPendingExport && record.newId >= 0 && record.newId < int32_t(kExportIndexIds) &&
        !firstPendingExport[record.newId])
        firstPendingExport[record.newId] = pendingExportCount;
    return 1;
}

ScriptClass* FlashMediaInputClass::MakeScript(uint32_t count)
{
    ScriptClass* script = new (std::nothrow) ScriptClass();
    if (!script) return nullptr;
    // The code is read in place. SubstituteByteCode may swap in an allocated rewritten copy and
    // its new length, which is freed once the script has taken its byte code.
    const uint8_t* code = file.Pointer();
    uint32_t length = count;
    const int rewritten = SubstituteByteCode(&code, &length, version, env);
    const int ok = script->SetByteCode(code, length);
    if (rewritten) llMemFree(const_cast<uint8_t*>(code));
    // The file moves by the original count, whatever length the rewrite gave.
    file.Skip(count);
    if (!ok) {
        delete script;
        return nullptr;
    }
    return script;
}

void FlashMediaInputClass::GrowClipBounds(uint32_t newId, const Matrix* matrix)
{
    // Only placements in the current clip's first frame grow its bounds.
    if (!currentClip || currentClip->currentFrame != 0) return;
    MovieObjectClass* object = dictionary->GetObject(int32_t(newId), 0);
    if (!object || !object->bounded) return;
    BoundedObjectClass* bounded = static_cast<BoundedObjectClass*>(object);
    Rect* box = bounded->GetBounds();
    // Empty or degenerate objects add nothing to the union.
    if (!box || bounded->IsEmpty() || bounded->IsDegenerate()) return;
    Rect r = *box;
    if (matrix && !llMatrixIsIdentity(matrix)) {
        FloatMatrix m;
        llMatrixToFloatMatrix(matrix, &m);
        llFloatMatrixTransformRect(&m, &r);
    }
    // The first object sets the bounds; later ones are united with them.
    if (currentClip->IsEmpty())
        currentClip->bounds = r;
    else
        llRectUnion(&currentClip->bounds, &r);
}

// --- placements -------------------------------------------------------------------

int FlashMediaInputClass::ImportPlace(int version2)
{
    uint32_t placeFlags = 0;
    uint32_t fileFlags = 0;
    uint32_t depth = 0;
    int32_t id = -1;
    // The old placement tag always has a character and a matrix. Only the new one carries flags
    // for its fields.
    if (!version2) {
        id = MapId(file.ReadU16());
        if (IncludeAtTarget()) return 1;
        depth = file.ReadU16();
        placeFlags = PLACE_ID | PLACE_MATRIX;
    } else {
        fileFlags = file.ReadU8();
        depth = file.ReadU16();
        if (fileFlags & PO2_HAS_CHARACTER) id = MapId(file.ReadU16());
        if (IncludeAtTarget()) return 1;
        if (fileFlags & PO2_MOVE) placeFlags |= PLACE_MOVE;
        if (fileFlags & PO2_HAS_CHARACTER) placeFlags |= PLACE_ID;
    }
    // A character whose id maps to nothing is not placed, and the import goes on.
    if ((placeFlags & PLACE_ID) && id < 0) return 1;  // no id left in the movie
    Matrix matrix;
    llMatrixIdentity(&matrix);
    ColorTransform cxform;
    llColorTransformIdentity(&cxform);
    char name[kInstanceNameBytes + kUtf8NameMarkBytes] = {0};
    uint32_t ratio = 0, clipDepth = 0;
    ClipActionList* actions = nullptr;
    if (!version2) {
        file.ReadMatrix(&matrix);
        // In the old tag the colour transform is optional and present only when bytes remain. It
        // is read without alpha there and with alpha in the new tag.
        if (file.Remaining() > 0) {
            file.ReadCxform(&cxform, 0);
            placeFlags |= PLACE_CXFORM;
        }
    } else {
        if (fileFlags & PO2_HAS_MATRIX) {
            file.ReadMatrix(&matrix);
            placeFlags |= PLACE_MATRIX;
        }
        if (fileFlags & PO2_HAS_CXFORM) {
            file.ReadCxform(&cxform, 1);
            placeFlags |= PLACE_CXFORM;
        }
        if (fileFlags & PO2_HAS_RATIO) {
            ratio = file.ReadU16();
            placeFlags |= PLACE_RATIO;
        }
        if (fileFlags & PO2_HAS_NAME) {
            ReadName(name, sizeof name);
            placeFlags |= PLACE_NAME;
        }
        if (fileFlags & PO2_HAS_CLIP_DEPTH) {
            clipDepth = file.ReadU16();
            placeFlags |= PLACE_CLIP_DEPTH;
        }
        if (fileFlags & PO2_HAS_CLIP_ACTIONS) {
            // A failed read stops the import. Success with no records leaves `actions` null and
            // the flag unset.
            if (!ReadClipActions(&actions)) return 0;
            if (actions) placeFlags |= PLACE_CLIP_ACTIONS;
        }
    }
    MovieObjectClass* object = (placeFlags & PLACE_ID) ? dictionary->GetObject(id, 0) : nullptr;
    if (placeFlags & PLACE_ID) GrowClipBounds(uint32_t(id), (placeFlags & PLACE_MATRIX) ? &matrix : nullptr);
    const int added = currentClip->AddPlace(placeFlags, depth, uint32_t(id), object, &matrix, &cxform,
                                            (placeFlags & PLACE_NAME) ? name : nullptr, ratio, clipDepth, actions);
    // The list is freed here whether or not the placement was added.
    if (actions) {
        FreeClipActions(actions);
        llMemFree(actions);
    }
    // Only a placement that was added counts: an exported character that
    // an included timeline places is still defined through its export.
    if (added && (placeFlags & PLACE_ID)) {
        NotePlaced(id);
        if (SwfExportEntry* pending = FindPendingExport(id)) pending->placed = 1;
    }
    return added;
}

int FlashMediaInputClass::ReadClipActions(ClipActionList** out)
{
    *out = nullptr;
    file.ReadU16();  // reserved
    // From version 6 on, event masks have 32 bits; before that they have 16.
    const int wide = version > 5;
    const uint32_t allEvents = wide ? file.ReadU32() : file.ReadU16();
    ClipActionList* list = static_cast<ClipActionList*>(llMemAlloc(sizeof(ClipActionList)));
    if (!list) return 0;
    ClipActionListInit(list);
    // The players' mask over the events, kept as the file has it.
    list->allEventsKept = 1;
    list->allEvents = allEvents;
    for (;;) {
        const uint32_t events = wide ? file.ReadU32() : file.ReadU16();
        // A zero event mask ends the records.
        if (events == 0 || file.Overrun()) break;
        file.ReadU32();  // the record's size
        uint32_t key = 0;
        if (events & kKeyPressEvent) key = file.ReadU8();
        if (file.Overrun()) break;
        ScriptClass* script = MakeScript(file.ActionListLength());
        // A script or list failure ends the loop, but the records read so far are kept and 1 is
        // still returned.
        if (!script) break;
        if (!ClipActionListAdd(list, events, key, script)) {
            delete script;
            break;
        }
    }
    // A list with no records is freed and `*out` stays null.
    if (list->count == 0) {
        FreeClipActions(list);
        llMemFree(list);
        return 1;
    }
    *out = list;
    return 1;
}

int FlashMediaInputClass::ImportRemove(int version2)
{
    if (IncludeAtTarget()) return 1;
    // The new removal tag has only a depth. The old one has an id and a depth, its unmapped id
    // written as 0.
    if (version2) return currentClip->AddRemove(file.ReadU16(), 0, 0);
    const int32_t id = MapId(file.ReadU16());
    const uint32_t depth = file.ReadU16();
    return currentClip->AddRemove(depth, 1, uint32_t(id < 0 ? 0 : id));
}

int FlashMediaInputClass::ImportLabel()
{
    if (IncludeAtTarget()) return 1;
    char* label = ReadNameCopy();
    if (!label) return 0;
    // The anchor byte is optional; -1 stands for its absence.
    const int32_t anchor = file.Remaining() > 0 ? int32_t(file.ReadU8()) : -1;
    const int ok = currentClip->AddLabel(label, anchor);
    llMemFree(label);
    return ok;
}

// --- actions ---------------------------------------------------------------------------

int FlashMediaInputClass::ImportAction(int init)
{
    uint32_t spriteId = 0;
    // An init action names its sprite first and is read even where IncludeAtTarget would skip
    // frame actions.
    if (init) {
        spriteId = file.ReadU16();
    } else if (IncludeAtTarget()) {
        return 1;
    }
    const uint32_t length = file.ActionListLength();
    // Frame actions with no bytes, or only the end byte 0, are dropped.
    if (!init && (length == 0 || (length == 1 && file.Pointer()[0] == 0))) return 1;
    const int32_t sprite = init ? MapId(spriteId) : -1;
    ScriptClass* script = MakeScript(length);
    if (!script) return 0;
    script->attachment = 0;
    double number = 0.0;
    // The media.flash.version variable overrides the script's version when it is finite and within
    // int range, floored: 7.9 gives 7.
    if (env->data.GetVarDouble(u"media.flash.version", &number) && std::isfinite(number) &&
        std::fabs(number) < 2147483647.0)
        script->version = int32_t(llFloor(number));
    if (!init) {
        int32_t id = -2;
        if (dictionary->Add(script, 0, &id, nullptr, nullptr, 0, nullptr) != DICT_ADDED) {
            delete script;
            return 0;
        }
        return currentClip->AddRef(uint32_t(id));
    }
    MovieObjectClass* object = dictionary->GetObject(sprite, OBJECT_MOVIECLIP);
    MovieClipClass* clip = static_cast<MovieClipClass*>(object);
    // An init action for a sprite that is missing is dropped without error.
    if (!clip) {
        delete script;
        return 1;
    }
    // Only the first init script of a sprite is kept. Its key holds ownid in the high 16 bits and
    // the counter in the low ones: ownid 3 and counter 5 give 0x30005.
    if (!clip->GetInitScript(nullptr))
        clip->SetInitScript(script, (uint32_t(ownid) << 16) | (uint32_t(initCounter) & 0xffffu));
    else
        delete script;
    ++initCounter;
    return 1;
}

// --- sprites -------------------------------------------------------------------------------

int FlashMediaInputClass::ImportSprite()
{
    const uint32_t oldId = file.ReadU16();
    const uint32_t frames = file.ReadU16();
    // A negative id skips the sprite before its clip is made.
    int32_t id = DefinitionId(oldId);
    if (id < 0) return 1;
    MovieClipClass* clip = new (std::nothrow) MovieClipClass();
    if (!clip) return 0;
    DictionaryEntry* entry = nullptr;
    // The clip is added before its tags are read, so that its entry exists during the nested read.
    if (dictionary->Add(clip, 0, &id, &entry, nullptr, 0, nullptr) != DICT_ADDED) {
        delete clip;
        return 0;
    }
    const uint32_t spriteEnd = file.tagEnd;
    // The nested read stops at the sprite's tag end. The outer limit is put back afterwards.
    const uint32_t outer = file.SetContainerEnd(spriteEnd);
    currentClip = clip;
    currentEntry = entry;
    const int result = ReadTags(0);
    file.SetContainerEnd(outer);
    // The current clip goes back to the target clip, not to whatever clip was current before.
    currentClip = targetclip;
    currentEntry = targetentry;
    // The file moves to the sprite's end whatever the nested read consumed.
    file.Seek(spriteEnd);
    if (result < 0) {
        dictionary->ReleaseEntry(entry);
        return 0;
    }
    // Written again as the file has it: its frame count, and no frame end
    // or End that its tags lack.
    clip->KeepFileForm(frames, endedOnShowFrame, endedWithEnd);
    return KeepPlace(id);
}

// --- exports and the stage -------------------------------------------------------------

int FlashMediaInputClass::ImportExports()
{
    const uint32_t count = file.ReadU16();
    for (uint32_t i = 0; i < count && !file.Overrun(); ++i) {
        const uint32_t oldId = file.ReadU16();
        const int32_t id = MapId(oldId);
        char* name = ReadNameCopy();
        if (!name) return 0;
        // Entries that are cut short, unnamed, or for unmapped ids are skipped.
        if (file.Overrun() || !name[0] || id < 0) {
            llMemFree(name);
            continue;
        }
        int32_t exportedId = id;
        DictionaryEntry* existing = dictionary->FindByExportName(name);
        DictionaryEntry* entry = dictionary->FindById(id);
        MovieObjectClass* object = entry ? entry->object : nullptr;
        // The same character already exported under this name needs nothing more.
        if (existing && existing->object && existing->object->id == id) {
            llMemFree(name);
            continue;
        }
        int named = 1;
        // A name held by another character, unless this file exported it, keeps its holder. This
        // file's old id is remapped to that character.
        if (existing && existing->object && !(object && ExportedHere(name))) {
            // The movie's own character of that name wins.
            exportedId = existing->object->id;
            SetIdMapping(oldId, exportedId);
        } else if (existing && existing->object) {
            // The file exports the name again: the later character holds
            // it, as players take it.
            if (!dictionary->MoveExportName(name, entry)) {
                llMemFree(name);
                return 0;
            }
            named = llStrCmpInsensitiveA(object->exportName, name);
        } else if (object && !object->exportName) {
            if (!dictionary->SetExportName(entry, name) || !NoteExportedHere(name)) {
                llMemFree(name);
                return 0;
            }
            if (object->kind == OBJECT_FONT) static_cast<FontClass*>(object)->MarkAll();
        } else if (object) {
            named = 0;
        }
        // A second name of the same character is exported where it stands,
        // the first name kept; so is the name of a character whose
        // definition the writer writes without its name.
        const int exportHere = !named || (object && exportedId == id && !ExportsWithDefinition(object->kind));
        if (exportHere) {
            if (!rootclip || !rootclip->AddExport(uint32_t(id), name) || !NoteExportedHere(name)) {
                llMemFree(name);
                return 0;
            }
        }
        // The record keeps `name` with no copy. Its last field is the placed mark that placements
        // set later.
        const SwfExportEntry record = {exportedId, name, rootclip ? int32_t(rootclip->cursor) : 0, 0};
        if (!AddPendingExport(record)) {
            llMemFree(name);
            return 0;
        }
    }
    return 1;
}

int FlashMediaInputClass::ExportedHere(const char* name) const
{
    return exportedNames && exportedNames->mfind(name, nullptr);
}

int FlashMediaInputClass::NoteExportedHere(const char* name)
{
    if (!exportedNames) {
        exportedNames = new (std::nothrow) MHashClass(kExportedNameBuckets, MHASH_KEY_TEXTA_INSENSITIVE, 0);
        if (!exportedNames) return 0;
        exportedNames->msetgrowth(2);
    }
    // A name is added once. A hash that is not ok fails the call.
    return exportedNames->mok() && (ExportedHere(name) || exportedNames->madd(name, 1));
}

int FlashMediaInputClass::ImportBackground()
{
    // The three colour bytes are always read, so the tag is consumed even when the colour is
    // ignored.
    const uint32_t red = file.ReadU8();
    const uint32_t green = file.ReadU8();
    const uint32_t color = red << 16 | green << 8 | file.ReadU8();
    if (!(flags & MEDIA_BASE_MOVIE) || (flags & MEDIA_INCLUDE)) return 1;
    // Only the base movie, and not an include, sets the colour, and an existing media.Color wins.
    if (env->data.GetEntry(u"media.Color")) return 1;
    static const char16_t kDigits[] = u"0123456789abcdef";
    char16_t text[8] = {u'#'};
    // Six hex digits from the high nibble down: 0x1a2b3c gives "#1a2b3c".
    for (int i = 0; i < 6; ++i) text[1 + i] = kDigits[(color >> (20 - 4 * i)) & 0xf];
    text[7] = 0;
    return env->data.SetVarString(u"media.Color", text);
}

// --- raw tags that name ids --------------------------------------------------------------

int FlashMediaInputClass::ImportRawWithIds()
{
    const uint32_t code = file.tagCode;
    const uint32_t header = HeaderSize(file);
    NativeObjectClass* raw = nullptr;
    switch (code) {
    case SWF_DEFINE_SOUND:
    case SWF_DEFINE_VIDEO_STREAM: {
        return ImportRawDefinition();
    }
    case SWF_START_SOUND:
    case SWF_VIDEO_FRAME: {
        if (IncludeAtTarget()) return 1;
        const int32_t id = MapId(file.ReadU16());
        if (!CopyRawTag(&raw, 0, 1, nullptr, 1)) return 0;
        // The id in the copy is rewritten at the start of the body only when it maps.
        if (id >= 0) {
            PatchId(raw, header, uint32_t(id));
            if (!raw->AddIdReference(uint32_t(id))) return 0;
        }
        return AddRawRef(raw);
    }
    case SWF_NAME_CHARACTER: {
        const int32_t id = MapId(file.ReadU16());
        char* name = ReadNameCopy();
        if (!name) return 0;
        if (!CopyRawTag(&raw, 0, 1, nullptr, 1)) {
            llMemFree(name);
            return 0;
        }
        if (id >= 0) {
            PatchId(raw, header, uint32_t(id));
            DictionaryEntry* entry = dictionary->FindById(id);
            // A non-empty name becomes the character's export name.
            if (entry && entry->object && name[0]) dictionary->SetExportName(entry, name);
            raw->AddIdReference(uint32_t(id));
        }
        llMemFree(name);
        // In an include the name tag is copied but not referenced from the root clip.
        if ((flags & MEDIA_INCLUDE) && currentClip == rootclip) return 1;
        return rootclip && rootclip->AddRef(uint32_t(raw->id));
    }
    case SWF_IMPORT_ASSETS:     // the URL, then {id, name} per asset
    case SWF_IMPORT_ASSETS2: {  // the same with two more bytes after the URL
        // The URL is skipped, and ImportAssets2 adds two more bytes, so that the list starts where
        // PatchIdList reads.
        file.ReadString(nullptr, 0);
        if (code == SWF_IMPORT_ASSETS2) file.Skip(2);
        if (!CopyRawTag(&raw, 0, 1, nullptr, 1)) return 0;
        if (!PatchIdList(raw, kIdImported)) return 0;
        return rootclip && rootclip->AddRef(uint32_t(raw->id));
    }
    case SWF_SYMBOL_CLASS: {  // {id, class name} per symbol, id 0 the movie itself
        if (IncludeAtTarget()) return 1;
        if (!CopyRawTag(&raw, 0, 1, nullptr, 1)) return 0;
        // With use 0 the ids become references of the copy, and id 0 is left as it is.
        if (!PatchIdList(raw, 0)) return 0;
        return AddRawRef(raw);
    }
    default: return 1;
    }
}

int FlashMediaInputClass::PatchIdList(NativeObjectClass* raw, uint8_t use)
{
    const uint32_t count = file.ReadU16();
    for (uint32_t i = 0; i < count && !file.Overrun(); ++i) {
        // The offset is taken before the id, so it is where PatchId writes.
        const uint32_t at = file.Tell() - file.tagStart;
        const uint32_t oldId = file.ReadU16();
        file.ReadString(nullptr, 0);
        // Entries cut short, or id 0 with no use given, are left unpatched.
        if (file.Overrun() || (oldId == 0 && !use)) continue;
        const int32_t id = MapId(oldId);
        if (id < 0) continue;
        PatchId(raw, at, uint32_t(id));
        // With a use, the id is noted rather than made a reference of the copy.
        if (use)
            NoteIdUse(id, use);
        else if (!raw->EnsureIdReference(uint32_t(id)))
            return 0;
    }
    return 1;
}

int FlashMediaInputClass::ImportPlace3()
{
    // Kept as the file's tag (filters, blend modes, class names), its
    // character renumbered and defined before it.
    const uint32_t placeFlags = file.ReadU8();
    const uint32_t moreFlags = file.ReadU8();
    file.ReadU16();  // depth
    // A class name, present when flagged or when an image comes with a character, precedes the
    // character id and must be read first.
    if ((moreFlags & PO3_HAS_CLASS_NAME) || ((moreFlags & PO3_HAS_IMAGE) && (placeFlags & PO2_HAS_CHARACTER)))
        file.ReadString(nullptr, 0);
    int32_t id = -1;
    uint32_t at = 0;
    if (placeFlags & PO2_HAS_CHARACTER) {
        at = file.Tell() - file.tagStart;
        id = MapId(file.ReadU16());
    }
    if (IncludeAtTarget()) return 1;
    Matrix matrix;
    llMatrixIdentity(&matrix);
    if (placeFlags & PO2_HAS_MATRIX) file.ReadMatrix(&matrix);
    NativeObjectClass* raw = nullptr;
    if (!CopyRawTag(&raw, 0, 1, nullptr, 1)) return 0;
    // The copy is patched and the placement counted only if the tag was not cut short.
    if (id >= 0 && !file.Overrun()) {
        PatchId(raw, at, uint32_t(id));
        if (!raw->EnsureIdReference(uint32_t(id))) return 0;
        GrowClipBounds(uint32_t(id), (placeFlags & PO2_HAS_MATRIX) ? &matrix : nullptr);
        NotePlaced(id);
        if (SwfExportEntry* pending = FindPendingExport(id)) pending->placed = 1;
    }
    return AddRawRef(raw);
}

int FlashMediaInputClass::ImportFileAttributes()
{
    // The file's own attributes: the movie's when the file is its base, as
    // the first tag of the movie (the writer puts it there).
    if ((flags & MEDIA_INCLUDE) || targetclip != rootclip || currentClip != targetclip) return 1;
    return CopyRawTag(nullptr, 1, 1, currentClip, 1);
}

int FlashMediaInputClass::ImportRawDefinition()
{
    const uint32_t oldId = file.ReadU16();
    // A tag too short for its id is ignored.
    if (file.Overrun()) return 1;
    const int32_t id = DefinitionId(oldId);
    if (id < 0) return 1;
    NativeObjectClass* raw = RawCopyOfTag();
    if (!raw) return 0;
    // A definition whose bitmap ids cannot be patched is dropped with a warning, and the import
    // goes on.
    if (!PatchBitmapIds(raw)) {
        Log(kLogWarning, kFlashContentUnreadCode,
            u"Flash tag %u (character %u) refers to characters that cannot be renumbered - left out",
            unsigned(file.tagCode), unsigned(oldId));
        delete raw;
        return 1;
    }
    return AddRawDefinition(raw, id);
}

int FlashMediaInputClass::AddRawDefinition(NativeObjectClass* raw, int32_t id)
{
    // The character's id is the first field of the body, so it is patched there before the copy is
    // added.
    PatchId(raw, HeaderSize(file), uint32_t(id));
    DictionaryEntry* entry = nullptr;
    if (dictionary->Add(raw, 0, &id, &entry, nullptr, 0, nullptr) != DICT_ADDED) {
        delete raw;
        return 0;
    }
    entry->families = 1;
    return KeepPlace(id);
}

int FlashMediaInputClass::ImportRawControl()
{
    // A tag that belongs to a definition (its first field the character's
    // id) comes with it, also into an include.
    const uint32_t header = HeaderSize(file);
    const int32_t id = MapId(file.ReadU16());
    NativeObjectClass* raw = nullptr;
    if (!CopyRawTag(&raw, 0, 1, nullptr, 1)) return 0;
    if (id >= 0) {
        PatchId(raw, header, uint32_t(id));
        if (!raw->AddIdReference(uint32_t(id))) return 0;
    }
    return AddRawRef(raw);
}

int FlashMediaInputClass::AddRawRef(NativeObjectClass* raw)
{
    // A clip other than the root is written as a sprite, whose dependencies
    // come from its records: the characters the raw tag names are named
    // there too, so that they are defined before the sprite.
    if (currentClip != rootclip)
        for (uint32_t i = 0; i < raw->ReferenceCount(); ++i)
            if (!currentClip->AddRef(raw->ReferenceAt(i))) return 0;
    // The copy itself is always referenced from the current clip.
    return currentClip->AddRef(uint32_t(raw->id));
}
