// Movie clip timeline: one array of control records in display order, cut
// into frames by SHOW_FRAME records, with an index of the closed frames, an
// insertion cursor and the depth allocator. The records after the last
// SHOW_FRAME form the open frame, which always counts as a frame.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/mvector.h"
#include "movie/control_record.h"
#include "movie/movie_object.h"

class ScriptClass;

// One closed frame: its first record and its record count (the count
// includes the frame's SHOW_FRAME record).
struct FrameIndexEntry {
    uint32_t first;
    uint32_t count;
};

// How the tags of an imported sprite end in its file, kept so that the
// writer writes the sprite as the file has it while its records are the
// ones read: the declared frame count (players loop over that many frames,
// whatever the ShowFrame tags say), whether a ShowFrame ends the tags (it
// closes the open frame; tags after the last ShowFrame stay outside every
// frame) and whether End does. The root of a movie read from a file keeps
// the declared frame count the same way (the header's count). Any record
// added later drops it.
struct SpriteFileForm {
    uint32_t kept;               // 1 while the records are the file's
    uint32_t frames;             // the declared frame count
    uint32_t endsWithShowFrame;  // the last tag before the end is ShowFrame
    uint32_t endsWithEnd;        // the tags end with End
};

class MovieClipClass : public BoundedObjectClass {
public:
    MovieClipClass();
    ~MovieClipClass() override;

    // --- record writers: build a record and insert it at the cursor; 1, or
    // 0 when memory fails (the clip keeps its previous records) -----------

    // The matrix is copied only with PLACE_MATRIX (and one given), the colour
    // transform only with PLACE_CXFORM, the ratio only with PLACE_RATIO, the
    // clip depth only with PLACE_CLIP_DEPTH; the instance name is copied with
    // PLACE_NAME. With PLACE_CLIP_ACTIONS and a list given the record takes
    // the list's items: on success the caller's list is left empty (its
    // header stays the caller's); on failure the caller keeps its items.
    // Raises the highest depth to the depth.
    int AddPlace(uint32_t flags, uint32_t depth, uint32_t id, MovieObjectClass* object, const Matrix* matrix,
                 const ColorTransform* cxform, const char* instanceName, uint32_t ratio, uint32_t clipDepth,
                 ClipActionList* clipActions);
    int AddRemove(uint32_t depth, uint32_t idGiven, uint32_t id);
    int AddRef(uint32_t id);
    int InsertRef(int32_t position, uint32_t id);
    // REF records for ids[i] before the record at positions[i] (ascending;
    // those past the end go to the end), all in one pass; records that share
    // a position keep the given order. The cursor stays on the record it was
    // on. 1, 0 when memory fails (nothing inserted).
    int InsertRefs(const uint32_t* positions, const uint32_t* ids, uint32_t count);
    int AddLabel(const char* label, int32_t anchor);
    // The sound info is copied with an envelope of the record's own; the
    // caller keeps its info and envelope.
    int AddAudio(uint32_t id, uint32_t audioType, const SoundInfo* info);
    int AddExport(uint32_t id, const char* name);
    int InsertExport(int32_t position, uint32_t id, const char* name);
    // Inserts a copy of a complete record with parts of its own: names,
    // labels, envelopes and the clip actions of a PLACE record (each action
    // script copied) are copied, so the source keeps what it owns. A
    // SHOW_FRAME record is added through ShowFrame.
    int AddRecordCopy(const ControlRecord* record);
    // Gives back the room the record list grew by past its last record
    // (a timeline that is complete, before its movie is written: some 50
    // bytes a record of a long one); a later record grows it again.
    void FitRecords();

    // A clip holds at most this many frames (a movie's frame counts are
    // 16-bit).
    static constexpr uint32_t kMaxFrames = 65535;
    // ShowFrame and GotoFrameAdding: the frame would be past kMaxFrames.
    static constexpr int32_t kFrameLimitReached = -2;

    // Closes the frame at the cursor (see the class comment). A non-negative
    // value on success; -1 when memory fails, kFrameLimitReached when the
    // clip has kMaxFrames frames already; nothing was written then.
    int32_t ShowFrame();

    // --- cursor and frames -------------------------------------------------

    // Inserts a whole record (which brings its owned parts); position -1 means
    // the cursor, positions beyond the record count become the record count.
    // Returns the position, or -1 when memory fails (the record's parts stay
    // with the caller).
    int32_t InsertRecord(int32_t position, const ControlRecord& record);
    // The record just before the cursor, or null when the cursor is 0.
    ControlRecord* LastRecord();
    // Record i, or null past the end.
    ControlRecord* RecordAt(uint32_t index);
    // cursor = position (at most the record count); the current frame follows.
    void SetCursor(uint32_t position);
    // The closed frame holding record `index`, or -1 when the index lies at or
    // after the end of the last closed frame.
    int32_t FrameOfRecord(uint32_t index);
    // The range of a closed frame, or of the open frame (frame = number of
    // closed frames). 0 for a frame beyond the open one, else 1.
    int GetFrameRange(uint32_t frame, uint32_t* first, uint32_t* count);
    // atEnd 0: the frame's first record; 1: its SHOW_FRAME record when it has
    // one (so that insertion goes before it), else first + count. 0 for a
    // frame beyond the open one.
    uint32_t FramePosition(uint32_t frame, int atEnd);
    // Cursor = FramePosition(frame, atEnd); returns the position.
    uint32_t GotoFrame(uint32_t frame, int atEnd);
    // Adds frames (ShowFrame at the open frame) until the frame exists, then
    // GotoFrame. The position, or -1 when memory fails; kFrameLimitReached
    // (nothing added) for a frame at or past kMaxFrames.
    int32_t GotoFrameAdding(uint32_t frame, int atEnd);
    // Closed frames + 1.
    uint32_t GetNumFrames() const { return frameCount + 1; }

    // --- depths ------------------------------------------------------------
    int32_t NextDepth();
    int32_t LastDepth() const;
    // Moves the depth counter above the highest placed depth; returns the
    // highest depth.
    int32_t SyncDepth();

    // --- other -------------------------------------------------------------
    // Deletes the previous init script and keeps the new one (owned).
    void SetInitScript(ScriptClass* script, uint32_t order);
    ScriptClass* GetInitScript(uint32_t* order) const;
    // The file's form of an imported sprite, set once its tags are read.
    void KeepFileForm(uint32_t frames, int endsWithShowFrame, int endsWithEnd);
    // The id of the first PLACE record with an id (PLACE_ID) whose instance
    // name equals the name, compared case-insensitively character by
    // character; 0 when none.
    uint32_t FindIdByInstanceName(const char16_t* name);

    void Clear() override;
    // The ids of PLACE records with PLACE_ID, of REF records with an ordinary
    // id (below 0x10000: a character a nested clip refers to is defined
    // before the clip, since only control tags may stand inside a sprite;
    // temporary ids are written where the REF stands) and of event AUDIO
    // records, in record order.
    int CollectIds(MFileClass* idList) override;
    void Dump(FILE* stream, int level) override;

    // --- fields --------------------------------------------------------------
    MVector<ControlRecord> records;  // records.count is the record count
    uint32_t cursor;
    MVector<FrameIndexEntry> frameIndex;  // one entry per closed frame
    uint32_t frameCount;                  // number of closed frames
    uint32_t currentFrame;                // search hint: frame of the cursor
    int32_t baseDepth;
    int32_t depthCounter;
    int32_t highestDepth;
    ScriptClass* initScript;  // owned or null
    uint32_t initOrder;
    int32_t atEnd;
    SpriteFileForm fileForm;  // kept 0 unless the clip is an imported sprite (or root) as read

private:
    int InsertNew(int32_t position, const ControlRecord& record);
    void RaiseHighestDepth(uint32_t depth);
};
