/*
 * Exercises a movie clip's record list and its frame index. Records are appended or inserted at a
 * cursor, and a SHOW_FRAME record closes each frame. GetFrameRange reports each frame's first
 * record and its count, including that SHOW_FRAME, while the last frame stays open and has no
 * terminator. Helpers place plain characters, build a clip with two closed frames and read ranges
 * and record types. The cases check how insertion at each spot moves the index and the cursor,
 * that bulk insertion matches one-by-one insertion, frame-adding navigation and the frame limit,
 * depths, name and id lookups, ownership of copied parts, dump text, and that failed growth leaves
 * nothing half written.
 */
#include "movie/movie_clip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump_capture.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "movie/shape.h"

namespace {

// Places a character with only PLACE_ID set, so every optional argument is ignored; returns
// AddPlace's result.
int Place(MovieClipClass& clip, uint32_t depth, uint32_t id = 1)
{
    return clip.AddPlace(PLACE_ID, depth, id, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
}

struct Range {
    uint32_t first;
    uint32_t count;
};

Range FrameRange(MovieClipClass& clip, uint32_t frame)
{
    // 99 marks any field the call left unwritten.
    Range r{99, 99};
    EXPECT_EQ(clip.GetFrameRange(frame, &r.first, &r.count), 1);
    return r;
}

// Frame 0: two placements; frame 1: one placement; open frame empty.
void TwoClosedFrames(MovieClipClass& clip)
{
    // Leaves records 0 P10, 1 P11, 2 SHOW_FRAME, 3 P12 and 4 SHOW_FRAME: frame 0 is {0, 3}, frame
    // 1 is {3, 2}, and the open frame 2 starts at 5, empty.
    Place(clip, 1, 10);
    Place(clip, 2, 11);
    ASSERT_GE(clip.ShowFrame(), 0);
    Place(clip, 3, 12);
    ASSERT_GE(clip.ShowFrame(), 0);
}

std::vector<uint32_t> Types(MovieClipClass& clip)
{
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < clip.records.count; ++i) types.push_back(clip.records[i].type);
    return types;
}

}  // namespace

TEST(MovieClip, ClearedClipHasOneEmptyFrame)
{
    MovieClipClass clip;
    EXPECT_EQ(clip.kind, OBJECT_MOVIECLIP);
    // A clip with no records still has one frame, the open one.
    EXPECT_EQ(clip.GetNumFrames(), 1u);
    EXPECT_EQ(clip.records.count, 0u);
    EXPECT_EQ(clip.LastRecord(), nullptr);
    Range open = FrameRange(clip, 0);
    EXPECT_EQ(open.first, 0u);
    EXPECT_EQ(open.count, 0u);
    // Asking for a frame past the open one fails.
    EXPECT_EQ(clip.GetFrameRange(1, nullptr, nullptr), 0);
    // Depths are handed out from 1 upward, one per call.
    EXPECT_EQ(clip.NextDepth(), 1);
    EXPECT_EQ(clip.NextDepth(), 2);
}

TEST(MovieClip, ShowFrameClosesTheOpenFrame)
{
    MovieClipClass clip;
    Place(clip, 1);
    Place(clip, 2);
    EXPECT_EQ(clip.ShowFrame(), 0);
    EXPECT_EQ(clip.GetNumFrames(), 2u);
    Range f0 = FrameRange(clip, 0);
    EXPECT_EQ(f0.first, 0u);
    // The count includes the closing SHOW_FRAME, record 2.
    EXPECT_EQ(f0.count, 3u);
    EXPECT_EQ(clip.records[2].type, CONTROL_SHOW_FRAME);
    Range open = FrameRange(clip, 1);
    EXPECT_EQ(open.first, 3u);
    EXPECT_EQ(open.count, 0u);
    // The cursor now sits at the start of the open frame.
    EXPECT_EQ(clip.cursor, 3u);
    EXPECT_EQ(clip.FrameOfRecord(2), 0);
    // The empty open frame holds no record, so record 3 belongs to no frame.
    EXPECT_EQ(clip.FrameOfRecord(3), -1);
}

TEST(MovieClip, InsertionBeforeInsideAndAfterClosedFrames)
{
    const struct {
        uint32_t frame;
        int atEnd;
        uint32_t wantPosition;
        Range wantFrame0, wantFrame1;
    } cases[] = {
        {0, 1, 2, {0, 4}, {4, 2}},  // before frame 0's SHOW_FRAME
        {0, 0, 0, {0, 4}, {4, 2}},  // at the start of frame 0
        {1, 0, 3, {0, 3}, {3, 3}},  // the first record of frame 1 belongs to it
        {1, 1, 4, {0, 3}, {3, 3}},  // before frame 1's SHOW_FRAME
        {2, 0, 5, {0, 3}, {3, 2}},  // the open frame changes no index entry
    };
    // Each case starts from a fresh two-frame clip. GotoFrame puts the cursor at the frame's start
    // (atEnd 0) or just before its SHOW_FRAME (atEnd 1), AddRef inserts there, and the cursor
    // steps past the new record.
    for (const auto& c : cases) {
        MovieClipClass clip;
        TwoClosedFrames(clip);
        EXPECT_EQ(clip.GotoFrame(c.frame, c.atEnd), c.wantPosition);
        ASSERT_EQ(clip.AddRef(77), 1);
        EXPECT_EQ(clip.records[c.wantPosition].type, CONTROL_REF);
        EXPECT_EQ(clip.cursor, c.wantPosition + 1);
        Range f0 = FrameRange(clip, 0), f1 = FrameRange(clip, 1);
        // The frame that receives the record grows by one, and each later closed frame's first
        // index moves up by one.
        EXPECT_EQ(f0.first, c.wantFrame0.first) << c.frame << "/" << c.atEnd;
        EXPECT_EQ(f0.count, c.wantFrame0.count) << c.frame << "/" << c.atEnd;
        EXPECT_EQ(f1.first, c.wantFrame1.first) << c.frame << "/" << c.atEnd;
        EXPECT_EQ(f1.count, c.wantFrame1.count) << c.frame << "/" << c.atEnd;
        // Each closed frame must still end with its SHOW_FRAME.
        EXPECT_EQ(clip.records[f0.first + f0.count - 1].type, CONTROL_SHOW_FRAME);
        EXPECT_EQ(clip.records[f1.first + f1.count - 1].type, CONTROL_SHOW_FRAME);
        // Two closed frames plus the open one, wherever the record went.
        EXPECT_EQ(clip.GetNumFrames(), 3u);
    }
}

TEST(MovieClip, InsertRecordPositionsAndLastRecord)
{
    MovieClipClass clip;
    TwoClosedFrames(clip);
    // With five records, position 5 is the end, so the reference lands in the open frame and
    // frames 0 and 1 keep their ranges.
    ASSERT_EQ(clip.InsertRef(100, 5), 1);  // beyond the end: appended
    EXPECT_EQ(clip.records.count, 6u);
    EXPECT_EQ(clip.records[5].type, CONTROL_REF);
    EXPECT_EQ(clip.LastRecord(), &clip.records[5]);
    // Inserted at the very start of frame 0, so that frame grows to 4 and frame 1 now starts at 4.
    ASSERT_EQ(clip.InsertExport(0, 9, "first"), 1);
    EXPECT_EQ(clip.records[0].type, CONTROL_EXPORT);
    EXPECT_EQ(FrameRange(clip, 0).count, 4u);
    EXPECT_EQ(FrameRange(clip, 1).first, 4u);
    // Frame ends go through ShowFrame only.
    ControlRecord end{};
    end.type = CONTROL_SHOW_FRAME;
    // Such a record is refused with -1.
    EXPECT_EQ(clip.InsertRecord(-1, end), -1);
}

TEST(MovieClip, InsertRefsInOnePassEqualsInsertingOneByOne)
{
    // Records: P10 P11 | P12 | (open). Positions ascending, some shared,
    // some past the end; the cursor stays on the record it was on.
    const struct {
        std::vector<uint32_t> positions;
        uint32_t cursor, wantCursor;
    } cases[] = {
        {{0}, 5, 6}, {{0, 0, 2, 3, 3, 5, 9}, 5, 12}, {{1, 4}, 3, 4}, {{3, 4, 5}, 3, 4}, {{2, 2}, 0, 0},
    };
    // Traces: for {1,4} with cursor 3, the insert at 1 moves the cursor to 4 and the one at 4 does
    // not. A position equal to the cursor also moves it, as {3,4,5} shows. From cursor 5, all
    // seven inserts of the long case land at or before it, giving 12.
    for (const auto& c : cases) {
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < c.positions.size(); ++i) ids.push_back(uint32_t(100 + i));
        MovieClipClass one, bulk;
        TwoClosedFrames(one);
        TwoClosedFrames(bulk);
        // Inserting from the last position backward keeps each earlier position pointing at the
        // original record. Ids that share a position end up in the given order, because the later
        // one is inserted first and then pushed right.
        for (size_t i = c.positions.size(); i > 0; --i)
            ASSERT_EQ(one.InsertRef(int32_t(c.positions[i - 1]), ids[i - 1]), 1);
        bulk.SetCursor(c.cursor);
        // One call with the ascending positions; it must match the one-by-one result record for
        // record.
        ASSERT_EQ(bulk.InsertRefs(c.positions.data(), ids.data(), uint32_t(ids.size())), 1);
        ASSERT_EQ(bulk.records.count, one.records.count);
        for (uint32_t i = 0; i < one.records.count; ++i) {
            EXPECT_EQ(bulk.records[i].type, one.records[i].type) << i;
            if (one.records[i].type == CONTROL_REF) {
                EXPECT_EQ(bulk.records[i].ref.id, one.records[i].ref.id) << i;
            }
        }
        // Only the two closed frames are compared here; the frame count is checked below.
        for (uint32_t f = 0; f < 2; ++f) {
            EXPECT_EQ(FrameRange(bulk, f).first, FrameRange(one, f).first) << f;
            EXPECT_EQ(FrameRange(bulk, f).count, FrameRange(one, f).count) << f;
        }
        EXPECT_EQ(bulk.cursor, c.wantCursor);
        EXPECT_EQ(bulk.GetNumFrames(), 3u);
    }
}

TEST(MovieClip, GotoFrameAddingCreatesMissingFrames)
{
    MovieClipClass clip;
    Place(clip, 1);
    // Three SHOW_FRAME records close frames 0 to 2, and the returned 4 is where the new open frame
    // 3 starts.
    EXPECT_EQ(clip.GotoFrameAdding(3, 0), 4);
    EXPECT_EQ(clip.GetNumFrames(), 4u);
    EXPECT_EQ(Types(clip),
              (std::vector<uint32_t>{CONTROL_PLACE, CONTROL_SHOW_FRAME, CONTROL_SHOW_FRAME, CONTROL_SHOW_FRAME}));
    EXPECT_EQ(clip.cursor, 4u);

    // From inside a closed frame the frames are added at the end of the clip.
    MovieClipClass other;
    TwoClosedFrames(other);
    Place(other, 4, 13);  // in the open frame
    other.GotoFrame(0, 0);
    // The missing frame is closed after the last record, not at cursor 0. Frame 2 is the former
    // open frame (records 5 and 6), and the returned 7 starts open frame 3.
    EXPECT_EQ(other.GotoFrameAdding(3, 1), 7);
    EXPECT_EQ(other.GetNumFrames(), 4u);
    Range f2 = FrameRange(other, 2);
    EXPECT_EQ(f2.first, 5u);
    EXPECT_EQ(f2.count, 2u);  // the open frame's placement, closed
    // An existing frame is only visited.
    EXPECT_EQ(other.GotoFrameAdding(1, 0), 3);
    EXPECT_EQ(other.GetNumFrames(), 4u);
}

TEST(MovieClip, ShowFrameInsideAClosedFrameOnlyMoves)
{
    MovieClipClass clip;
    Place(clip, 1);
    clip.ShowFrame();
    Place(clip, 2);
    clip.ShowFrame();
    Place(clip, 3);
    // The frames are {0,2}, {2,2} and {4,2}, and the open frame starts at 6.
    clip.ShowFrame();  // three closed frames of two records each
    ASSERT_EQ(clip.records.count, 6u);

    clip.GotoFrame(1, 0);
    EXPECT_EQ(clip.cursor, 2u);
    // No record is added; from the start of frame 1 the cursor goes to the start of frame 2.
    EXPECT_GE(clip.ShowFrame(), 0);
    EXPECT_EQ(clip.records.count, 6u);
    EXPECT_EQ(clip.cursor, 4u);  // start of frame 2

    clip.GotoFrame(1, 1);
    EXPECT_EQ(clip.cursor, 3u);
    // From just before frame 1's SHOW_FRAME (record 3), the cursor goes to just before frame 2's
    // (record 5).
    EXPECT_GE(clip.ShowFrame(), 0);
    EXPECT_EQ(clip.records.count, 6u);
    EXPECT_EQ(clip.cursor, 5u);  // before frame 2's SHOW_FRAME
}

TEST(MovieClip, FramesStopAtTheLimit)
{
    MovieClipClass clip;
    const uint32_t limit = MovieClipClass::kMaxFrames;
    // A new clip already has one frame, so limit - 1 closings reach limit frames.
    for (uint32_t i = 0; i + 1 < limit; ++i) ASSERT_GE(clip.ShowFrame(), 0) << i;
    EXPECT_EQ(clip.GetNumFrames(), limit);
    const uint32_t records = clip.records.count;
    // The call is refused before writing, so neither records nor frames change.
    EXPECT_EQ(clip.ShowFrame(), MovieClipClass::kFrameLimitReached);
    EXPECT_EQ(clip.records.count, records);
    EXPECT_EQ(clip.GetNumFrames(), limit);
    // Moving within the frames still works; adding past them does not.
    EXPECT_GE(clip.GotoFrameAdding(limit - 1, 1), 0);
    EXPECT_EQ(clip.GotoFrameAdding(limit, 1), MovieClipClass::kFrameLimitReached);
    EXPECT_EQ(clip.GetNumFrames(), limit);
    clip.GotoFrame(3, 0);
    EXPECT_GE(clip.ShowFrame(), 0);  // inside a closed frame: only moves
    // ShowFrame from the start of frame 3 moves on to frame 4.
    EXPECT_EQ(clip.currentFrame, 4u);

    MovieClipClass fresh;
    // A request past the limit is refused without adding even the frames that would still fit.
    EXPECT_EQ(fresh.GotoFrameAdding(limit + 10, 0), MovieClipClass::kFrameLimitReached);
    EXPECT_EQ(fresh.GetNumFrames(), 1u);
}

// Frames of different sizes, records inserted into early ones: every record
// is found in the frame whose range holds it.
TEST(MovieClip, FrameOfRecordFollowsTheIndex)
{
    MovieClipClass clip;
    // Frame f gets f % 5 placements before its SHOW_FRAME, so sizes cycle from 1 to 5 records, and
    // frame 0 is only its SHOW_FRAME.
    for (uint32_t f = 0; f < 40; ++f) {
        for (uint32_t k = 0; k < f % 5; ++k) Place(clip, f * 10 + k + 1);
        ASSERT_GE(clip.ShowFrame(), 0);
    }
    for (uint32_t f = 0; f < 40; f += 7) {
        // Puts one placement just before the SHOW_FRAME of frames 0, 7, 14, 21, 28 and 35, which
        // shifts every later frame's range.
        clip.GotoFrame(f, 1);
        Place(clip, 1000 + f);
    }
    Place(clip, 5000);  // still in frame 35; the open frame is empty
    // Moves into the open frame so that the last placement makes it non-empty.
    clip.SetCursor(clip.records.count);
    Place(clip, 5001);
    // The bound is inclusive: index records.count lies in no frame and must give -1.
    for (uint32_t i = 0; i <= clip.records.count; ++i) {
        int32_t expected = -1;
        for (uint32_t f = 0; f < clip.frameCount; ++f) {
            const Range r = FrameRange(clip, f);
            if (i >= r.first && i < r.first + r.count) expected = int32_t(f);
        }
        // From a hint elsewhere, too.
        clip.currentFrame = (i * 13) % (clip.frameCount + 1);
        EXPECT_EQ(clip.FrameOfRecord(i), expected) << i;
    }
}

TEST(MovieClip, DepthAllocation)
{
    MovieClipClass clip;
    clip.baseDepth = 100;
    clip.depthCounter = 5;
    // With a base depth set, LastDepth returns that base; with base 0 it is one below the counter,
    // 5 - 1 = 4.
    EXPECT_EQ(clip.LastDepth(), 100);
    clip.baseDepth = 0;
    EXPECT_EQ(clip.LastDepth(), 4);

    MovieClipClass placed;
    EXPECT_EQ(placed.NextDepth(), 1);
    Place(placed, 40);
    Place(placed, 7);
    // This is the highest depth placed, not the last one.
    EXPECT_EQ(placed.highestDepth, 40);
    // Raises the counter to the highest depth, so the next depth handed out is 41.
    EXPECT_EQ(placed.SyncDepth(), 40);
    EXPECT_EQ(placed.NextDepth(), 41);
    // Already above: unchanged.
    EXPECT_EQ(placed.SyncDepth(), 40);
    EXPECT_EQ(placed.NextDepth(), 42);
    // Clear resets both the highest depth and the counter.
    placed.Clear();
    EXPECT_EQ(placed.highestDepth, 0);
    EXPECT_EQ(placed.NextDepth(), 1);
}

TEST(MovieClip, FindIdByInstanceNameComparesWholeCharacters)
{
    MovieClipClass clip;
    // A move of an existing instance names it but carries no id.
    clip.AddPlace(PLACE_NAME | PLACE_MOVE, 1, 0, nullptr, nullptr, nullptr, "Hero", 0, 0, nullptr);
    clip.AddPlace(PLACE_ID | PLACE_NAME, 2, 21, nullptr, nullptr, nullptr, "Hero", 0, 0, nullptr);
    clip.AddPlace(PLACE_ID | PLACE_NAME, 3, 22, nullptr, nullptr, nullptr, "\xc4rger", 0, 0, nullptr);
    clip.AddPlace(PLACE_ID | PLACE_NAME, 4, 23, nullptr, nullptr, nullptr, "a", 0, 0, nullptr);
    // The case differs, but the name matches.
    EXPECT_EQ(clip.FindIdByInstanceName(u"hERO"), 21u);
    // Byte 0xC4 in the stored name matches U+00E4 in the query.
    EXPECT_EQ(clip.FindIdByInstanceName(u"\u00e4rger"), 22u);
    EXPECT_EQ(clip.FindIdByInstanceName(u"\u0141"), 0u);  // low byte 'A', but not an 'a'
    EXPECT_EQ(clip.FindIdByInstanceName(u"a"), 23u);
    // Prefixes and longer strings do not match; the whole name must be equal.
    EXPECT_EQ(clip.FindIdByInstanceName(u"Her"), 0u);
    EXPECT_EQ(clip.FindIdByInstanceName(u"Heroes"), 0u);
}

TEST(MovieClip, CollectIdsListsDefinitionsInRecordOrder)
{
    MovieClipClass clip;
    Place(clip, 1, 5);
    clip.AddPlace(PLACE_MOVE, 1, 6, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
    clip.AddRef(7);
    clip.AddRef(0x10000);  // a temporary id is written in place
    clip.AddAudio(8, AUDIO_TYPE_EVENT, nullptr);
    clip.AddAudio(9, AUDIO_TYPE_STREAM, nullptr);
    clip.AddAudio(9, AUDIO_TYPE_STREAM_FRAME, nullptr);
    clip.AddExport(10, "name");
    clip.AddRemove(1, 1, 5);
    MFileClass list(64);
    // Only 5, 7 and 8 come out; the move, the 0x10000 reference, both stream records, the export
    // and the remove add nothing.
    ASSERT_EQ(clip.CollectIds(&list), 3);
    uint32_t ids[3];
    // The list holds the ids as consecutive 32-bit values.
    llMemCopy(ids, list.mgetstartpointer(), sizeof(ids));
    EXPECT_EQ(ids[0], 5u);
    EXPECT_EQ(ids[1], 7u);
    EXPECT_EQ(ids[2], 8u);
}

TEST(MovieClip, AddPlaceStoresOnlyFlaggedFields)
{
    MovieClipClass clip;
    Matrix m{2, 3, 4, 5, 6, 7};
    ColorTransform cx{COLORTRANSFORM_ADD, {256, 9}, {256, 0}, {256, 0}, {256, 0}};
    // Only PLACE_ID is set, so the matrix, color transform, name, ratio and clip depth passed in
    // are all ignored and left at their defaults.
    ASSERT_EQ(clip.AddPlace(PLACE_ID, 1, 2, nullptr, &m, &cx, "ignored", 50, 60, nullptr), 1);
    const PlaceRecord& p = clip.records[0].place;
    Matrix identity;
    llMatrixIdentity(&identity);
    EXPECT_EQ(llMatrixEqual(&p.matrix, &identity), 1);
    EXPECT_EQ(p.cxform.flags, 0u);
    EXPECT_EQ(p.instanceName, nullptr);
    EXPECT_EQ(p.ratio, 0u);
    EXPECT_EQ(p.clipDepth, 0u);

    ASSERT_EQ(clip.AddPlace(PLACE_ID | PLACE_MATRIX | PLACE_CXFORM | PLACE_NAME | PLACE_RATIO | PLACE_CLIP_DEPTH, 2, 3,
                            nullptr, &m, &cx, "name", 50, 60, nullptr),
              1);
    const PlaceRecord& q = clip.records[1].place;
    EXPECT_EQ(llMatrixEqual(&q.matrix, &m), 1);
    // The red add term 9 comes from the second member of the pair; the multiplier 256 prints as 1
    // in the dump.
    EXPECT_EQ(q.cxform.red.add, 9);
    EXPECT_STREQ(q.instanceName, "name");
    EXPECT_EQ(q.ratio, 50u);
    EXPECT_EQ(q.clipDepth, 60u);

    // A flag without its data is dropped.
    ASSERT_EQ(clip.AddPlace(PLACE_ID | PLACE_NAME | PLACE_CLIP_ACTIONS, 3, 4, nullptr, nullptr, nullptr, nullptr, 0, 0,
                            nullptr),
              1);
    EXPECT_EQ(clip.records[2].place.flags, static_cast<uint32_t>(PLACE_ID));
}

TEST(MovieClip, RecordsOwnTheirPartsOnce)
{
    MovieClipClass clip;
    ClipActionList actions;
    ClipActionListInit(&actions);
    ASSERT_EQ(ClipActionListAdd(&actions, CLIP_EVENT_LOAD, 0, nullptr), 1);
    ASSERT_EQ(ClipActionListAdd(&actions, CLIP_EVENT_KEY_PRESS, 'a', nullptr), 1);
    ASSERT_EQ(clip.AddPlace(PLACE_ID | PLACE_NAME | PLACE_CLIP_ACTIONS, 1, 5, nullptr, nullptr, nullptr, "one", 0, 0,
                            &actions),
              1);
    // The record took the items; the caller's list is empty.
    EXPECT_EQ(actions.items, nullptr);
    EXPECT_EQ(actions.count, 0u);
    // Freeing the emptied list releases nothing that the record holds.
    FreeClipActions(&actions);

    // The copy has a name and clip actions of its own.
    ControlRecord* original = clip.LastRecord();
    ASSERT_EQ(clip.AddRecordCopy(original), 1);
    const PlaceRecord& copy = clip.records[1].place;
    const PlaceRecord& first = clip.records[0].place;
    EXPECT_NE(copy.instanceName, first.instanceName);
    EXPECT_STREQ(copy.instanceName, "one");
    ASSERT_NE(copy.clipActions, nullptr);
    // The copied list is its own and not borrowed.
    EXPECT_EQ(copy.clipActions->borrowed, 0u);
    ASSERT_EQ(copy.clipActions->count, 2u);
    EXPECT_NE(copy.clipActions->items, first.clipActions->items);
    EXPECT_EQ(copy.clipActions->items[1].keyCode, static_cast<uint32_t>('a'));
    EXPECT_EQ(copy.clipActions->items[1].eventFlags, static_cast<uint32_t>(CLIP_EVENT_KEY_PRESS));

    // Sound envelopes are copied, so the caller may free its own.
    EnvelopePoint* points = static_cast<EnvelopePoint*>(llMemAlloc(2 * sizeof(EnvelopePoint)));
    points[0] = {0, 100, 200};
    points[1] = {44100, 0, 32768};
    SoundInfo info{AUDIO_INFO_START_NO_MULTIPLE, 10, 20, 3, 2, points};
    ASSERT_EQ(clip.AddAudio(4, AUDIO_TYPE_EVENT, &info), 1);
    SoundInfoFree(&info);
    // Records so far: 0 is the place, 1 its copy, and 2 this audio record.
    const AudioRecord& audio = clip.records[2].audio;
    ASSERT_EQ(audio.info.envelopeCount, 2);
    EXPECT_EQ(audio.info.envelope[1].position, 44100u);
    ASSERT_EQ(clip.AddRecordCopy(&clip.records[2]), 1);
    // The copy's envelope is a separate allocation.
    EXPECT_NE(clip.records[3].audio.info.envelope, audio.info.envelope);

    // The label goes to 4 and its copy to 5; the export goes to 6 and its copy to 7.
    ASSERT_EQ(clip.AddLabel("start", -1), 1);
    ASSERT_EQ(clip.AddRecordCopy(clip.LastRecord()), 1);
    EXPECT_NE(clip.records[5].label.label, clip.records[4].label.label);
    ASSERT_EQ(clip.AddExport(3, "exp"), 1);
    ASSERT_EQ(clip.AddRecordCopy(clip.LastRecord()), 1);
    EXPECT_STREQ(clip.records[7].exportAsset.exportName, "exp");

    // A copied frame end is indexed like any other.
    ControlRecord end{};
    end.type = CONTROL_SHOW_FRAME;
    // Copying a SHOW_FRAME closes frame 0 with record 8, so its range covers all nine records,
    // whereas InsertRecord refuses such a record.
    ASSERT_EQ(clip.AddRecordCopy(&end), 1);
    EXPECT_EQ(clip.GetNumFrames(), 2u);
    EXPECT_EQ(FrameRange(clip, 0).count, 9u);
    clip.Clear();  // frees every part exactly once (checked by the sanitizer)
    EXPECT_EQ(clip.records.count, 0u);
    // After Clear the clip is back to a single open frame.
    EXPECT_EQ(clip.GetNumFrames(), 1u);
}

TEST(MovieClip, DumpText)
{
    MovieClipClass clip;
    ShapeClass shape;
    // 0x10000 and 0x8000 print as 1 and 0.5 in the dump.
    Matrix m{0x10000, 0, 0, 0x8000, 20, 40};
    // The multiplier 128 prints as 0.5 and 256 as 1.
    ColorTransform cx{COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ADD, {128, 10}, {256, 0}, {256, 0}, {256, 0}};
    clip.AddPlace(PLACE_ID | PLACE_NAME | PLACE_MATRIX, 1, 5, &shape, &m, nullptr, "hero", 0, 0, nullptr);
    clip.AddPlace(PLACE_MOVE | PLACE_CXFORM | PLACE_RATIO | PLACE_CLIP_DEPTH, 1, 0, nullptr, nullptr, &cx, nullptr, 3,
                  9, nullptr);
    ClipActionList actions;
    ClipActionListInit(&actions);
    ClipActionListAdd(&actions, CLIP_EVENT_KEY_PRESS | CLIP_EVENT_LOAD, 65, nullptr);
    // The 66 given with a load-only event appears in the dump as keyCode=0.
    ClipActionListAdd(&actions, CLIP_EVENT_LOAD, 66, nullptr);
    clip.AddPlace(PLACE_ID | PLACE_CLIP_ACTIONS, 2, 6, nullptr, nullptr, nullptr, nullptr, 0, 0, &actions);
    clip.AddRemove(3, 1, 5);
    // An id of 0 is left out of the REMOVE line.
    clip.AddRemove(4, 0, 0);
    clip.AddLabel("intro", -1);
    clip.ShowFrame();
    clip.AddRef(8);
    SoundInfo stop;
    SoundInfoInit(&stop);
    stop.style = AUDIO_INFO_STOP;
    clip.AddAudio(9, AUDIO_TYPE_EVENT, &stop);
    clip.AddAudio(9, AUDIO_TYPE_STREAM, nullptr);
    clip.AddAudio(9, AUDIO_TYPE_STREAM_FRAME, nullptr);
    clip.AddExport(10, "lib");
    // Without a name, the EXPORT line has no exportName.
    clip.AddExport(11, nullptr);
    // numControl counts all thirteen records, SHOW_FRAME included, and the empty clip bounds are
    // inverted.
    const std::string want =
        "  MovieClip numFrames=2 numControl=13 bounds=(536870911 536870911 -536870912 "
        "-536870912) alias=(NULL)\n"
        "    0 PLACE depth=1 flags=7 id=5 objType=shape instance=\"hero\" mat=[1 0 0 0.5 20 40]\n"
        "    1 PLACE depth=1 flags=e8 hasMOVE cx=[(Mul(A)/Add(B)/) A(rgba)=(0.5 1 1 1) "
        "B(rgba)=(10 0 0 0)] ratio=3 clipDepth=9\n"
        "    2 PLACE depth=2 flags=101 id=6 hasExtra: flash - 2 records:\n"
        "      --->0: event=131073 keyCode=65\n"
        "      --->1: event=1 keyCode=0\n"
        "\n"
        "    3 REMOVE depth=3 id=5\n"
        "    4 REMOVE depth=4\n"
        "    5 LABEL intro\n"
        "    6 SHOW_FRAME\n"
        "    7 REF id=8\n"
        "    8 AUDIO id=9 AUDIO_TYPE_EVENT - audioInfo.flags=AUDIO_INFO_STOP \n"
        "    9 AUDIO id=9 AUDIO_TYPE_STREAM \n"
        "    10 AUDIO id=9 AUDIO_TYPE_STREAM_FRAME \n"
        "    11 EXPORT id=10 exportName=lib\n"
        "    12 EXPORT id=11\n";
    EXPECT_EQ(CaptureDump([&](FILE* f) { clip.Dump(f, 1); }), want);
}

TEST(MovieClip, FailedShowFrameWritesNothing)
{
    // The frame index cannot grow: no SHOW_FRAME record is left unindexed.
    MovieClipClass clip;
    Place(clip, 1);
    // The store is deleted and nulled, after which the index is expected to refuse to grow, so
    // ShowFrame must fail without leaving a SHOW_FRAME record.
    delete clip.frameIndex.store;
    clip.frameIndex.store = nullptr;
    EXPECT_EQ(clip.ShowFrame(), -1);
    EXPECT_EQ(clip.records.count, 1u);
    EXPECT_EQ(clip.GetNumFrames(), 1u);
    // Adding frames fails the same way and adds no records.
    EXPECT_EQ(clip.GotoFrameAdding(2, 0), -1);
    EXPECT_EQ(clip.records.count, 1u);

    // The record array cannot grow: the index entry is taken back.
    MovieClipClass empty;
    delete empty.records.store;
    empty.records.store = nullptr;
    EXPECT_EQ(empty.ShowFrame(), -1);
    // The index entry made for the frame is withdrawn when its record cannot be stored.
    EXPECT_EQ(empty.frameIndex.count, 0u);
    EXPECT_EQ(empty.GetNumFrames(), 1u);
    // The other appends report failure as 0 instead of -1.
    EXPECT_EQ(empty.AddRef(3), 0);
    EXPECT_EQ(empty.AddLabel("x", -1), 0);  // the label copy is freed again
}

TEST(MovieClip, CopyOfABorrowedListStaysBorrowed)
{
    MovieClipClass owner;
    ClipActionList actions;
    ClipActionListInit(&actions);
    ClipActionListAdd(&actions, CLIP_EVENT_LOAD, 0, nullptr);
    owner.AddPlace(PLACE_ID | PLACE_CLIP_ACTIONS, 1, 5, nullptr, nullptr, nullptr, nullptr, 0, 0, &actions);
    ClipActionList* owned = owner.records[0].place.clipActions;
    // The first field 1 marks the list as borrowed; it shares the owner's items.
    ClipActionList borrowed{1, owned->items, owned->count, 0, 0, 0};
    // A plain copy of the owner's record, pointed at the borrowed list; the copy itself is never
    // added to a clip.
    ControlRecord source = owner.records[0];
    source.place.clipActions = &borrowed;
    MovieClipClass clip;
    ASSERT_EQ(clip.AddRecordCopy(&source), 1);
    EXPECT_EQ(clip.records[0].place.clipActions->borrowed, 1u);
    // The copy points at the same items instead of duplicating them.
    EXPECT_EQ(clip.records[0].place.clipActions->items, owned->items);
    clip.Clear();  // frees nothing of the items
    // Clear leaves the owner's list untouched.
    EXPECT_EQ(owned->count, 1u);
}
