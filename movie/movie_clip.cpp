/*
 * Keeps a clip's timeline as one array of control records in display order plus an index of closed
 * frames, and edits both together. Most writers build a zeroed record, copy the parts it owns and
 * hand it to InsertNew. InsertNew puts the record at the cursor, shifts later records, grows the
 * index entry of the frame the record lands in and moves later frames' starts. ShowFrame alone
 * writes SHOW_FRAME records and index entries. The cursor and the currentFrame hint move together,
 * and each insertion drops fileForm.kept. Depths come from baseDepth plus a counter that SyncDepth
 * lifts above the highest placed depth.
 */
#include "movie/movie_clip.h"

#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "movie/held_script.h"
#include "movie/movie_names.h"

namespace {

// Depth sums wrap instead of overflowing.
int32_t AddDepth(int32_t a, int32_t b)
{
    // Example: INT32_MAX plus 1 gives INT32_MIN instead of undefined behaviour.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

ControlRecord NewRecord(uint32_t type)
{
    ControlRecord record;
    // Zeroed so that every pointer a writer does not set is null, and FreeControlRecord finds
    // nothing to free there.
    llMemSet(&record, 0, sizeof(record));
    record.type = type;
    return record;
}

// A list of its own: every action copied, not borrowed. Null when memory
// runs out.
ClipActionList* CopyClipActions(const ClipActionList* source)
{
    ClipActionList* list = static_cast<ClipActionList*>(llMemAlloc(sizeof(ClipActionList)));
    if (!list) return nullptr;
    // A borrowed list is copied as its header only, so the new list points at the same items and
    // keeps the borrowed mark.
    if (source->borrowed) {
        // Items of another list, never written or freed through this one.
        *list = *source;
        return list;
    }
    // Each action script is copied; a null action stays null and is added as is.
    ClipActionListInit(list);
    list->allEventsKept = source->allEventsKept;
    list->allEvents = source->allEvents;
    for (uint32_t i = 0; i < source->count; ++i) {
        const ClipAction& item = source->items[i];
        ScriptClass* action = CopyHeldScript(item.action);
        // Fails when a non-null script could not be copied or the add fails; the partly built list
        // and its header are freed, so the caller gets null and no leak.
        if ((item.action && !action) || !ClipActionListAdd(list, item.eventFlags, item.keyCode, action)) {
            DeleteHeldScript(action);
            FreeClipActions(list);
            llMemFree(list);
            return nullptr;
        }
    }
    return list;
}

template <class T>
void DropLast(MVector<T>& vector)
{
    // Undoes the last madd, as ShowFrame needs when the record cannot be added after its index
    // entry.
    if (vector.count == 0) return;
    --vector.count;
    vector.store->mtruncate(vector.count * static_cast<uint32_t>(sizeof(T)));
}

template <class T>
void EmptyVector(MVector<T>& vector)
{
    vector.count = 0;
    if (vector.store) vector.store->mclear();
}

// Room for the records and closed frames of a small clip (many clips wrap a
// single placement); both lists grow by half when they need more.
constexpr uint32_t kRecordRoom = 2;
constexpr uint32_t kFrameRoom = 2;

}  // namespace

// Clear below sets every field again, so the initial values listed here matter only until it runs.
MovieClipClass::MovieClipClass()
    : records(kRecordRoom * sizeof(ControlRecord), 2 * kRecordRoom * sizeof(ControlRecord), 1.5f),
      cursor(0),
      frameIndex(kFrameRoom * sizeof(FrameIndexEntry), 2 * kFrameRoom * sizeof(FrameIndexEntry), 1.5f),
      frameCount(0),
      currentFrame(0),
      baseDepth(0),
      depthCounter(1),
      highestDepth(0),
      initScript(nullptr),
      initOrder(0),
      atEnd(1),
      fileForm()
{
    kind = OBJECT_MOVIECLIP;
    // Also clears the inherited state of BoundedObjectClass.
    Clear();
}

MovieClipClass::~MovieClipClass() { Clear(); }

void MovieClipClass::Clear()
{
    BoundedObjectClass::Clear();
    // Each record's owned parts (names, labels, envelopes, clip actions) are freed before the
    // array is emptied.
    for (uint32_t i = 0; i < records.count; ++i) FreeControlRecord(&records[i]);
    EmptyVector(records);
    EmptyVector(frameIndex);
    frameCount = 0;
    cursor = 0;
    currentFrame = 0;
    baseDepth = 0;
    // A counter of 1 makes the first NextDepth after a clear return baseDepth + 1.
    depthCounter = 1;
    highestDepth = 0;
    DeleteHeldScript(initScript);
    initScript = nullptr;
    initOrder = 0;
    atEnd = 1;
    fileForm = SpriteFileForm();
}

// --- record array ------------------------------------------------------------

int MovieClipClass::InsertNew(int32_t position, const ControlRecord& given)
{
    // The record may live in this clip's own array, which can move.
    const ControlRecord record = given;
    fileForm.kept = 0;
    // A negative position means the cursor; a position past the end becomes an append.
    uint32_t pos = position < 0 ? cursor : static_cast<uint32_t>(position);
    if (pos > records.count) pos = records.count;
    // The frame is looked up before the insert: the new record joins the frame of the record now
    // at pos. Example: with frame 0 = {0,3}, pos 2 lands before its SHOW_FRAME and the frame grows
    // to 4; with no later frame, pos 3 gives -1 and the record joins the open frame.
    int32_t frame = FrameOfRecord(pos);
    if (records.madd(record) < 0) return -1;
    uint32_t last = records.count - 1;
    // madd appended the record at the end; the move shifts records pos..last-1 up by one over that
    // copy, and the record is stored again at pos.
    if (pos < last) {
        llMemMove(&records[pos + 1], &records[pos], sizeof(ControlRecord) * (last - pos));
        records[pos] = record;
    }
    if (frame >= 0) {
        frameIndex[static_cast<uint32_t>(frame)].count += 1;
        // Later closed frames start one record later.
        for (uint32_t f = static_cast<uint32_t>(frame) + 1; f < frameCount; ++f) frameIndex[f].first += 1;
        currentFrame = static_cast<uint32_t>(frame);
    } else {
        currentFrame = frameCount;
    }
    // The cursor ends just after the inserted record, so the next writer adds behind it.
    cursor = pos + 1;
    return static_cast<int32_t>(pos);
}

int32_t MovieClipClass::InsertRecord(int32_t position, const ControlRecord& record)
{
    // Frame ends are indexed; only ShowFrame writes them.
    if (record.type == CONTROL_SHOW_FRAME) return -1;
    return InsertNew(position, record);
}

ControlRecord* MovieClipClass::LastRecord()
{
    // A cursor past the record count also gives null.
    if (cursor == 0 || cursor > records.count) return nullptr;
    return &records[cursor - 1];
}

void MovieClipClass::FitRecords()
{
    // A block that cannot shrink stays as it was.
    if (records.store) records.store->mfit();
}

ControlRecord* MovieClipClass::RecordAt(uint32_t index) { return index < records.count ? &records[index] : nullptr; }

// --- record writers ------------------------------------------------------------

int MovieClipClass::AddPlace(uint32_t flags, uint32_t depth, uint32_t id, MovieObjectClass* object,
                             const Matrix* matrix, const ColorTransform* cxform, const char* instanceName,
                             uint32_t ratio, uint32_t clipDepth, ClipActionList* clipActions)
{
    ControlRecord record = NewRecord(CONTROL_PLACE);
    PlaceRecord& place = record.place;
    place.depth = depth;
    place.id = id;
    place.object = object;
    llMatrixIdentity(&place.matrix);
    // Without the flag, or with the flag and no matrix, the record keeps the identity matrix; the
    // colour transform works the same way.
    if ((flags & PLACE_MATRIX) && matrix) place.matrix = *matrix;
    llColorTransformIdentity(&place.cxform);
    if ((flags & PLACE_CXFORM) && cxform) place.cxform = *cxform;
    if (flags & PLACE_RATIO) place.ratio = ratio;
    if (flags & PLACE_CLIP_DEPTH) place.clipDepth = clipDepth;
    // A flag without its data would make the writer read nothing.
    if ((flags & PLACE_NAME) && !instanceName) flags &= ~static_cast<uint32_t>(PLACE_NAME);
    if ((flags & PLACE_CLIP_ACTIONS) && !clipActions) flags &= ~static_cast<uint32_t>(PLACE_CLIP_ACTIONS);
    place.flags = flags;
    if (flags & PLACE_NAME) {
        place.instanceName = llStrDupA(instanceName);
        if (!place.instanceName) return 0;
    }
    if (flags & PLACE_CLIP_ACTIONS) {
        place.clipActions = static_cast<ClipActionList*>(llMemAlloc(sizeof(ClipActionList)));
        if (!place.clipActions) {
            llMemFree(place.instanceName);
            return 0;
        }
        *place.clipActions = *clipActions;
    }
    if (InsertNew(-1, record) < 0) {
        llMemFree(place.instanceName);
        llMemFree(place.clipActions);  // the items stay the caller's
        return 0;
    }
    // Emptying the caller's list keeps the items from being freed twice, once through the caller
    // and once through the record.
    if (flags & PLACE_CLIP_ACTIONS) ClipActionListInit(clipActions);  // taken over
    RaiseHighestDepth(depth);
    return 1;
}

int MovieClipClass::AddRemove(uint32_t depth, uint32_t idGiven, uint32_t id)
{
    ControlRecord record = NewRecord(CONTROL_REMOVE);
    record.remove.depth = depth;
    record.remove.idGiven = idGiven;
    record.remove.id = id;
    return InsertNew(-1, record) >= 0 ? 1 : 0;
}

int MovieClipClass::AddRef(uint32_t id) { return InsertRef(-1, id); }

int MovieClipClass::InsertRef(int32_t position, uint32_t id)
{
    ControlRecord record = NewRecord(CONTROL_REF);
    record.ref.id = id;
    return InsertNew(position, record) >= 0 ? 1 : 0;
}

int MovieClipClass::InsertRefs(const uint32_t* positions, const uint32_t* ids, uint32_t count)
{
    if (count == 0) return 1;
    fileForm.kept = 0;
    const uint32_t old = records.count;
    // The record count is checked against uint32 overflow before growing; on failure nothing has
    // moved.
    if (uint64_t(old) + count > UINT32_MAX || !records.msetcount(old + count)) return 0;
    // From the back: each block of old records moves once, by the number of
    // REF records still to be inserted before it.
    uint32_t end = old;
    // Example: old = 5 records, positions {1,3}. With j = 2, records 3..4 move to 5..6 and the REF
    // goes to 4. With j = 1, records 1..2 move to 2..3 and the REF goes to 1. The result is r0,
    // REF, r1, r2, REF, r3, r4.
    for (uint32_t j = count; j > 0; --j) {
        // Clamping to the shrinking end sends positions past the end to the end and keeps later
        // positions at or above earlier ones.
        const uint32_t pos = positions[j - 1] < end ? positions[j - 1] : end;
        if (end > pos) llMemMove(&records[pos + j], &records[pos], sizeof(ControlRecord) * (end - pos));
        ControlRecord record = NewRecord(CONTROL_REF);
        record.ref.id = ids[j - 1];
        records[pos + j - 1] = record;
        end = pos;
    }
    // A closed frame holds the records inserted before one of its records;
    // it starts later by those inserted before its first.
    uint32_t before = 0;  // positions below the current frame's first record
    // Positions are old indices. Example: frames {0,3} and {3,2} with positions {1,3}: frame 0
    // becomes {0,4}; frame 1 becomes {4,3}, since the REF at its first position 3 is counted
    // inside it.
    for (uint32_t f = 0; f < frameCount; ++f) {
        FrameIndexEntry& e = frameIndex[f];
        while (before < count && positions[before] < e.first) ++before;
        uint32_t inside = before;
        while (inside < count && positions[inside] < e.first + e.count) ++inside;
        e.first += before;
        e.count += inside - before;
        before = inside;
    }
    uint32_t moved = 0;
    while (moved < count && (positions[moved] < old ? positions[moved] : old) <= cursor) ++moved;
    SetCursor(cursor + moved);
    return 1;
}

int MovieClipClass::AddLabel(const char* label, int32_t anchor)
{
    ControlRecord record = NewRecord(CONTROL_LABEL);
    // A null label is stored as an empty string, never as null.
    record.label.label = llStrDupA(label ? label : "");
    record.label.anchor = anchor;
    if (!record.label.label) return 0;
    if (InsertNew(-1, record) < 0) {
        llMemFree(record.label.label);
        return 0;
    }
    return 1;
}

int MovieClipClass::AddAudio(uint32_t id, uint32_t audioType, const SoundInfo* info)
{
    ControlRecord record = NewRecord(CONTROL_AUDIO);
    record.audio.id = id;
    record.audio.audioType = audioType;
    if (info) {
        if (!SoundInfoCopy(&record.audio.info, info)) return 0;
    } else {
        SoundInfoInit(&record.audio.info);
    }
    if (InsertNew(-1, record) < 0) {
        SoundInfoFree(&record.audio.info);
        return 0;
    }
    return 1;
}

int MovieClipClass::AddExport(uint32_t id, const char* name) { return InsertExport(-1, id, name); }

int MovieClipClass::InsertExport(int32_t position, uint32_t id, const char* name)
{
    ControlRecord record = NewRecord(CONTROL_EXPORT);
    record.exportAsset.id = id;
    // Without a name the export name stays null from the zeroed record.
    if (name) {
        record.exportAsset.exportName = llStrDupA(name);
        if (!record.exportAsset.exportName) return 0;
    }
    if (InsertNew(position, record) < 0) {
        llMemFree(record.exportAsset.exportName);
        return 0;
    }
    return 1;
}

int MovieClipClass::AddRecordCopy(const ControlRecord* source)
{
    if (!source) return 0;
    if (source->type == CONTROL_SHOW_FRAME) return ShowFrame() >= 0 ? 1 : 0;
    // The shallow copy still points at the source's parts; each case below replaces them with
    // copies of its own before anything can fail.
    ControlRecord record = *source;
    switch (record.type) {
    case CONTROL_PLACE: {
        PlaceRecord& place = record.place;
        // Cleared first, so a failure below never leaves the source's pointers in a record that
        // gets freed.
        place.instanceName = nullptr;
        place.clipActions = nullptr;
        if (source->place.instanceName) {
            place.instanceName = llStrDupA(source->place.instanceName);
            if (!place.instanceName) return 0;
        }
        if (source->place.clipActions) {
            place.clipActions = CopyClipActions(source->place.clipActions);
            if (!place.clipActions) {
                llMemFree(place.instanceName);
                return 0;
            }
        }
        break;
    }
    case CONTROL_LABEL:
        record.label.label = llStrDupA(source->label.label ? source->label.label : "");
        if (!record.label.label) return 0;
        break;
    case CONTROL_AUDIO:
        if (!SoundInfoCopy(&record.audio.info, &source->audio.info)) return 0;
        break;
    case CONTROL_EXPORT:
        record.exportAsset.exportName = nullptr;
        if (source->exportAsset.exportName) {
            record.exportAsset.exportName = llStrDupA(source->exportAsset.exportName);
            if (!record.exportAsset.exportName) return 0;
        }
        break;
    default: break;
    }
    // FreeControlRecord frees only the copies made above; the source keeps its parts.
    if (InsertNew(-1, record) < 0) {
        FreeControlRecord(&record);
        return 0;
    }
    // Only PLACE records carry a depth to track; copied REMOVE records leave highestDepth as it
    // is.
    if (record.type == CONTROL_PLACE) RaiseHighestDepth(record.place.depth);
    return 1;
}

// --- frames ------------------------------------------------------------------

int32_t MovieClipClass::ShowFrame()
{
    // Inside a closed frame nothing is written: the cursor steps to the next frame. With atEnd
    // set, it goes to that frame's SHOW_FRAME, or to the record count for the open frame;
    // otherwise it goes to the frame's first record. The cursor is returned, not a frame number.
    int32_t frame = FrameOfRecord(cursor);
    if (frame >= 0) {
        SetCursor(FramePosition(static_cast<uint32_t>(frame) + 1, atEnd));
        return static_cast<int32_t>(cursor);
    }
    // GetNumFrames counts the open frame, so this stops at 65534 closed frames plus the open one.
    if (GetNumFrames() >= kMaxFrames) return kFrameLimitReached;
    fileForm.kept = 0;
    // Index entry first, so that a record is never left without its entry.
    uint32_t first = 0;
    if (frameCount > 0) first = frameIndex[frameCount - 1].first + frameIndex[frameCount - 1].count;
    // The new frame runs from the end of the last closed frame up to the cursor; records after the
    // cursor stay in the open frame. Example: no closed frames, 4 records, cursor 2: the entry is
    // {0,3} and the SHOW_FRAME goes to index 2.
    uint32_t pos = cursor < first ? first : cursor;
    if (pos > records.count) pos = records.count;
    FrameIndexEntry entry{first, pos - first + 1};
    if (frameIndex.madd(entry) < 0) return -1;
    ControlRecord record = NewRecord(CONTROL_SHOW_FRAME);
    if (records.madd(record) < 0) {
        DropLast(frameIndex);
        return -1;
    }
    uint32_t last = records.count - 1;
    if (pos < last) {
        llMemMove(&records[pos + 1], &records[pos], sizeof(ControlRecord) * (last - pos));
        records[pos] = record;
    }
    frameCount = frameIndex.count;
    cursor = pos + 1;
    // The cursor now sits in the open frame, whose hint value is frameCount.
    currentFrame = frameCount;
    return static_cast<int32_t>(frameCount - 1);
}

void MovieClipClass::SetCursor(uint32_t position)
{
    // The hint is recomputed for the new cursor; -1 from FrameOfRecord maps to the open frame.
    cursor = position > records.count ? records.count : position;
    int32_t frame = FrameOfRecord(cursor);
    currentFrame = frame >= 0 ? static_cast<uint32_t>(frame) : frameCount;
}

int32_t MovieClipClass::FrameOfRecord(uint32_t index)
{
    if (frameCount == 0) return -1;
    // The cached frame is tried first, since writers mostly stay in one frame.
    if (currentFrame < frameCount) {
        const FrameIndexEntry& e = frameIndex[currentFrame];
        // Comparing index - first with count avoids overflowing first + count.
        if (index >= e.first && index - e.first < e.count) return static_cast<int32_t>(currentFrame);
    }
    // The closed frames follow each other: the last frame starting at or
    // before the index is the only one that can hold it.
    uint32_t low = 0, high = frameCount;
    // Example: firsts {0,3,5}, index 4: middle 1 (3 <= 4) sets low 1, middle 2 (5 > 4) sets high
    // 2, and frame 1 = {3,2} holds 3..4.
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        if (frameIndex[middle].first <= index)
            low = middle;
        else
            high = middle;
    }
    const FrameIndexEntry& e = frameIndex[low];
    // The index is past the last closed frame, in the open frame or beyond.
    if (index >= e.first && index - e.first < e.count) return static_cast<int32_t>(low);
    return -1;
}

int MovieClipClass::GetFrameRange(uint32_t frame, uint32_t* first, uint32_t* count)
{
    uint32_t f = 0;
    uint32_t n = 0;
    if (frame < frameCount) {
        f = frameIndex[frame].first;
        n = frameIndex[frame].count;
    } else if (frame == frameCount) {
        // The open frame starts where the last closed frame ends and holds every record after it;
        // with no closed frames it starts at 0.
        if (frameCount > 0) f = frameIndex[frameCount - 1].first + frameIndex[frameCount - 1].count;
        n = records.count > f ? records.count - f : 0;
    } else {
        return 0;
    }
    if (first) *first = f;
    if (count) *count = n;
    return 1;
}

uint32_t MovieClipClass::FramePosition(uint32_t frame, int end)
{
    uint32_t first = 0;
    uint32_t count = 0;
    if (!GetFrameRange(frame, &first, &count)) return 0;
    if (!end) return first;
    // The open frame has no SHOW_FRAME, so its end is the record count.
    if (count > 0 && records[first + count - 1].type == CONTROL_SHOW_FRAME) return first + count - 1;
    return first + count;
}

uint32_t MovieClipClass::GotoFrame(uint32_t frame, int end)
{
    SetCursor(FramePosition(frame, end));
    // Remembered so that a later ShowFrame inside a closed frame steps to the same end of the next
    // frame.
    atEnd = end ? 1 : 0;
    return cursor;
}

int32_t MovieClipClass::GotoFrameAdding(uint32_t frame, int end)
{
    uint32_t frames = GetNumFrames();
    if (frame >= kMaxFrames) return kFrameLimitReached;
    if (frame >= frames) {
        // Moves the cursor out of any closed frame so that ShowFrame closes the open frame instead
        // of stepping; all open records go into the first new frame.
        if (currentFrame != frameCount) SetCursor(records.count);
        // Example: with no closed frames (frames = 1) and frame 2, two ShowFrames run, leaving two
        // closed frames and frame 2 as the open one.
        for (uint32_t i = 0; i < frame - frames + 1; ++i)
            if (ShowFrame() < 0) return -1;
    }
    return static_cast<int32_t>(GotoFrame(frame, end));
}

// --- depths ------------------------------------------------------------------

int32_t MovieClipClass::NextDepth()
{
    // Example: base 0, counter 1 returns 1 and leaves the counter at 2.
    int32_t depth = AddDepth(baseDepth, depthCounter);
    depthCounter = AddDepth(depthCounter, 1);
    return depth;
}

int32_t MovieClipClass::LastDepth() const
{
    // With a counter above the base this is base + counter - 1, one below the next depth NextDepth
    // would give; otherwise it is the base.
    if (depthCounter > baseDepth) return AddDepth(AddDepth(baseDepth, depthCounter), -1);
    return baseDepth;
}

void MovieClipClass::RaiseHighestDepth(uint32_t depth)
{
    // A depth above INT32_MAX counts as INT32_MAX, so the signed field never goes negative.
    int32_t d = depth > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(depth);
    if (d > highestDepth) highestDepth = d;
}

int32_t MovieClipClass::SyncDepth()
{
    // The sum is taken in 64 bits so that it cannot wrap. Example: base 0, counter 1 and highest 5
    // set the counter to 6, so NextDepth gives 6; the counter is clamped at INT32_MAX.
    if (static_cast<int64_t>(baseDepth) + depthCounter <= highestDepth) {
        int64_t counter = static_cast<int64_t>(highestDepth) - baseDepth + 1;
        depthCounter = counter > INT32_MAX ? INT32_MAX : static_cast<int32_t>(counter);
    }
    return highestDepth;
}

// --- other -------------------------------------------------------------------

void MovieClipClass::SetInitScript(ScriptClass* script, uint32_t order)
{
    // Passing the held script again keeps it alive instead of deleting it and keeping a dangling
    // pointer.
    if (script != initScript) DeleteHeldScript(initScript);
    initScript = script;
    initOrder = order;
}

void MovieClipClass::KeepFileForm(uint32_t frames, int endsWithShowFrame, int endsWithEnd)
{
    fileForm.kept = 1;
    fileForm.frames = frames;
    fileForm.endsWithShowFrame = endsWithShowFrame ? 1 : 0;
    fileForm.endsWithEnd = endsWithEnd ? 1 : 0;
}

ScriptClass* MovieClipClass::GetInitScript(uint32_t* order) const
{
    if (order) *order = initOrder;
    return initScript;
}

namespace {

// Whole characters compared case-insensitively; the 8-bit name is
// Windows-1252, or UTF-8 after its mark (movie_names.h).
bool InstanceNameEquals(const char* stored, const char16_t* name)
{
    // A name marked as UTF-8 is widened and compared whole; when widening fails the names count as
    // unequal.
    if (const char* utf8 = MovieNameUtf8(stored)) {
        char16_t* wide = llStrDupWU8(utf8);
        const bool equal = wide && llStrCmpInsensitiveW(wide, name);
        llMemFree(wide);
        return equal;
    }
    size_t i = 0;
    for (; stored[i] && name[i]; ++i) {
        // A byte the code page leaves undefined stands for itself, as the
        // writer takes it.
        const unsigned char byte = static_cast<unsigned char>(stored[i]);
        const char16_t c = llCharFromCP1252(byte, char16_t(byte));
        if (llCharLowerW(c) != llCharLowerW(name[i])) return false;
    }
    // Both must end together, so a name that is a prefix of the other does not match.
    return stored[i] == 0 && name[i] == 0;
}

}  // namespace

uint32_t MovieClipClass::FindIdByInstanceName(const char16_t* name)
{
    // A null name matches nothing.
    if (!name) return 0;
    for (uint32_t i = 0; i < records.count; ++i) {
        const ControlRecord& r = records[i];
        if (r.type != CONTROL_PLACE) continue;
        const PlaceRecord& p = r.place;
        // A PLACE record without an id or without a stored name is skipped, even if another field
        // would match.
        if (!(p.flags & PLACE_ID) || !(p.flags & PLACE_NAME) || !p.instanceName) continue;
        if (InstanceNameEquals(p.instanceName, name)) return p.id;
    }
    return 0;
}

int MovieClipClass::CollectIds(MFileClass* idList)
{
    int n = 0;
    for (uint32_t i = 0; i < records.count; ++i) {
        const ControlRecord& r = records[i];
        uint32_t id = 0;
        if (r.type == CONTROL_PLACE && (r.place.flags & PLACE_ID))
            id = r.place.id;
        else if (r.type == CONTROL_REF && r.ref.id < 0x10000u)
            id = r.ref.id;  // defined before the sprite; temporary ids stay in place
        else if (r.type == CONTROL_AUDIO && r.audio.audioType == AUDIO_TYPE_EVENT)
            id = r.audio.id;
        else
            continue;
        // Each id is written as 4 bytes; only complete writes are counted, so the result can be
        // lower than the number of matching records.
        if (idList->mwrite(&id, 4) == 4) ++n;
    }
    return n;
}
