// <Sound> and <Audio>: the sound character, event sounds, stops, loops,
// encodings, streams over frames and button sounds.
#include <sys/stat.h>

#include "tag_test_support.h"

#include "markup/mml_media_input.h"
#include "media/audio.h"
#include "movie/button.h"
#include "movie/movie_names.h"
#include "script/script.h"
#include "tests/media/sound_fixtures.h"

namespace {

class SoundTag : public TagTest {
protected:
    void SetUp() override
    {
        TagTest::SetUp();
        // 2.5 s of 22050 Hz 8-bit mono, and a short 16-bit one.
        SaveFile(dir.file("long.wav"), WavFile(22050, 8, 1, SignalPcm(55125, 8, 1)));
        SaveFile(dir.file("click.wav"), WavFile(11025, 16, 1, SignalPcm(500, 16, 1)));
        SaveFile(dir.file("tune.mp3"), Mp3Frames(10));
    }
    std::u16string Src(const std::string& name) { return Wide(dir.file(name)); }
    std::u16string Tag(const std::u16string& attributes) { return u"<Sound " + attributes + u"/>"; }

    AudioClass* Sound(uint32_t id)
    {
        MovieObjectClass* object = dictionary.GetObject(int32_t(id), OBJECT_AUDIO);
        return static_cast<AudioClass*>(object);
    }
    // The id of the only sound in the movie (0 when there is not one).
    uint32_t OnlySound()
    {
        uint32_t found = 0, count = 0;
        for (uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
            DictionaryEntry* e = dictionary.EntryAt(int32_t(i));
            if (e && e->object && e->object->kind == OBJECT_AUDIO) {
                found = uint32_t(e->object->id);
                ++count;
            }
        }
        return count == 1 ? found : 0;
    }
    std::string A(int type, uint32_t id, const std::string& rest = "")
    {
        return "A" + std::to_string(type) + " #" + std::to_string(id) + rest;
    }
};

}  // namespace

TEST_F(SoundTag, EventSoundsStopsAndLoops)
{
    const struct {
        const char16_t* attributes;
        const char* rest;
    } cases[] = {
        {u"", ""},
        {u"type='event'", " s1"},
        {u"type=' Stop '", " s2"},
        {u"fx='loop(3)'", " l3"},
        {u"fx='LOOP(0)'", " l65535"},
        {u"fx='loop'", ""},
        {u"fx='loop (3)'", ""},
        {u"fx='loop(-2)'", ""},  // a negative count is no count
        {u"type='event' fx='fade loop(7)'", " s1 l7"},
    };
    for (const auto& c : cases) {
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(u"<Sound src='" + Src("click.wav") + u"' " + c.attributes + u"/>"), 1);
        const uint32_t id = OnlySound();
        ASSERT_NE(id, 0u) << U8(c.attributes);
        EXPECT_EQ(RootRecords(), A(0, id, c.rest)) << U8(c.attributes);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SoundTag, OnTheCurrentFrameAndStoppedByIdLater)
{
    ASSERT_EQ(Parse(u"<Label name='one'/></Frame><Label name='two'/></Frame>" +
                    Tag(u"src='" + Src("click.wav") + u"' id='click'") + u"</Frame><Sound id='click' type='stop'/>"),
              1);
    const uint32_t id = OnlySound();
    ASSERT_NE(id, 0u);
    EXPECT_STREQ(Sound(id)->exportName, "click");
    // By "#" and its id, in a document of its own.
    const std::string number = std::to_string(id);
    ASSERT_EQ(Parse(u"<Sound id='#" + std::u16string(number.begin(), number.end()) + u"' type='event'/>"), 1);
    EXPECT_EQ(RootRecords(),
              "L:one / | / L:two / | / " + A(0, id) + " / | / " + A(0, id, " s2") + " / " + A(0, id, " s1"));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SoundTag, ExportedUnderItsNameWhateverItsCharacters)
{
    // A name Windows-1252 holds is its 8-bit text; another one is kept as
    // UTF-8 after the template's mark, which the writer writes as UTF-8.
    const struct {
        const char16_t* name;
        std::string held;
    } cases[] = {
        {u"caf\u00e9", "caf\xe9"},
        {u"\u97f3", std::string(kUtf8TemplateNameMark) + "\xe9\x9f\xb3"},
    };
    for (const auto& c : cases) {
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(Tag(u"src='" + Src("click.wav") + u"' export='" + c.name + u"' type='event'")), 1);
        const uint32_t id = OnlySound();
        ASSERT_NE(id, 0u);
        EXPECT_EQ(RootRecords(), "E #" + std::to_string(id) + " " + c.held + " / " + A(0, id, " s1")) << U8(c.name);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SoundTag, AStreamFillsAsManyFramesAsTheSoundLasts)
{
    // 2.5 s at 12 frames per second: the head and a block in the start
    // frame, then blocks in frames 1 to 30 (frames added as needed), and
    // the cursor back at the end of the start frame.
    ASSERT_EQ(Parse(Tag(u"src='" + Src("long.wav") + u"' type='stream'") + u"<Label name='after'/>"), 1);
    const uint32_t id = OnlySound();
    ASSERT_NE(id, 0u);
    std::string want = A(2, id) + " / " + A(3, id) + " / L:after";
    for (int frame = 1; frame <= 30; ++frame) want += " / | / " + A(3, id);
    EXPECT_EQ(RootRecords(), want);
    EXPECT_EQ(Root()->GetNumFrames(), 31u);
    EXPECT_EQ(Var(u"media.framerate"), "12");  // set when it was missing

    // A faster movie, an existing timeline, and an endless loop: the last
    // frame stops the timeline with the sound.
    dictionary.Clear();
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    Set(u"media.framerate", u"2");
    ASSERT_EQ(Parse(u"</Frame><Label name='x'/></Frame></Frame></Frame></Frame>" +
                    Tag(u"id='s' src='" + Src("long.wav") + u"' type='stream' fx='loop(0)'")),
              1);
    const uint32_t second = OnlySound();
    const std::string records = RootRecords();
    // The sound arrives in frame 5 (it closes the frame the last </Frame>
    // marked): blocks in frames 5 to 10 (2.5 s / 500 ms = 5).
    EXPECT_EQ(Root()->GetNumFrames(), 11u);
    const size_t lastFrame = records.rfind("|");
    ASSERT_NE(lastFrame, std::string::npos);
    // The last frame: its block, then the stop script (a temporary id).
    const std::string tail = records.substr(lastFrame);
    EXPECT_EQ(tail.substr(0, tail.find(" / F #")), "| / " + A(3, second)) << records;
    const ControlRecord* last = Root()->RecordAt(Root()->records.count - 1);
    ASSERT_EQ(last->type, uint32_t(CONTROL_REF));
    EXPECT_GE(last->ref.id, uint32_t(kFirstTempId));
    uint32_t size = 0;
    ScriptClass* stop = static_cast<ScriptClass*>(dictionary.GetObject(int32_t(last->ref.id), OBJECT_SCRIPT));
    ASSERT_NE(stop, nullptr);
    const uint8_t* code = stop->GetByteCode(&size);
    EXPECT_EQ(Bytes(code, code + size), (Bytes{0x07, 0x00}));
}

TEST_F(SoundTag, Encodings)
{
    const struct {
        const char* file;
        const char16_t* encoding;  // null: no attribute
        uint32_t output;
        int adpcmBits;
        int warning;
    } cases[] = {
        {"click.wav", nullptr, AUDIO_ENCODING_ADPCM, 5, 0},
        {"click.wav", u"adpcm", AUDIO_ENCODING_ADPCM, 5, 0},
        {"click.wav", u"ADPCM(verylow)", AUDIO_ENCODING_ADPCM, 2, 0},
        {"click.wav", u"adpcm(low)", AUDIO_ENCODING_ADPCM, 3, 0},
        {"click.wav", u"adpcm(med)", AUDIO_ENCODING_ADPCM, 4, 0},
        {"click.wav", u"adpcm (low)", AUDIO_ENCODING_ADPCM, 5, 0},
        {"click.wav", u" raw ", AUDIO_ENCODING_RAW, 0, 0},
        {"click.wav", u"mp3", AUDIO_ENCODING_MP3, 0, 0},
        // MP3 cannot carry 5512 Hz: the warning, and the default ADPCM.
        {"slow.wav", u"mp3", AUDIO_ENCODING_ADPCM, 5, 111},
        {"slow.wav", u"raw", AUDIO_ENCODING_RAW, 0, 0},
        {"click.wav", u"other", AUDIO_ENCODING_RAW, 0, 0},
        {"tune.mp3", nullptr, AUDIO_ENCODING_MP3, 0, 0},
        {"tune.mp3", u"mp3", AUDIO_ENCODING_MP3, 0, 0},
        {"tune.mp3", u"raw", AUDIO_ENCODING_MP3, 0, 109},
        {"tune.mp3", u"adpcm(low)", AUDIO_ENCODING_MP3, 0, 110},
    };
    SaveFile(dir.file("slow.wav"), WavFile(5512, 16, 1, SignalPcm(500, 16, 1)));
    for (const auto& c : cases) {
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        env.Clear();
        std::u16string attributes = u"src='" + Src(c.file) + u"'";
        if (c.encoding) attributes += std::u16string(u" encoding='") + c.encoding + u"'";
        ASSERT_EQ(Parse(Tag(attributes)), 1);
        AudioClass* sound = Sound(OnlySound());
        ASSERT_NE(sound, nullptr);
        const std::string label = std::string(c.file) + " " + (c.encoding ? U8(c.encoding) : "-");
        EXPECT_EQ(sound->outputEncoding, c.output) << label;
        if (c.adpcmBits) {
            EXPECT_EQ(sound->adpcmBits, c.adpcmBits) << label;
        }
        if (c.warning) {
            ASSERT_EQ(Codes(), std::vector<int>{c.warning}) << label;
            EXPECT_EQ(Messages()[0].flags, int(MML_WARNING));
            EXPECT_NE(Messages()[0].message.find(dir.file(c.file)), std::string::npos);
        } else {
            EXPECT_TRUE(Messages().empty()) << label;
        }
    }
}

TEST_F(SoundTag, OneCharacterPerFile)
{
    // The same file twice is one sound (the later encoding wins); a name
    // that differs only in case is another file.
    SaveFile(dir.file("Click.wav"), WavFile(11025, 8, 1, SignalPcm(10, 8, 1)));
    ASSERT_EQ(Parse(Tag(u"src='" + Src("click.wav") + u"'") + Tag(u"src='" + Src("click.wav") + u"' encoding='raw'") +
                    Tag(u"src='" + Src("Click.wav") + u"'")),
              1);
    ASSERT_EQ(Root()->records.count, 3u);
    const uint32_t first = Root()->RecordAt(0)->audio.id;
    const uint32_t other = Root()->RecordAt(2)->audio.id;
    EXPECT_EQ(Root()->RecordAt(1)->audio.id, first);
    EXPECT_NE(other, first);
    EXPECT_EQ(Sound(first)->outputEncoding, uint32_t(AUDIO_ENCODING_RAW));
    EXPECT_EQ(Sound(first)->totalSamples, 500);
    EXPECT_EQ(Sound(other)->totalSamples, 10);
}

TEST_F(SoundTag, Errors)
{
    const Bytes wav = WavFile(11025, 8, 1, SignalPcm(100, 8, 1));
    SaveFile(dir.file("broken.wav"), Bytes(wav.begin(), wav.end() - 40));
    SaveFile(dir.file("notes.txt"), Bytes(100, 'x'));
    SaveFile(dir.file("video.flv"), FlvHeader(1));
    // Files that hold no samples: a WAV of a format and no data chunk, one
    // whose RIFF size ends before any chunk; an MP3 whose only frame is cut
    // short is broken.
    Bytes noData(wav.begin(), wav.begin() + 36);
    noData[4] = 28, noData[5] = noData[6] = noData[7] = 0;
    SaveFile(dir.file("nodata.wav"), noData);
    Bytes tiny(wav.begin(), wav.begin() + 12);
    tiny[4] = 4, tiny[5] = tiny[6] = tiny[7] = 0;
    SaveFile(dir.file("tiny.wav"), tiny);
    const Bytes frame = Mp3Frame();
    SaveFile(dir.file("cut.mp3"), Bytes(frame.begin(), frame.begin() + 100));
    ASSERT_EQ(mkdir(dir.file("folder.wav").c_str(), 0700), 0);
    const struct {
        std::u16string markup;
        int code;
        std::string message;
    } cases[] = {
        {Tag(u"src='" + Src("missing.wav") + u"'"), 19, "<Sound> file '" + dir.file("missing.wav") + "' not found"},
        {Tag(u"src='" + Src("folder.wav") + u"'"), 19, "<Sound> file '" + dir.file("folder.wav") + "' is a folder"},
        {Tag(u"src='" + Src("broken.wav") + u"'"), 102, "Broken audio format in '" + dir.file("broken.wav") + "'"},
        {Tag(u"src='" + Src("notes.txt") + u"'"), 103, "Unknown audio format in '" + dir.file("notes.txt") + "'"},
        {Tag(u"src='" + Src("video.flv") + u"'"), 105, "No audio in '" + dir.file("video.flv") + "'"},
        {Tag(u"src='" + Src("nodata.wav") + u"'"), 105, "No audio in '" + dir.file("nodata.wav") + "'"},
        {Tag(u"src='" + Src("tiny.wav") + u"' type='stream'"), 105, "No audio in '" + dir.file("tiny.wav") + "'"},
        {Tag(u"src='" + Src("cut.mp3") + u"'"), 102, "Broken audio format in '" + dir.file("cut.mp3") + "'"},
        {Tag(u"type='stop'"), 116, "Must specify an id"},
        {Tag(u"id='nothing'"), 117, "Unknown id 'nothing'"},
        {u"<Shape id='sq' flags='define'><Rect pos='0,0' size='1,1'/></Shape>" + Tag(u"id='sq'"), 117,
         "Unknown id 'sq'"},
    };
    for (const auto& c : cases) {
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        env.Clear();
        ASSERT_EQ(Parse(c.markup), 1) << c.message;
        ASSERT_EQ(Codes(), std::vector<int>{c.code}) << c.message;
        EXPECT_EQ(Messages()[0].message, c.message + " at line 1");
        EXPECT_EQ(Messages()[0].flags, int(MML_ERROR));
        EXPECT_EQ(OnlySound(), 0u) << c.message;  // nothing is left behind
        EXPECT_EQ(RootRecords().find("A"), std::string::npos) << c.message;
    }
}

TEST_F(SoundTag, ButtonSounds)
{
    const std::u16string up = u"<State type='up'>" + Square(u"") + u"</State>";
    const struct {
        const char16_t* event;  // null: no attribute
        std::vector<int> slots;
    } cases[] = {
        {nullptr, {BUTTON_SOUND_ROLL_OVER}},
        {u"press,release", {BUTTON_SOUND_PRESS, BUTTON_SOUND_RELEASE}},
        {u"Over Out", {BUTTON_SOUND_ROLL_OVER, BUTTON_SOUND_ROLL_OUT}},
        {u"click", {}},
    };
    for (const auto& c : cases) {
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        std::u16string sound = u"src='" + Src("click.wav") + u"' fx='loop(2)'";
        if (c.event) sound += std::u16string(u" event='") + c.event + u"'";
        ASSERT_EQ(Parse(u"<Button>" + up + Tag(sound) + u"</Button>"), 1);
        ButtonClass* button = PlacedButton(0);
        ASSERT_NE(button, nullptr);
        const uint32_t id = OnlySound();
        for (int slot = 0; slot < BUTTON_SOUND_SLOTS; ++slot) {
            const bool wanted = std::find(c.slots.begin(), c.slots.end(), slot) != c.slots.end();
            EXPECT_EQ(button->sounds[slot].id, wanted ? int32_t(id) : -1) << slot;
            if (wanted) {
                EXPECT_EQ(button->sounds[slot].info.loopCount, 2);
            }
        }
        EXPECT_EQ(button->hasSounds, c.slots.empty() ? 0 : 1);
        EXPECT_EQ(RootRecords().find("A"), std::string::npos);  // nothing on the timeline
    }
    // A stream cannot play in a button: the sound made for it goes again.
    dictionary.Clear();
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    ASSERT_EQ(Parse(u"<Button>" + up + Tag(u"src='" + Src("click.wav") + u"' type='stream'") + u"</Button>"), 1);
    // (210: the event 'click' above holds no transition's word.)
    EXPECT_EQ(Codes(), (std::vector<int>{210, 112}));
    EXPECT_EQ(OnlySound(), 0u);
}

TEST_F(SoundTag, IncludedDocumentsOnlyDefineAndExportsGoToTheRoot)
{
    ASSERT_EQ(Parse(Tag(u"src='" + Src("click.wav") + u"' id='c' export='clack' type='stream'"),
                    kIncludeFlagsTagInclude),
              1);
    const uint32_t id = OnlySound();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(RootRecords(), "E #" + std::to_string(id) + " clack");
    EXPECT_EQ(Root()->GetNumFrames(), 1u);
}

TEST_F(SoundTag, MelodiesPlayAsEvents)
{
    Bytes midi;
    PutText(midi, "MThd");
    midi.insert(midi.end(), {0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    SaveFile(dir.file("tune.mid"), midi);
    ASSERT_EQ(Parse(Tag(u"src='" + Src("tune.mid") + u"' type='stream' encoding='raw'")), 1);
    const uint32_t id = OnlySound();
    EXPECT_EQ(RootRecords(), A(0, id));
    EXPECT_EQ(Codes(), (std::vector<int>{108, 109}));
    EXPECT_EQ(Sound(id)->outputEncoding, uint32_t(AUDIO_ENCODING_FLASHLITE));
}

TEST_F(SoundTag, AStreamEndsAtTheLastFrameAMovieCanHave)
{
    // 546 s at 120 frames per second would be 65,500 frames and more: the
    // stream is cut to end in frame 65,534 with a warning. 11025 Hz MP3
    // frames of 8 kbit/s (52 bytes, 52 ms each).
    Mp3Spec low;
    low.version = 0;
    low.bitIndex = 1;
    SaveFile(dir.file("long.mp3"), Mp3Frames(10600, low));
    Set(u"media.framerate", u"120");
    ASSERT_EQ(Parse(u"</Frame></Frame>" + Tag(u"src='" + Src("long.mp3") + u"' type='stream'")), 1);
    EXPECT_EQ(Codes(), std::vector<int>{104});
    EXPECT_EQ(Root()->GetNumFrames(), 65535u);
    const ControlRecord* last = Root()->RecordAt(Root()->records.count - 1);
    EXPECT_EQ(last->type, uint32_t(CONTROL_AUDIO));
    EXPECT_EQ(last->audio.audioType, uint32_t(AUDIO_TYPE_STREAM_FRAME));
}
