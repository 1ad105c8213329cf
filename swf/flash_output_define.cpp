// The Flash output driver: definitions with their dependencies, sprites,
// init actions and sounds.
#include <cassert>
#include <cstring>

#include "engine/env_store.h"
#include "movie/button.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/morph_shape.h"
#include "movie/movie_clip.h"
#include "movie/shape.h"
#include "swf/flash_output.h"
#include "swf/text_tag_encoders.h"
#include "script/script.h"

namespace {

uint32_t ReadU32At(const MFileClass& file, uint32_t index)
{
    uint32_t value = 0;
    std::memcpy(&value, file.mgetstartpointer() + 4u * index, 4);
    return value;
}

MovieClipClass* ReadClipAt(const MFileClass& file, uint32_t index)
{
    MovieClipClass* clip = nullptr;
    std::memcpy(&clip, file.mgetstartpointer() + sizeof(clip) * index, sizeof(clip));
    return clip;
}

bool IsTemporary(uint32_t id) { return id >= static_cast<uint32_t>(kFirstTempId); }
static_assert(uint32_t(kFirstTempId) == FlashOutputClass::kWrittenBitIds, "a bit for every id that is not temporary");

}  // namespace

int FlashOutputClass::IsWritten(uint32_t id)
{
    return id < kWrittenBitIds ? (writtenBits[id >> 3] >> (id & 7)) & 1 : 0;
}

void FlashOutputClass::MarkWritten(uint32_t id)
{
    assert(id < kWrittenBitIds && "temporary ids are written at every use");
    if (id < kWrittenBitIds) writtenBits[id >> 3] = uint8_t(writtenBits[id >> 3] | (1u << (id & 7)));
}

int FlashOutputClass::IsWrittenLeaf(uint32_t id)
{
    if (id >= kWrittenBitIds || !IsWritten(id)) return 0;
    const uint8_t bit = uint8_t(1u << (id & 7));
    if (!(leafKnownBits[id >> 3] & bit)) {
        // Asked once: what the character's CollectIds lists, appended past
        // the references being checked and taken away again. A character
        // the dictionary does not hold references nothing.
        const uint32_t end = dependencies.position;
        DictionaryEntry* entry = dictionary->FindById(static_cast<int32_t>(id));
        if (entry && entry->object) entry->object->CollectIds(&dependencies);
        if (dependencies.position == end) leafBits[id >> 3] = uint8_t(leafBits[id >> 3] | bit);
        dependencies.mtruncate(end);
        leafKnownBits[id >> 3] = uint8_t(leafKnownBits[id >> 3] | bit);
    }
    return (leafBits[id >> 3] & bit) ? 1 : 0;
}

int FlashOutputClass::NeedsOnlyWrittenLeaves(DictionaryEntry* entry)
{
    // Clips and buttons hold placements of other characters: their lists
    // are long and seldom all written, and one that is not would be asked
    // for it again by the walk.
    const MovieObjectClass* object = entry->object;
    if (!object || object->kind == OBJECT_MOVIECLIP || object->kind == OBJECT_BUTTON) return 0;
    dependencies.mclear();
    entry->object->CollectIds(&dependencies);
    if (dependencies.position % 4 != 0) return 0;
    const uint32_t count = dependencies.position / 4;
    for (uint32_t i = 0; i < count; ++i)
        if (!IsWrittenLeaf(ReadU32At(dependencies, i))) return 0;
    return 1;
}

int FlashOutputClass::Define(uint32_t id)
{
    if (!dictionary) return 0;
    if (!IsTemporary(id) && IsWritten(id)) return 1;
    // A character whose references are all written and reference nothing
    // themselves (a text and its font, a shape of plain fills): its
    // dependency list would hold only ids the loop below passes over (and
    // no cycle to tell of), so it is not made.
    if (!IsTemporary(id)) {
        DictionaryEntry* entry = dictionary->FindById(static_cast<int32_t>(id));
        if (entry && NeedsOnlyWrittenLeaves(entry)) {
            if (!DefineObject(entry)) return 0;
            MarkWritten(id);
            return 1;
        }
    }
    dependencies.mclear();
    const int n = dictionary->CollectDependencies(static_cast<int32_t>(id), &dependencies);
    if (n <= 0) {
        outOfMemory = 1;
        return 0;
    }
    // Everything the character needs, deepest first. Frame scripts are not
    // definitions: a clip's scripts are written inside its sprite, in the
    // place of their records.
    for (int k = n - 1; k >= 1; --k) {
        const uint32_t dep = ReadU32At(dependencies, static_cast<uint32_t>(k));
        if (!IsTemporary(dep) && IsWritten(dep)) continue;
        MovieObjectClass* object = dictionary->GetObject(static_cast<int32_t>(dep), 0);
        if (object && object->kind == OBJECT_SCRIPT) continue;
        if (!DefineById(dep)) return 0;
        if (!IsTemporary(dep)) MarkWritten(dep);
    }
    if (!IsTemporary(id) && IsWritten(id)) return 1;
    if (!DefineById(id)) return 0;
    if (!IsTemporary(id)) MarkWritten(id);
    return 1;
}

int FlashOutputClass::DefineById(uint32_t id)
{
    DictionaryEntry* entry = dictionary ? dictionary->FindById(static_cast<int32_t>(id)) : nullptr;
    if (!entry) return 1;
    return DefineObject(entry);
}

int FlashOutputClass::DefineObject(DictionaryEntry* entry)
{
    if (!(entry->families & 1) || !entry->object) return 1;
    MovieObjectClass* object = entry->object;
    if (object == rootClip || (rootEntry && entry == rootEntry)) return 1;
    const uint32_t id = object->id > 64999 ? kSwfMaxId : static_cast<uint32_t>(object->id);
    // A font's output tables are built in the movie's code page, so the
    // code page comes first; its static texts, prepared after it, find
    // their glyphs in the same order.
    if (object->kind == OBJECT_FONT) {
        FontClass* font = static_cast<FontClass*>(object);
        font->SetCodePage(FontCodePageFor(font, writer.version));
    }
    if (object->Prepare() < 0) {
        LogError(u"Character %u (%hs) could not be prepared", static_cast<unsigned>(id), ObjectKindName(object->kind));
        return 0;
    }
    int ok = 1;
    switch (object->kind) {
    case OBJECT_SHAPE: ok = writer.DefineShape(id, static_cast<ShapeClass*>(object)); break;
    case OBJECT_MORPH_SHAPE: ok = writer.DefineMorphShape(id, static_cast<MorphShapeClass*>(object)); break;
    case OBJECT_MOVIECLIP: ok = DefineSprite(id, static_cast<MovieClipClass*>(object)); break;
    case OBJECT_SCRIPT: {
        ScriptClass* script = static_cast<ScriptClass*>(object);
        if (script->attachment == 0) ok = writer.DoAction(script, -1);
        break;
    }
    case OBJECT_BUTTON: ok = DefineButtonOf(id, static_cast<ButtonClass*>(object)); break;
    default: ok = DefineMediaKind(object, id); break;
    }
    if (!ok) {
        LogError(u"Character %u (%hs) could not be written", static_cast<unsigned>(id), ObjectKindName(object->kind));
        return 0;
    }
    // ExportAssets is no control tag: never inside a sprite's body.
    if (object->exportName && !writer.InSprite() && ExportsWithDefinition(object->kind) && !WritesNothing(object->id))
        writer.ExportAssets(id, object->exportName);
    return 1;
}

int FlashOutputClass::DefineScriptInPlace(uint32_t id)
{
    if (!IsTemporary(id) && IsWritten(id)) return 1;
    DictionaryEntry* entry = dictionary->FindById(static_cast<int32_t>(id));
    if (!entry) return 1;
    if (!DefineObject(entry)) return 0;
    if (!IsTemporary(id)) MarkWritten(id);
    return 1;
}

int FlashOutputClass::WriteSpriteRecord(ControlRecord* record)
{
    switch (record->type) {
    case CONTROL_PLACE:
        // The placed characters are dependencies of the clip, defined before it.
        writer.Place(record->place);
        return 1;
    case CONTROL_REMOVE: writer.Remove(record->remove); return 1;
    case CONTROL_REF: {
        // Only frame scripts (as DoAction in the sprite's frame) and raw
        // control tags kept under temporary ids are written here; every other
        // character was defined before the sprite.
        MovieObjectClass* object = dictionary->GetObject(static_cast<int32_t>(record->ref.id), 0);
        if (object && object->kind == OBJECT_SCRIPT) return DefineScriptInPlace(record->ref.id);
        if (object && object->kind == OBJECT_NATIVE && IsTemporary(record->ref.id))
            return DefineScriptInPlace(record->ref.id);
        return 1;
    }
    case CONTROL_SHOW_FRAME: writer.ShowFrame(); return 1;
    case CONTROL_LABEL: writer.FrameLabel(record->label.label, record->label.anchor); return 1;
    case CONTROL_AUDIO: return WriteSound(record->audio, 1);
    default: return 1;  // exports are not written inside sprites
    }
}

int FlashOutputClass::DefineSprite(uint32_t id, MovieClipClass* clip)
{
    spriteStream.soundId = -1;
    currentStream = &spriteStream;
    if (!writer.BeginSprite(id)) {
        currentStream = &rootStream;
        return 0;
    }
    for (uint32_t i = 0; i < clip->records.count; ++i) {
        ControlRecord* record = clip->RecordAt(i);
        if (!record) break;
        if (!WriteSpriteRecord(record)) {
            writer.EndSprite();
            currentStream = &rootStream;
            return 0;
        }
    }
    // The open frame is closed and the sprite ended, unless it is a
    // sprite of an imported movie, which keeps the form of its file.
    const SpriteFileForm& form = clip->fileForm;
    if (!form.kept || form.endsWithShowFrame) writer.ShowFrame();
    if (!form.kept || form.endsWithEnd) writer.End();
    writer.EndSprite(form.kept ? int32_t(form.frames) : -1);
    uint32_t order = 0;
    if (clip->GetInitScript(&order)) {
        pendingInit.mseek(static_cast<uint32_t>(sizeof(clip)) * pendingCount);
        if (pendingInit.mwrite(&clip, sizeof(clip)) == sizeof(clip))
            ++pendingCount;
        else
            outOfMemory = 1;
    }
    currentStream = &rootStream;
    return 1;
}

int FlashOutputClass::FlushInitActions()
{
    // Taken items are nulled; the queue is emptied at the end.
    for (;;) {
        int32_t best = -1;
        uint32_t bestOrder = 0;
        for (uint32_t i = 0; i < pendingCount; ++i) {
            MovieClipClass* clip = ReadClipAt(pendingInit, i);
            if (!clip) continue;
            uint32_t order = 0;
            clip->GetInitScript(&order);
            if (order == 0xffffffffu) continue;
            if (best < 0 || order < bestOrder) {
                best = static_cast<int32_t>(i);
                bestOrder = order;
            }
        }
        if (best < 0) break;
        MovieClipClass* clip = ReadClipAt(pendingInit, static_cast<uint32_t>(best));
        MovieClipClass* none = nullptr;
        std::memcpy(pendingInit.mgetstartpointer() + sizeof(clip) * static_cast<uint32_t>(best), &none, sizeof(none));
        uint32_t order = 0;
        ScriptClass* script = clip->GetInitScript(&order);
        const uint32_t id = clip->id > 64999 ? kSwfMaxId : static_cast<uint32_t>(clip->id);
        if (!writer.DoAction(script, static_cast<int32_t>(id))) {
            LogError(u"Init actions of clip %u are not compiled", static_cast<unsigned>(id));
            pendingInit.mclear();
            pendingCount = 0;
            return 0;
        }
    }
    pendingInit.mclear();
    pendingCount = 0;
    return 1;
}

int FlashOutputClass::WriteSound(const AudioRecord& record, int inSprite)
{
    DictionaryEntry* entry = dictionary->FindById(static_cast<int32_t>(record.id));
    if (!entry || !entry->object) {
        LogError(u"Sound %u is not in the movie", static_cast<unsigned>(record.id));
        return 0;
    }
    switch (record.audioType) {
    case AUDIO_TYPE_EVENT:
        // Inside a sprite the sound is a dependency of the clip, already
        // defined; a definition never goes into the sprite's body.
        if (!inSprite) Define(record.id);
        if (WritesNothing(static_cast<int32_t>(record.id))) {
            LogError(u"Sound %u has no samples: it is not started", static_cast<unsigned>(record.id));
            return 1;
        }
        writer.StartSound(record.id, record.info);
        return 1;
    case AUDIO_TYPE_STREAM: return BeginSoundStream(record);
    case AUDIO_TYPE_STREAM_FRAME:
        if (static_cast<int32_t>(record.id) != currentStream->soundId) return 1;
        return WriteSoundStreamFrame(record);
    default: return 1;
    }
}
