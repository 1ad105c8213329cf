// Exact bytes of the control, placement, action, sound, button and sprite
// tags.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/env_store.h"
#include "movie/button.h"
#include "movie/clip_actions.h"
#include "movie/control_record.h"
#include "movie/sound_info.h"
#include "swf/flash_writer.h"
#include "script/script.h"
#include "tests/swf/swf_test_util.h"

using swftest::BitReader;
using swftest::Bytes;
using swftest::Hex;
using swftest::Ready;
using swftest::SplitTags;

namespace {

// An empty vector hands SetByteCode a non-null pointer with length 0. That makes a compiled but
// empty script, which DoAction accepts, unlike a ScriptClass that never received bytecode.
ScriptClass* NewScript(std::vector<uint8_t> code)
{
    static const uint8_t nothing = 0;
    ScriptClass* s = new ScriptClass();
    s->SetByteCode(code.empty() ? &nothing : code.data(), uint32_t(code.size()));
    return s;
}

// Starts from a zeroed record with identity matrix and colour transform; tests then set only the
// fields under test.
PlaceRecord Placement(uint32_t flags, uint32_t depth, uint32_t id)
{
    PlaceRecord r = {};
    r.flags = flags;
    r.depth = depth;
    r.id = id;
    llMatrixIdentity(&r.matrix);
    llColorTransformIdentity(&r.cxform);
    return r;
}

}  // namespace

// Control tags are written back to back in call order; the id 70000 is above 16 bits, and the
// expected bytes fix how it is written. One ShowFrame gives movieFrames 1.
TEST(SwfControlTags, Bytes)
{
    FlashWriterClass w;
    Ready(w);
    w.ShowFrame();
    w.End();
    w.SetBackgroundColor(0xff112233);
    w.FrameLabel("frame", -1);
    w.FrameLabel("x", 1);
    w.ExportAssets(70000, "ab");
    EXPECT_EQ(Hex(Bytes(w)),
              "40 00 00 00 43 02 11 22 33 c6 0a 66 72 61 6d 65 00 c3 0a 78 00 01 "
              "07 0e 01 00 e8 fd 61 62 00");
    EXPECT_EQ(w.movieFrames, 1);
}

// Ten characters plus the terminating zero make an 11-byte body, below the escape value. The
// output is therefore a 2-byte short header plus 11 bytes, 13 in all, and the header value is code
// 43 shifted by 6, OR length 11.
TEST(SwfControlTags, TenCharacterLabelHasShortHeader)
{
    FlashWriterClass w;
    Ready(w);
    w.FrameLabel("abcdefghij", -1);
    std::vector<uint8_t> b = Bytes(w);
    ASSERT_EQ(b.size(), 13u);
    EXPECT_EQ(b[0] | (b[1] << 8), (43 << 6) | 11);
}

TEST(SwfPlaceTags, ChoiceOfPlaceObject)
{
    Matrix shift;
    llMatrixIdentity(&shift);
    // A matrix with translation only: tx 20 and ty -20.
    shift.tx = 20;
    shift.ty = -20;
    struct Case {
        const char* name;
        uint32_t flags;
        bool alphaCxform;
        const char* expected;
    } cases[] = {
        {"translation only: PlaceObject", PLACE_ID | PLACE_MATRIX, false, "07 01 01 00 01 00 0c a5 80"},
        {"with a name: PlaceObject2 0x26", PLACE_ID | PLACE_MATRIX | PLACE_NAME, false,
         "8a 06 26 01 00 01 00 0c a5 80 6e 00"},
        {"move without id: PlaceObject2", PLACE_MOVE | PLACE_MATRIX, false, "86 06 05 01 00 0c a5 80"},
        {"no id, nothing else: PlaceObject2", PLACE_MATRIX, false, "86 06 04 01 00 0c a5 80"},
        {"alpha transform: PlaceObject2", PLACE_ID | PLACE_CXFORM, true, "8b 06 0a 01 00 01 00 69 00 40 10 02 00"},
    };
    // Each case uses a fresh writer, so the output holds only that placement.
    for (const Case& c : cases) {
        PlaceRecord r = Placement(c.flags, 1, 1);
        r.matrix = shift;
        char name[] = "n";
        // The name is set in every case, but only the PLACE_NAME case's expected bytes carry it.
        r.instanceName = name;
        if (c.alphaCxform) {
            // Multiply and alpha flags with an alpha multiplier of 128 make an alpha colour
            // transform, which the case name says selects PlaceObject2.
            r.cxform.flags = COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ALPHA;
            r.cxform.alpha.multiply = 128;
        }
        FlashWriterClass w;
        Ready(w);
        EXPECT_EQ(w.Place(r), 1);
        EXPECT_EQ(Hex(Bytes(w)), c.expected) << c.name;
    }
}

TEST(SwfPlaceTags, EightBitNamesAreUtf8FromVersion6)
{
    // Instance names, labels and export names in Windows-1252: byte for byte
    // below version 6, UTF-8 from 6 on. "größe" names a placement (without
    // its identity matrix); the euro sign (0x80), an e acute and the
    // undefined byte 0x81 a label and an export.
    char name[] =
        "gr\xf6\xdf"
        "e";
    const std::pair<int, const char*> versions[] = {
        {5,
         "8b 06 22 01 00 01 00 67 72 f6 df 65 00 "
         "c4 0a 80 e9 81 00 08 0e 01 00 02 00 80 e9 81 00"},
        {6,
         "8d 06 22 01 00 01 00 67 72 c3 b6 c3 9f 65 00 "
         "c8 0a e2 82 ac c3 a9 c2 81 00 0c 0e 01 00 02 00 e2 82 ac c3 a9 c2 81 00"},
    };
    // Only the version differs between the two runs; the same name, label and export name are
    // written each time.
    for (const auto& [version, expected] : versions) {
        PlaceRecord r = Placement(PLACE_ID | PLACE_MATRIX | PLACE_NAME, 1, 1);
        r.instanceName = name;
        FlashWriterClass w;
        Ready(w, version);
        EXPECT_EQ(w.Place(r), 1);
        w.FrameLabel("\x80\xe9\x81", -1);
        w.ExportAssets(2, "\x80\xe9\x81");
        EXPECT_EQ(Hex(Bytes(w)), expected) << version;
    }
}

// A new placement with identity transforms is expected to drop them, while a move keeps its
// identity matrix.
TEST(SwfPlaceTags, IdentityDroppedUnlessMoving)
{
    {
        PlaceRecord r = Placement(PLACE_ID | PLACE_MATRIX | PLACE_CXFORM, 2, 7);
        FlashWriterClass w;
        Ready(w);
        w.Place(r);
        EXPECT_EQ(Hex(Bytes(w)), "05 01 07 00 02 00 00");  // PlaceObject, matrix byte 0
    }
    {
        PlaceRecord r = Placement(PLACE_MOVE | PLACE_MATRIX, 1, 0);
        FlashWriterClass w;
        Ready(w);
        w.Place(r);
        EXPECT_EQ(Hex(Bytes(w)), "84 06 05 01 00 00");
    }
}

TEST(SwfPlaceTags, RatioClipDepthAndCaps)
{
    // Depth 70000 needs more than 16 bits and id 65001 fits; the expected bytes fix what each
    // becomes in its field.
    PlaceRecord r = Placement(PLACE_ID | PLACE_RATIO | PLACE_CLIP_DEPTH, 70000, 65001);
    r.ratio = 0x1234;
    r.clipDepth = 9;
    FlashWriterClass w;
    Ready(w);
    w.Place(r);
    EXPECT_EQ(Hex(Bytes(w)), "89 06 52 e8 fd e8 fd 34 12 09 00");
}

TEST(SwfPlaceTags, ClipActionsByVersion)
{
    ClipActionList list;
    ClipActionListInit(&list);
    // One key-press event carrying the key 'A' and one load event; the same record is written at
    // two versions.
    ASSERT_EQ(ClipActionListAdd(&list, CLIP_EVENT_KEY_PRESS, 'A', NewScript({1, 2, 3, 4, 5, 6, 7, 8, 9, 0})), 1);
    ASSERT_EQ(ClipActionListAdd(&list, CLIP_EVENT_LOAD, 0, NewScript({7, 0})), 1);
    PlaceRecord r = Placement(PLACE_ID | PLACE_CLIP_ACTIONS, 1, 2);
    r.clipActions = &list;

    {  // Version 6: 32-bit flags, keyPress with its key byte.
        FlashWriterClass w;
        Ready(w, 6);
        w.Place(r);
        std::vector<swftest::Tag> tags = SplitTags(Bytes(w));
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0].code, SWF_PLACE_OBJECT2);
        EXPECT_EQ(Hex(tags[0].body),
                  "82 01 00 02 00 00 00 01 00 02 00 "
                  "00 00 02 00 0b 00 00 00 41 01 02 03 04 05 06 07 08 09 00 "
                  "01 00 00 00 02 00 00 00 07 00 00 00 00 00");
    }
    {  // Version 5: keyPress does not fit 16 bits: left out, with a warning.
        // The environment collects the warning for the dropped event; exactly one log entry is
        // expected.
        EnvStoreClass env;
        FlashWriterClass w;
        Ready(w, 5);
        w.SetEnvironment(&env);
        w.Place(r);
        std::vector<swftest::Tag> tags = SplitTags(Bytes(w));
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(Hex(tags[0].body), "82 01 00 02 00 00 00 01 00 01 00 02 00 00 00 07 00 00 00");
        EXPECT_EQ(env.GetLogCount(), 1u);
    }
    // The same list served both writers before being freed here, so the test relies on Place
    // leaving the list to its caller.
    FreeClipActions(&list);
}

TEST(SwfPlaceTags, ClipActionsThatAllDropWriteNoActionFlag)
{
    ClipActionList list;
    ClipActionListInit(&list);
    // At version 5 the drag-out event is dropped, leaving no action at all; the placement is then
    // expected without its clip-action flag.
    ASSERT_EQ(ClipActionListAdd(&list, CLIP_EVENT_DRAG_OUT, 0, NewScript({0})), 1);
    PlaceRecord r = Placement(PLACE_ID | PLACE_CLIP_ACTIONS, 1, 2);
    r.clipActions = &list;
    FlashWriterClass w;
    Ready(w, 5);
    w.Place(r);
    EXPECT_EQ(Hex(Bytes(w)), "85 06 02 01 00 02 00");
    FreeClipActions(&list);
}

TEST(SwfPlaceTags, ClipActionWithoutCodeDropsThePlacement)
{
    ClipActionList list;
    ClipActionListInit(&list);
    ASSERT_EQ(ClipActionListAdd(&list, CLIP_EVENT_LOAD, 0, new ScriptClass()), 1);
    PlaceRecord r = Placement(PLACE_ID | PLACE_CLIP_ACTIONS, 1, 2);
    r.clipActions = &list;
    FlashWriterClass w;
    Ready(w, 6);
    // The frame tag written first shows that the failed placement leaves earlier bytes intact.
    // TagOpen() returning 0 shows that no tag was left half-written.
    w.ShowFrame();
    // A direct PlaceObject2 call with a script that never received code returns 0, while Place
    // still returns 1 and writes nothing more.
    EXPECT_EQ(w.PlaceObject2({1, 1, 2, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, &list}), 0);
    EXPECT_EQ(w.Place(r), 1);  // the movie goes on
    EXPECT_EQ(Hex(Bytes(w)), "40 00");
    EXPECT_EQ(w.TagOpen(), 0);
    FreeClipActions(&list);
}

TEST(SwfPlaceTags, BorrowedClipActionsAreNotWritten)
{
    // A list whose first member is 1 and that has no entries is treated as borrowed; the placement
    // is then written in the short PlaceObject form without actions.
    ClipActionList list = {1, nullptr, 0, 0, 0, 0};
    PlaceRecord r = Placement(PLACE_ID | PLACE_CLIP_ACTIONS, 1, 2);
    r.clipActions = &list;
    FlashWriterClass w;
    Ready(w);
    w.Place(r);
    EXPECT_EQ(Hex(Bytes(w)), "05 01 02 00 01 00 00");
}

TEST(SwfPlaceTags, Removals)
{
    FlashWriterClass w;
    Ready(w);
    w.Remove(RemoveRecord{1, 1, 3});
    // A depth above 16 bits; the expected bytes fix how it is written.
    w.Remove(RemoveRecord{70000, 0, 0});
    EXPECT_EQ(Hex(Bytes(w)), "44 01 03 00 01 00 02 07 e8 fd");
}

TEST(SwfActionTags, DoActionAndDoInitAction)
{
    ScriptClass* compiled = NewScript({0x07, 0x00});
    ScriptClass* empty = NewScript({});
    ScriptClass* notCompiled = new ScriptClass();
    FlashWriterClass w;
    Ready(w);
    // Frame -1 and frame 3 give different tags, the second a DoInitAction as the test name
    // suggests. The empty script still returns 1. The never-compiled script and nullptr return 0
    // and write nothing.
    EXPECT_EQ(w.DoAction(compiled, -1), 1);
    EXPECT_EQ(w.DoAction(compiled, 3), 1);
    EXPECT_EQ(w.DoAction(empty, -1), 1);
    EXPECT_EQ(w.DoAction(notCompiled, -1), 0);
    EXPECT_EQ(w.DoAction(nullptr, -1), 0);
    EXPECT_EQ(Hex(Bytes(w)), "02 03 07 00 c4 0e 03 00 07 00");
    // These scripts were never handed to a list, so the test deletes them itself.
    compiled->Delete(1);
    empty->Delete(1);
    notCompiled->Delete(1);
}

TEST(SwfSoundTags, SoundInfo)
{
    EnvelopePoint points[2] = {{0x10, 1, 2}, {0x20, 3, 4}};
    struct Case {
        SoundInfo info;
        const char* expected;
    } cases[] = {
        {{AUDIO_INFO_START, -1, -1, -1, 0, nullptr}, "00"},
        {{AUDIO_INFO_STOP, -1, -1, -1, 0, nullptr}, "20"},
        {{AUDIO_INFO_START_NO_MULTIPLE, -1, -1, -1, 0, nullptr}, "10"},
        {{AUDIO_INFO_START, -1, -1, 100000, 0, nullptr}, "04 ff ff"},
        {{AUDIO_INFO_START, 5, 6, 2, 2, points},
         "0f 05 00 00 00 06 00 00 00 02 00 02 10 00 00 00 01 00 02 00 20 00 00 00 03 00 04 00"},
    };
    for (const Case& c : cases) {
        FlashWriterClass w;
        Ready(w);
        w.WriteSoundInfo(c.info);
        EXPECT_EQ(Hex(Bytes(w)), c.expected);
    }
}

TEST(SwfSoundTags, EnvelopeCappedAt255Points)
{
    std::vector<EnvelopePoint> points(300, EnvelopePoint{1, 2, 3});
    SoundInfo info = {AUDIO_INFO_START, -1, -1, -1, 300, points.data()};
    FlashWriterClass w;
    Ready(w);
    w.WriteSoundInfo(info);
    std::vector<uint8_t> b = Bytes(w);
    // One flags byte, one count byte, then 255 points of 8 bytes each: 2 + 2040 = 2042 bytes, with
    // the 45 extra points left out.
    ASSERT_EQ(b.size(), 2u + 255u * 8u);
    EXPECT_EQ(b[0], 0x08);
    EXPECT_EQ(b[1], 255);
}

TEST(SwfSoundTags, FormatBytesAndDefineSound)
{
    // Each line changes the format, rate, sample size or channel count, so every argument's effect
    // on the byte is pinned.
    EXPECT_EQ(FlashWriterClass::SoundFormatByte(0, 44100, 16, 2), 0x3f);
    EXPECT_EQ(FlashWriterClass::SoundFormatByte(2, 22050, 8, 1), 0x28);
    EXPECT_EQ(FlashWriterClass::SoundFormatByte(1, 11025, 16, 1), 0x16);
    EXPECT_EQ(FlashWriterClass::SoundFormatByte(3, 9000, 16, 1), 0x62);
    EXPECT_EQ(FlashWriterClass::SoundFormatByte(5, 8000, 8, 1), 0xf4);

    const uint8_t data[3] = {9, 8, 7};
    FlashWriterClass w;
    Ready(w);
    // The two sounds differ in format, rate, channels and sample count; StartSound then refers to
    // id 4 with stop info.
    w.DefineSound(4, 2, 22050, 16, 1, 1152, 0x10, data, 3);
    w.DefineSound(5, 0, 44100, 16, 2, 1, 0x10, data, 3);
    w.StartSound(4, SoundInfo{AUDIO_INFO_STOP, -1, -1, -1, 0, nullptr});
    EXPECT_EQ(Hex(Bytes(w)),
              "8c 03 04 00 2a 80 04 00 00 10 00 09 08 07 "
              "8a 03 05 00 3f 01 00 00 00 09 08 07 "
              "c3 03 04 00 20");
}

TEST(SwfSoundTags, StreamHeadAndBlock)
{
    const uint8_t data[2] = {1, 2};
    FlashWriterClass w;
    Ready(w);
    // Two stream heads with different formats, followed by two blocks, the second passing -1 for
    // both of its first two arguments.
    w.SoundStreamHead(2, 22050, 16, 2, 576, 3);
    w.SoundStreamHead(0, 11025, 8, 1, 100, 3);
    w.SoundStreamBlock(576, 0, data, 2);
    w.SoundStreamBlock(-1, -1, data, 2);
    EXPECT_EQ(Hex(Bytes(w)),
              "46 0b 0b 2b 40 02 03 00 "
              "44 0b 04 34 64 00 "
              "ff 04 06 00 00 00 40 02 00 00 01 02 "
              "ff 04 02 00 00 00 01 02");
}

TEST(SwfButtonTags, PlainButtonIsDefineButton)
{
    ButtonClass b;
    Matrix m;
    llMatrixIdentity(&m);
    // A single record shown in all four states, with no actions, which is expected to give a plain
    // DefineButton.
    ASSERT_EQ(b.AddRecord(BUTTON_STATE_UP | BUTTON_STATE_OVER | BUTTON_STATE_DOWN | BUTTON_STATE_HIT, 1, nullptr, 1, &m,
                          nullptr),
              1);
    FlashWriterClass w;
    Ready(w);
    EXPECT_EQ(w.DefineButton(2, &b), 1);
    EXPECT_EQ(Hex(Bytes(w)), "ca 01 02 00 0f 01 00 01 00 00 00 00");
}

TEST(SwfButtonTags, PressActionMakesDefineButton2)
{
    ButtonClass b;
    Matrix m;
    llMatrixIdentity(&m);
    ASSERT_EQ(b.AddRecord(BUTTON_STATE_UP, 1, nullptr, 1, &m, nullptr), 1);
    // The press action alone moves the button to DefineButton2.
    ASSERT_EQ(b.AddEventAction(BUTTON_EVENT_PRESS, 0, NewScript({0x07, 0x00})), 1);
    FlashWriterClass w;
    Ready(w);
    EXPECT_EQ(w.DefineButton(2, &b), 1);
    std::vector<swftest::Tag> tags = SplitTags(Bytes(w));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].code, SWF_DEFINE_BUTTON2);
    // id, flags, ActionOffset 10 (to the condition record), the record with
    // its identity CXFORMWITHALPHA, the end byte; then CondActionSize 0,
    // condition 0x0004 and the code, which already ends with 0.
    EXPECT_EQ(Hex(tags[0].body), "02 00 00 0a 00 01 01 00 01 00 00 04 00 00 00 04 00 07 00");
}

TEST(SwfButtonTags, SeveralConditionsKeyCodesMenusAndSounds)
{
    ButtonClass b;
    Matrix m;
    llMatrixIdentity(&m);
    ASSERT_EQ(b.AddRecord(BUTTON_STATE_HIT, 1, nullptr, 1, &m, nullptr), 1);
    // One action covers two events. A key-only action with a null script is still accepted.
    // trackAsMenu and a press sound complete the button, and the sound needs its own second tag.
    ASSERT_EQ(b.AddEventAction(BUTTON_EVENT_DRAG_OVER | BUTTON_EVENT_RELEASE_OUTSIDE, 0, NewScript({0x06})), 1);
    ASSERT_EQ(b.AddEventAction(0, 'A', nullptr), 1);
    b.trackAsMenu = 1;
    SoundInfo info;
    SoundInfoInit(&info);
    ASSERT_EQ(b.SetSound(BUTTON_SOUND_PRESS, 9, &info), 1);
    FlashWriterClass w;
    Ready(w);
    EXPECT_EQ(w.DefineButton(2, &b), 1);
    std::vector<swftest::Tag> tags = SplitTags(Bytes(w));
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(Hex(tags[0].body),
              "02 00 01 0a 00 08 01 00 01 00 00 04 00 "
              "06 00 80 00 06 00 "  // menu dragover 0x80; the 0 byte is added
              "00 00 00 82 00");    // key 'A' << 9, no code: the 0 byte alone
    EXPECT_EQ(tags[1].code, SWF_DEFINE_BUTTON_SOUND);
    EXPECT_EQ(Hex(tags[1].body), "02 00 00 00 00 00 09 00 00 00 00");
}

TEST(SwfButtonTags, ActionsBeyond64KFailTheButton)
{
    ButtonClass b;
    Matrix m;
    llMatrixIdentity(&m);
    ASSERT_EQ(b.AddRecord(BUTTON_STATE_UP, 1, nullptr, 1, &m, nullptr), 1);
    // A 70000-byte action cannot be reached by a 16-bit offset. DefineButton returns 0, and the
    // output keeps only the earlier frame tag, with no tag left open.
    ASSERT_EQ(b.AddEventAction(BUTTON_EVENT_PRESS, 0, NewScript(std::vector<uint8_t>(70000, 7))), 1);
    ASSERT_EQ(b.AddEventAction(BUTTON_EVENT_RELEASE, 0, NewScript({0})), 1);
    FlashWriterClass w;
    Ready(w);
    w.ShowFrame();
    EXPECT_EQ(w.DefineButton(2, &b), 0);
    EXPECT_EQ(Hex(Bytes(w)), "40 00");
    EXPECT_EQ(w.TagOpen(), 0);
}

TEST(SwfSpriteTags, FrameCountsAndHeaders)
{
    {
        FlashWriterClass w;
        Ready(w);
        // BeginSprite refuses to open a sprite inside a sprite, and a second EndSprite fails
        // because none is open. Frames shown inside the sprite leave movieFrames at 0.
        ASSERT_EQ(w.BeginSprite(5), 1);
        EXPECT_EQ(w.BeginSprite(6), 0);  // no sprite inside a sprite
        w.ShowFrame();
        w.ShowFrame();
        w.ShowFrame();
        w.End();
        ASSERT_EQ(w.EndSprite(), 1);
        EXPECT_EQ(w.EndSprite(), 0);
        EXPECT_EQ(Hex(Bytes(w)), "cc 09 05 00 03 00 40 00 40 00 40 00 00 00");
        EXPECT_EQ(w.movieFrames, 0);
    }
    {
        FlashWriterClass w;
        Ready(w);
        w.BeginSprite(5);
        w.End();
        w.EndSprite();
        EXPECT_EQ(Hex(Bytes(w)), "c6 09 05 00 01 00 00 00");  // at least one frame
    }
    {
        FlashWriterClass w;
        Ready(w);
        w.BeginSprite(5);
        // 40 two-byte frame tags plus 2 more bytes make 82. Adding the 4 bytes before them gives a
        // body of 86, above the 62-byte limit of a short header, so the header takes 6 bytes.
        for (int i = 0; i < 40; ++i) w.ShowFrame();
        w.End();
        w.EndSprite();
        std::vector<uint8_t> b = Bytes(w);
        ASSERT_EQ(b.size(), 6u + 4u + 82u);
        EXPECT_EQ(Hex(std::vector<uint8_t>(b.begin(), b.begin() + 10)), "ff 09 56 00 00 00 05 00 28 00");
    }
}
