// Whole movies from the Flash output driver, built in code.
#include "swf/flash_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_test_text.h"
#include "tests/movie/dump_capture.h"
#include "engine/env_store.h"
#include "foundation/memory.h"
#include "media/audio.h"
#include "movie/button.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/shape.h"
#include "swf/swf_dump.h"
#include "script/script.h"
#include "tests/swf/swf_test_util.h"

using swftest::Hex;

namespace {

// What one generation produced. dump and names are filled only when generation succeeded.
struct Movie {
    // True only when both WriteAllFrames and Finish returned 1.
    bool ok = false;
    int failure = 0;
    std::vector<uint8_t> bytes;
    std::string dump;   // SwfDump
    std::string names;  // the dump's tag names only
};

// Runs the driver in the order it needs: dictionary, root entry as environment, settings, all
// frames, then Finish. The failure code and the bytes are read before the driver is deleted. The
// byte buffer is copied and then freed here with llMemFree, so the Movie holds its own copy.
Movie Generate(DictionaryClass& dict, EnvStoreClass& env)
{
    Movie m;
    FlashOutputClass* out = new FlashOutputClass();
    out->SetDictionary(&dict);
    EXPECT_EQ(out->SetEnvironment(dict.RootEntry()), 1);
    EXPECT_EQ(out->ReadSettings(&env), 1);
    // Through the short-circuit &&, Finish runs only when WriteAllFrames succeeded.
    m.ok = out->WriteAllFrames() == 1 && out->Finish() == 1;
    m.failure = out->FailureCode();
    uint32_t size = 0;
    uint8_t* data = out->GetDataAndSize(&size);
    if (data) m.bytes.assign(data, data + size);
    llMemFree(data);
    out->Delete(1);
    if (m.ok) {
        // The dump is taken only from a good movie; a failed movie keeps an empty dump and names.
        m.dump = CaptureDump([&](FILE* f) { SwfDump(m.bytes.data(), uint32_t(m.bytes.size()), f); });
        // Skips the first dump line, the file header, so names holds tag lines only.
        size_t pos = m.dump.find('\n') + 1;
        while (pos < m.dump.size()) {
            size_t end = m.dump.find('\n', pos);
            std::string line = m.dump.substr(pos, end - pos);
            // Keeps each line up to the first space after its indent, so "  PlaceObject ..."
            // inside a sprite stays "  PlaceObject" and keeps its nesting. A line with no such
            // space is kept whole.
            m.names += line.substr(0, line.find(' ', line.find_first_not_of(' '))) + "\n";
            pos = end + 1;
        }
    }
    return m;
}

class FlashOutputTest : public ::testing::Test {
protected:
    // Each test starts from an empty root with compression off, so bytes and dumps are read
    // uncompressed unless a test sets otherwise.
    void SetUp() override
    {
        ASSERT_EQ(dict.CreateRoot(), 1);
        Set(u"media.compress", u"no");
    }
    void Set(const char16_t* name, const char16_t* value) { env.data.SetVarString(name, value); }
    MovieClipClass* Root() { return dict.Root(); }

    // The id to ask for goes in and the id the dictionary gives comes back. Tests pass -2 for a
    // temporary id, which the movie writes at each use rather than defining once.
    int32_t Add(MovieObjectClass* object, int32_t id = -1)
    {
        DictionaryEntry* entry = nullptr;
        EXPECT_EQ(dict.Add(object, 0, &id, &entry, nullptr, 0, nullptr), DICT_ADDED);
        return id;
    }
    // A square of the given side with one solid fill on its left side, added to the dictionary.
    int32_t AddSquare(uint32_t color, int32_t size)
    {
        ShapeClass* shape = new ShapeClass();
        shape->SetSolidFill(color, SHAPE_SIDE_LEFT, 0);
        shape->Rectangle(0, 0, size, size, 1);
        return Add(shape);
    }
    // A nonzero frameScript sets attachment to 0, which the tests use for frame scripts. Init
    // scripts pass 0 and keep the attachment a new script starts with.
    ScriptClass* Script(std::vector<uint8_t> code, int frameScript)
    {
        ScriptClass* s = new ScriptClass();
        s->SetByteCode(code.data(), uint32_t(code.size()));
        if (frameScript) s->attachment = 0;
        return s;
    }
    // Places the character at the given depth. The object is looked up by id and passed as found,
    // so an id the dictionary lacks is still placed.
    void Place(MovieClipClass* clip, uint32_t id, uint32_t depth)
    {
        ASSERT_EQ(clip->AddPlace(PLACE_ID, depth, id, dict.GetObject(int32_t(id), 0), nullptr, nullptr, nullptr, 0, 0,
                                 nullptr),
                  1);
    }

    DictionaryClass dict;
    EnvStoreClass env;
};

}  // namespace

TEST_F(FlashOutputTest, EmptyRootIsOneFrame)
{
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    // 8 header bytes, 7 stage bytes, 4 bytes of rate and frame count, and 9 tag bytes make the 28
    // in the length field. One frame is counted although ShowFrame was never called, because the
    // open frame is written too.
    EXPECT_EQ(Hex(m.bytes),
              "46 57 53 05 1c 00 00 00 "      // FWS, version 5, 28 bytes
              "58 00 4b 00 00 c8 00 "         // RECT 0 600 0 400 (11 bits)
              "00 0c 01 00 "                  // 12.0 fps, 1 frame
              "43 02 ee ee ee 40 00 00 00");  // background, ShowFrame, End
}

TEST_F(FlashOutputTest, FramesCountTheOpenFrame)
{
    // Two closed frames plus the open one make the three frames in the header.
    Root()->ShowFrame();
    Root()->ShowFrame();
    Set(u"media.width", u"11000");
    // The fraction of 8000.7 is dropped: the stage height comes out as 8000, not 8001.
    Set(u"media.height", u"8000.7");
    Set(u"media.color", u"#336699");
    Set(u"media.framerate", u"24");
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    // 24 frames a second is 24 × 256 = 6144 in the header's 1/256 units.
    EXPECT_EQ(m.dump.substr(0, m.dump.find('\n')), "FWS version=5 length=" + std::to_string(m.bytes.size()) +
                                                       " frame=(0 11000 0 8000) rate=6144/256 frames=3");
    EXPECT_EQ(m.names, "SetBackgroundColor\nShowFrame\nShowFrame\nShowFrame\nEnd\n");
    EXPECT_NE(m.dump.find("SetBackgroundColor"), std::string::npos);
}

TEST_F(FlashOutputTest, ShapeInTwoFramesIsDefinedOnce)
{
    // The square is placed, removed and placed again; its DefineShape2 is written only before its
    // first PlaceObject.
    const int32_t square = AddSquare(0xff0000, 400);
    Place(Root(), uint32_t(square), 1);
    Root()->ShowFrame();
    // Removing depth 1 writes RemoveObject2 in the second frame.
    Root()->AddRemove(1, 0, 0);
    Root()->ShowFrame();
    Place(Root(), uint32_t(square), 1);
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.names,
              "SetBackgroundColor\nDefineShape2\nPlaceObject\nShowFrame\nRemoveObject2\n"
              "ShowFrame\nPlaceObject\nShowFrame\nEnd\n");
}

TEST_F(FlashOutputTest, SpritesWithFramesScriptsAndDependencies)
{
    const int32_t square = AddSquare(0x00ff00, 200);
    MovieClipClass* clip = new MovieClipClass();
    Place(clip, uint32_t(square), 1);
    clip->ShowFrame();
    // The script gets no definition tag of its own. It is written inside the sprite as a DoAction
    // in the sprite's open second frame.
    const int32_t script = Add(Script({0x07, 0x00}, 1), -2);  // a frame script, temporary id
    clip->AddRef(uint32_t(script));
    const int32_t refOnly = AddSquare(0x0000ff, 100);
    // The shape the sprite only refers to is written as a top-level DefineShape2 after the placed
    // square and ahead of DefineSprite.
    clip->AddRef(uint32_t(refOnly));  // defined before the sprite, not inside it
    const int32_t clipId = Add(clip);
    Place(Root(), uint32_t(clipId), 1);
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok) << m.failure;
    EXPECT_EQ(m.names,
              "SetBackgroundColor\nDefineShape2\nDefineShape2\nDefineSprite\n  PlaceObject\n"
              "  ShowFrame\n  DoAction\n  ShowFrame\n  End\nPlaceObject\nShowFrame\nEnd\n");
}

TEST_F(FlashOutputTest, InitActionsBySmallestOrder)
{
    // media.flashversion 6 wins over media.flash.version 5 in the header, as the version byte
    // check shows.
    Set(u"media.flashversion", u"6");
    Set(u"media.flash.version", u"5");
    MovieClipClass* a = new MovieClipClass();
    a->SetInitScript(Script({0x07, 0x00}, 0), 2);
    MovieClipClass* b = new MovieClipClass();
    b->SetInitScript(Script({0x06, 0x00}, 0), 1);
    MovieClipClass* never = new MovieClipClass();
    // An order of 0xffffffff gives this clip its DefineSprite but no DoInitAction, so only two
    // init actions appear.
    never->SetInitScript(Script({0x06, 0x00}, 0), 0xffffffffu);
    const int32_t idA = Add(a), idB = Add(b), idNever = Add(never);
    Root()->AddRef(uint32_t(idA));
    Root()->AddRef(uint32_t(idB));
    Root()->AddRef(uint32_t(idNever));
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.bytes[3], 6);
    EXPECT_EQ(m.names,
              "SetBackgroundColor\nDefineSprite\n  ShowFrame\n  End\nDefineSprite\n  ShowFrame\n"
              "  End\nDefineSprite\n  ShowFrame\n  End\nDoInitAction\nDoInitAction\nShowFrame\n"
              "End\n");
    // The second clip (order 1) first: its id follows the tag header.
    std::vector<swftest::Tag> tags = swftest::SplitTags(m.bytes, 8 + 7 + 4);
    std::vector<uint32_t> initIds;
    for (const swftest::Tag& t : tags)
        if (t.code == SWF_DO_INIT_ACTION) initIds.push_back(t.body[0] | (t.body[1] << 8));
    // Init actions follow ascending order value, not the order the clips were added: b (order 1)
    // before a (order 2).
    EXPECT_EQ(initIds, (std::vector<uint32_t>{uint32_t(idB), uint32_t(idA)}));
}

TEST_F(FlashOutputTest, ExportsLabelsAndProtection)
{
    // With protection on, Protect comes right after SetBackgroundColor.
    Set(u"media.protect", u"yes");
    MovieClipClass* clip = new MovieClipClass();
    const int32_t clipId = Add(clip);
    // An export name set in the dictionary and one added to the root both give an ExportAssets
    // right after that character's definition.
    dict.SetExportName(dict.FindById(clipId), "Clip");
    const int32_t square = AddSquare(0xff0000, 100);
    Root()->AddExport(uint32_t(square), "Square");
    // The root frame's tags follow the order of the calls: the Square export, the label, then the
    // referenced sprite with its export.
    Root()->AddLabel("start", -1);
    Root()->AddRef(uint32_t(clipId));
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.names,
              "SetBackgroundColor\nProtect\nDefineShape2\nExportAssets\nFrameLabel\n"
              "DefineSprite\n  ShowFrame\n  End\nExportAssets\nShowFrame\nEnd\n");
}

TEST_F(FlashOutputTest, CompressionSettings)
{
    // A level is applied from version 6 on (players before 6 read no "CWS"
    // file); below 6 the movie is written as it is, with an information
    // record that says why. The version is never changed by compression.
    for (int i = 0; i < 30; ++i) Place(Root(), uint32_t(AddSquare(0x102030u * uint32_t(i), 100 + i)), uint32_t(i + 1));
    // A version of 6 or more compresses unless the level is 0 or "no", and also compresses when
    // the setting is unset. Below 6, or with the version unset (written as 5), a level or "yes"
    // writes 'F' with a note, while 0 or "no" writes 'F' with none.
    struct Case {
        const char16_t* version;
        const char16_t* compress;
        char signature;
        bool noted;  // the information record
    } cases[] = {
        {u"6", u"0", 'F', false},    {u"6", u"9", 'C', false}, {u"6", u"no", 'F', false}, {u"6", u"yes", 'C', false},
        {u"6", nullptr, 'C', false}, {u"7", u"1", 'C', false}, {u"5", u"9", 'F', true},   {u"5", u"yes", 'F', true},
        {u"5", u"no", 'F', false},   {u"4", u"6", 'F', true},  {u"4", u"0", 'F', false},  {nullptr, u"9", 'F', true},
    };
    std::vector<uint8_t> plain;
    for (const Case& c : cases) {
        const std::string what = U8(c.version ? c.version : u"unset") + " " + U8(c.compress ? c.compress : u"unset");
        // A null entry is written and then deleted, so the unset rows run with the variable absent
        // and its default applies.
        env.data.SetVarString(u"media.flash.version", c.version);
        env.data.SetVarString(u"media.compress", c.compress);
        if (!c.version) env.data.DeleteVar(u"media.flash.version");
        if (!c.compress) env.data.DeleteVar(u"media.compress");
        // Records of earlier rows stay in the log, so counting starts from here.
        const uint32_t before = env.GetLogCount();
        Movie m = Generate(dict, env);
        ASSERT_TRUE(m.ok) << what;
        EXPECT_EQ(m.bytes[0], uint8_t(c.signature)) << what;
        // The version byte is the one asked for, or 5 when unset; compression never changes it.
        EXPECT_EQ(m.bytes[3], c.version ? std::stoi(U8(c.version)) : 5) << what;
        // The first uncompressed row (version 6, level 0) becomes the reference for every later
        // row.
        if (c.signature == 'F' && plain.empty()) plain = m.bytes;
        // The length field always holds the uncompressed length.
        if (!plain.empty()) {
            // Only the low two bytes of the length field are compared. A compressed movie must
            // still state the plain length.
            EXPECT_EQ(uint32_t(m.bytes[4] | (m.bytes[5] << 8)), uint32_t(plain.size())) << what;
        }
        if (c.signature == 'F') {
            EXPECT_EQ(m.bytes.size(), plain.size()) << what;
        } else {
            // Compressed rows must be strictly smaller than the plain movie.
            EXPECT_LT(m.bytes.size(), plain.size()) << what;
        }
        // The dump reads compressed movies too, so the shape definitions show in every row.
        EXPECT_NE(m.dump.find("DefineShape2"), std::string::npos) << what;
        // Exactly one record is added for a noted row, and none for the others.
        ASSERT_EQ(env.GetLogCount(), before + (c.noted ? 1u : 0u)) << what;
        if (c.noted) {
            const LogRecord* record = env.GetLogRecordAt(before);
            EXPECT_EQ(record->flags, kLogInfo) << what;
            EXPECT_NE(U8(record->message).find("Compression needs Flash version 6"), std::string::npos)
                << U8(record->message);
            EXPECT_NE(U8(record->message).find("version " + std::to_string(m.bytes[3]) + " is written uncompressed"),
                      std::string::npos)
                << U8(record->message);
        }
    }
}

TEST_F(FlashOutputTest, AMovieThatZlibDoesNotShrinkIsKeptUncompressed)
{
    // An empty movie is a few bytes that zlib makes longer.
    env.data.SetVarString(u"media.flash.version", u"6");
    // Version 6 with level 9 would compress, so only the size comparison keeps this movie plain.
    env.data.SetVarString(u"media.compress", u"9");
    const uint32_t before = env.GetLogCount();
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.bytes[0], uint8_t('F'));
    // Here the length field equals the file size, since the file is plain.
    EXPECT_EQ(uint32_t(m.bytes[4] | (m.bytes[5] << 8)), uint32_t(m.bytes.size()));
    ASSERT_EQ(env.GetLogCount(), before + 1u);
    const LogRecord* record = env.GetLogRecordAt(before);
    EXPECT_EQ(record->flags, kLogInfo);
    // The record states the size that was written.
    EXPECT_EQ(U8(record->message), "Compression makes the movie no smaller: it is written uncompressed (" +
                                       std::to_string(m.bytes.size()) + " bytes)");
}

TEST_F(FlashOutputTest, VersionAndFrameRateAreSanitised)
{
    // Version 7 is kept, while 300, 0, -1 and "x" fall back to 5. The rate is in 1/256 units: 12.5
    // gives 3200; 0, -4 and "nan" give the default 3072 (12 × 256); 1000 is clamped to 0xffff.
    struct Case {
        const char16_t* version;
        const char16_t* rate;
        int expectedVersion;
        uint32_t expectedRate;
    } cases[] = {
        {u"7", u"12.5", 7, 3200},    {u"300", u"0", 5, 3072}, {u"0", u"-4", 5, 3072},
        {u"-1", u"1000", 5, 0xffff}, {u"x", u"nan", 5, 3072},
    };
    for (const Case& c : cases) {
        Set(u"media.flashversion", c.version);
        Set(u"media.framerate", c.rate);
        Movie m = Generate(dict, env);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.bytes[3], c.expectedVersion);
        // The rate sits at bytes 15 and 16 because the default stage rectangle takes 7 bytes after
        // the 8-byte header.
        EXPECT_EQ(m.bytes[15] | (m.bytes[16] << 8), int(c.expectedRate)) << int(c.expectedVersion);
    }
}

TEST_F(FlashOutputTest, ButtonAfterItsShape)
{
    const int32_t square = AddSquare(0xff0000, 100);
    ButtonClass* button = new ButtonClass();
    // The button shows the square in its up and hit states; DefineButton follows the square's
    // DefineShape2.
    ASSERT_EQ(button->AddRecord(BUTTON_STATE_UP | BUTTON_STATE_HIT, square, dict.GetObject(square, 0), 1, nullptr,
                                nullptr),
              1);
    const int32_t buttonId = Add(button);
    Place(Root(), uint32_t(buttonId), 1);
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.names, "SetBackgroundColor\nDefineShape2\nDefineButton\nPlaceObject\nShowFrame\nEnd\n");
}

TEST_F(FlashOutputTest, FrameScriptsOfTheRootAndUnknownIds)
{
    const int32_t script = Add(Script({0x07, 0x00}, 1), -2);
    Root()->AddRef(uint32_t(script));
    Root()->ShowFrame();
    // A temporary id has no definition: each AddRef of it writes its code again as a DoAction in
    // that frame.
    Root()->AddRef(uint32_t(script));  // temporary ids are written at every use
    // 4321 is not in the dictionary. The movie still succeeds, with a PlaceObject and no
    // definition for it.
    Place(Root(), 4321, 1);            // unknown: placed without a definition
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.names, "SetBackgroundColor\nDoAction\nShowFrame\nDoAction\nPlaceObject\nShowFrame\nEnd\n");
}

namespace {

// A character of a kind whose encoder is not in the writer.
class PendingKind : public MovieObjectClass {
public:
    // Only sets the kind; there is nothing else for the writer to encode.
    explicit PendingKind(int32_t k) { kind = k; }
};

}  // namespace

TEST_F(FlashOutputTest, KindsWithoutEncoderFailTheMovie)
{
    // Every kind of the movie model has its encoder; a kind the writer does
    // not know still fails the movie.
    for (int32_t kind : {int32_t(OBJECT_NONE), int32_t(99)}) {
        // Each kind gets a dictionary of its own, so the fixture's dictionary stays empty. The
        // environment is shared, hence the log count taken before.
        DictionaryClass d;
        ASSERT_EQ(d.CreateRoot(), 1);
        int32_t id = -1;
        ASSERT_EQ(d.Add(new PendingKind(kind), 0, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
        d.Root()->AddPlace(PLACE_ID, 1, uint32_t(id), nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
        const uint32_t before = env.GetLogCount();
        Movie m = Generate(d, env);
        EXPECT_FALSE(m.ok) << kind;
        // Both kinds end in kFlashErrorGenerate and add at least one log record.
        EXPECT_EQ(m.failure, kFlashErrorGenerate);
        EXPECT_GT(env.GetLogCount(), before);
    }
}

TEST_F(FlashOutputTest, FailuresOfShapesAndSounds)
{
    {  // A shape without commands.
        // A shape with no fill or rectangle fails generation of the whole movie.
        const int32_t empty = Add(new ShapeClass());
        Place(Root(), uint32_t(empty), 1);
        Movie m = Generate(dict, env);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.failure, kFlashErrorGenerate);
    }
    {  // An event sound the dictionary does not know.
        DictionaryClass d;
        ASSERT_EQ(d.CreateRoot(), 1);
        SoundInfo info;
        SoundInfoInit(&info);
        // Id 999 names no character, so starting it as an event sound fails the movie.
        d.Root()->AddAudio(999, AUDIO_TYPE_EVENT, &info);
        Movie m = Generate(d, env);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.failure, kFlashErrorGenerate);
    }
}

TEST_F(FlashOutputTest, SoundsWithoutSamplesAreNeverNamed)
{
    // A sound that holds nothing gets no definition; its start, its
    // exports and a button's transition sound that names it are left out
    // (logged), so no tag names a character the movie does not define.
    AudioClass* empty = new AudioClass();
    // A format but no samples: the sound holds nothing.
    empty->SetFormat(AUDIO_ENCODING_RAW, 11025, 8, 1);
    const int32_t sound = Add(empty);
    DictionaryEntry* entry = dict.FindById(sound);
    ASSERT_NE(entry, nullptr);
    // The sound is named four ways: a dictionary export name, a root export, a start in the root
    // frame, and slot 2 of the button's sounds.
    ASSERT_EQ(dict.SetExportName(entry, "click"), 1);
    SoundInfo info;
    SoundInfoInit(&info);
    ASSERT_EQ(Root()->AddAudio(uint32_t(sound), AUDIO_TYPE_EVENT, &info), 1);
    ASSERT_EQ(Root()->AddExport(uint32_t(sound), "again"), 1);
    const int32_t square = AddSquare(0xff0000, 100);
    ButtonClass* button = new ButtonClass();
    ASSERT_EQ(button->AddRecord(BUTTON_STATE_UP | BUTTON_STATE_HIT, square, dict.GetObject(square, 0), 1, nullptr,
                                nullptr),
              1);
    ASSERT_EQ(button->SetSound(2, sound, &info), 1);
    const int32_t buttonId = Add(button);
    Place(Root(), uint32_t(buttonId), 1);
    const uint32_t before = env.GetLogCount();
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    // The trailing newline limits this check to a tag named exactly DefineSound.
    EXPECT_EQ(m.names.find("DefineSound\n"), std::string::npos) << m.names;
    EXPECT_EQ(m.names.find("StartSound"), std::string::npos) << m.names;
    EXPECT_EQ(m.names.find("ExportAssets"), std::string::npos) << m.names;
    // No dump text may hold '#' followed by the sound's id and a space.
    EXPECT_EQ(m.dump.find("#" + std::to_string(sound) + " "), std::string::npos) << m.dump;
    // At least one record tells what was left out.
    EXPECT_GT(env.GetLogCount(), before);
    // The button keeps its sound for a later movie.
    EXPECT_EQ(button->sounds[2].id, sound);
}

TEST_F(FlashOutputTest, WriteFrameReportsTheEnd)
{
    FlashOutputClass out;
    out.SetDictionary(&dict);
    ASSERT_EQ(out.SetEnvironment(dict.RootEntry()), 1);
    ASSERT_EQ(out.ReadSettings(&env), 1);
    // The empty root has one frame: the first call writes it and returns 1, and the next finds no
    // frame left and returns 0.
    EXPECT_EQ(out.WriteFrame(), 1);
    EXPECT_EQ(out.WriteFrame(), 0);
    EXPECT_EQ(out.Finish(), 1);
    uint32_t size = 0;
    EXPECT_NE(out.GetData(&size), nullptr);
    // The same 28 bytes as EmptyRootIsOneFrame.
    EXPECT_EQ(size, 28u);
    // A null entry is refused with 0.
    EXPECT_EQ(out.SetEnvironment(nullptr), 0);
}

TEST_F(FlashOutputTest, LostWritesFailTheMovieAsOutOfMemory)
{
    FlashOutputClass out;
    out.SetDictionary(&dict);
    ASSERT_EQ(out.SetEnvironment(dict.RootEntry()), 1);
    ASSERT_EQ(out.ReadSettings(&env), 1);
    // Marks the writer as failed before any frame is written.
    out.writer.failed = 1;  // as after a failed growth of the buffer
    EXPECT_EQ(out.WriteAllFrames(), 0);
    EXPECT_EQ(out.Finish(), 0);
    // A failed writer is reported as out of memory, not as a failed generation.
    EXPECT_EQ(out.FailureCode(), kFlashErrorNoMemory);
    uint32_t size = 7;
    // No data comes back, and the size is set to 0, replacing the 7 put there first.
    EXPECT_EQ(out.GetDataAndSize(&size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(FlashOutputTest, NestedSpritesAreDefinedBeforeTheirParent)
{
    const int32_t square = AddSquare(0x00ff00, 200);
    MovieClipClass* inner = new MovieClipClass();
    Place(inner, uint32_t(square), 1);
    const int32_t innerId = Add(inner);
    MovieClipClass* outer = new MovieClipClass();
    // The outer clip both refers to and places the inner one, yet the inner DefineSprite is
    // written once, before the outer one.
    outer->AddRef(uint32_t(innerId));  // a REF to a clip inside a clip
    Place(outer, uint32_t(innerId), 1);
    const int32_t outerId = Add(outer);
    Place(Root(), uint32_t(outerId), 1);
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.names,
              "SetBackgroundColor\nDefineShape2\nDefineSprite\n  PlaceObject\n  ShowFrame\n  End\n"
              "DefineSprite\n  PlaceObject\n  ShowFrame\n  End\nPlaceObject\nShowFrame\nEnd\n");
}

TEST(SwfDumpListing, CompressedMoviesAndBadData)
{
    DictionaryClass dict;
    ASSERT_EQ(dict.CreateRoot(), 1);
    for (int i = 0; i < 20; ++i) {
        ShapeClass* shape = new ShapeClass();
        shape->SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
        shape->Rectangle(0, 0, 100 + i, 100, 1);
        int32_t id = -1;
        ASSERT_EQ(dict.Add(shape, 0, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
        dict.Root()->AddPlace(PLACE_ID, uint32_t(i + 1), uint32_t(id), shape, nullptr, nullptr, nullptr, 0, 0, nullptr);
    }
    EnvStoreClass env;
    // Compression is left unset, so at version 6 the movie is compressed, as the 'C' check
    // requires.
    env.data.SetVarString(u"media.flashversion", u"6");  // compression needs version 6
    Movie m = Generate(dict, env);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.bytes[0], 'C');
    EXPECT_EQ(m.dump.substr(0, 4), "CWS ");
    // All 20 shape definitions are listed from the compressed movie.
    EXPECT_EQ(swftest::CountLines(m.dump, 'D'), 20u);
    // Half of a compressed movie makes SwfDump return 0 and print "bad data".
    std::vector<uint8_t> cut(m.bytes.begin(), m.bytes.begin() + long(m.bytes.size() / 2));
    std::string bad = CaptureDump([&](FILE* f) { EXPECT_EQ(SwfDump(cut.data(), uint32_t(cut.size()), f), 0); });
    EXPECT_NE(bad.find("bad data"), std::string::npos);
    // A null buffer prints exactly "bad data" and a newline.
    std::string none = CaptureDump([&](FILE* f) { EXPECT_EQ(SwfDump(nullptr, 0, f), 0); });
    EXPECT_EQ(none, "bad data\n");
}

namespace {

// The stage the header holds: the width and height in twips, and the frame
// rate in 1/256 frames a second.
struct Stage {
    // width and height are the rectangle's maximum minus minimum, in twips.
    int64_t width, height;
    uint32_t rate;
};

// Reads the stage rectangle bit by bit from byte 8, most significant bit first: a 5-bit field size
// n, four signed n-bit fields, padding to a byte, then the rate as two little-endian bytes. With
// the default 58 00 4b ..., 01011 gives n = 11, then the fields 0, 600, 0 and 400. 64 + 5 + 44 =
// 113 bits, rounded up to byte 15, where the rate starts.
Stage HeaderStage(const std::vector<uint8_t>& bytes)
{
    uint64_t bit = 8 * 8;
    auto read = [&](int count) {
        uint64_t v = 0;
        for (int i = 0; i < count; ++i, ++bit) v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    };
    const int n = int(read(5));
    auto field = [&]() {
        const uint64_t v = read(n);
        // A field whose top bit is set is negative, so 2^n is subtracted from it. With n = 0 every
        // field is 0.
        return n && (v >> (n - 1)) ? int64_t(v) - (int64_t(1) << n) : int64_t(v);
    };
    const int64_t xmin = field(), xmax = field(), ymin = field(), ymax = field();
    const size_t at = size_t((bit + 7) / 8);
    return {xmax - xmin, ymax - ymin, uint32_t(bytes[at] | (bytes[at + 1] << 8))};
}

// A stage value of the page or the template that the header cannot take as
// it is gets a warning naming what is used; good values get none.
TEST_F(FlashOutputTest, StageValuesOfNoFormOrOutOfRangeAreNamed)
{
    // One setting per row; the rest take the defaults of 600 by 400 twips and 12 frames a second.
    // Values that are too large are clamped to the most the header takes (0x3fffffff twips, 0xffff
    // rate). Values of no form, negative, or not above 0 fall back to the default, with a warning
    // naming the value used.
    struct Case {
        const char16_t* name;
        const char16_t* value;
        Stage stage;
        std::string warning;  // empty: none
    } cases[] = {
        {u"media.width", u"4000", {4000, 400, 12 * 256}, ""},
        {u"media.width",
         u"abc",
         {600, 400, 12 * 256},
         "The stage side media.width 'abc' is no number of twips: taken as 600 twips (30 pixels)"},
        {u"media.width",
         u"-5",
         {600, 400, 12 * 256},
         "The stage side media.width '-5' is negative: taken as 600 twips (30 pixels)"},
        {u"media.height",
         u"99999999999",
         {600, 0x3fffffff, 12 * 256},
         "The stage side media.height '99999999999' is more than a movie's stage holds: taken as 1073741823 twips "
         "(53687091.15 pixels)"},
        {u"media.framerate", u"24", {600, 400, 24 * 256}, ""},
        {u"media.framerate",
         u"1000000",
         {600, 400, 0xffff},
         "The frame rate media.framerate '1000000' is more than a movie plays: taken as 255.996 frames a second"},
        {u"media.framerate",
         u"0",
         {600, 400, 12 * 256},
         "The frame rate media.framerate '0' is not above 0: taken as 12.000 frames a second"},
        {u"media.framerate",
         u"fast",
         {600, 400, 12 * 256},
         "The frame rate media.framerate 'fast' is no number: taken as 12.000 frames a second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.value));
        // Each row starts from a cleared environment with the stage settings removed; the warnings
        // are then read from the whole log.
        env.Clear();
        for (const char16_t* name : {u"media.width", u"media.height", u"media.framerate"}) env.data.DeleteVar(name);
        // HeaderStage reads the bytes raw, so compression stays off.
        Set(u"media.compress", u"no");
        Set(c.name, c.value);
        const Movie m = Generate(dict, env);
        ASSERT_TRUE(m.ok);
        const Stage stage = HeaderStage(m.bytes);
        EXPECT_EQ(stage.width, c.stage.width);
        EXPECT_EQ(stage.height, c.stage.height);
        EXPECT_EQ(stage.rate, c.stage.rate);
        std::vector<std::string> warnings;
        for (uint32_t i = 0; i < env.GetLogCount(); i++)
            if (env.GetLogRecordAt(i)->flags & kLogWarning) warnings.push_back(U8(env.GetLogRecordAt(i)->message));
        // One warning for a bad value, and none for a good one.
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

}  // namespace
