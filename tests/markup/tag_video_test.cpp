// <Video>: frames sampled onto movie frames, the placement and its moves,
// the bitmaps' encodings and sizes, the FreeCharacter tags of the root, the
// sound track as a stream, the frame cap and the errors.
#include "tag_test_support.h"

#include <cstring>

#include "markup/mml_media_input.h"
#include "media/audio.h"
#include "media/bitmap.h"
#include "movie/native_object.h"
#include "movie/shape.h"
#include "tests/media/image_fixtures.h"
#include "tests/media/video_fixtures.h"

namespace {

namespace vf = videofixtures;

class VideoTag : public TagTest {
protected:
    void SetUp() override
    {
        TagTest::SetUp();
        Set(u"media.framerate", u"12");
    }
    std::u16string Save(const std::string& name, const vf::Bytes& bytes)
    {
        EXPECT_TRUE(vf::SaveBytes(dir.file(name), bytes));
        return dir.wide(name);
    }
    // A raw AVI of n frames at fps, numbered in their bottom right quarter.
    std::u16string NumberedAvi(const std::string& name, uint32_t fps, uint32_t n, uint32_t w = 8, uint32_t h = 6)
    {
        std::vector<vf::Picture> pictures;
        for (uint32_t k = 0; k < n; ++k) pictures.push_back(vf::Quarters(w, h, k % 256));
        return Save(name, vf::RawAvi(pictures, fps));
    }
    // An AVI of MJPEG frames with a PCM tone of the given length.
    std::u16string WithSound(const std::string& name, uint32_t fps, uint32_t frames, double tone, double delay = 0)
    {
        Save("raw-" + name + ".avi", vf::RawAvi(vf::SecondsPictures(16, 16, fps, frames), fps));
        if (!vf::Recode(dir.file("raw-" + name + ".avi"), dir.file(name), "-c:v mjpeg -q:v 3", "-c:a pcm_s16le", tone,
                        delay))
            ADD_FAILURE() << "ffmpeg could not make " << name << " (scripts/install-deps.sh installs it)";
        return dir.wide(name);
    }
    int ParseVideo(const std::u16string& src, const std::u16string& attributes = u"")
    {
        return Parse(u"<Video src='" + src + u"' " + attributes + u"/>");
    }

    std::vector<BitmapClass*> Bitmaps()
    {
        std::vector<BitmapClass*> out;
        for (uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
            DictionaryEntry* e = dictionary.EntryAt(int32_t(i));
            if (e && e->object && e->object->kind == OBJECT_BITMAP) out.push_back(static_cast<BitmapClass*>(e->object));
        }
        return out;
    }
    AudioClass* OnlySound()
    {
        AudioClass* found = nullptr;
        for (uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
            DictionaryEntry* e = dictionary.EntryAt(int32_t(i));
            if (e && e->object && e->object->kind == OBJECT_AUDIO) {
                if (found) return nullptr;
                found = static_cast<AudioClass*>(e->object);
            }
        }
        return found;
    }
    // Records of one type in each frame of a clip, as "frame:count" for the
    // frames that have any.
    std::string PerFrame(uint32_t type, MovieClipClass* clip = nullptr)
    {
        if (!clip) clip = Root();
        std::string out;
        for (uint32_t f = 0; f < clip->GetNumFrames(); ++f) {
            uint32_t first = 0, count = 0, n = 0;
            clip->GetFrameRange(f, &first, &count);
            for (uint32_t i = first; i < first + count; ++i)
                if (clip->RecordAt(i)->type == type) ++n;
            if (n) out += (out.empty() ? "" : " ") + std::to_string(f) + ":" + std::to_string(n);
        }
        return out;
    }
    std::vector<const ControlRecord*> RecordsOf(uint32_t type, MovieClipClass* clip = nullptr)
    {
        if (!clip) clip = Root();
        std::vector<const ControlRecord*> out;
        for (uint32_t i = 0; i < clip->records.count; ++i)
            if (clip->RecordAt(i)->type == type) out.push_back(clip->RecordAt(i));
        return out;
    }
};

}  // namespace

TEST_F(VideoTag, TenSecondsAt25FramesASecondInA12FramesMovie)
{
    ASSERT_EQ(ParseVideo(NumberedAvi("ten.avi", 25, 250), u"encoding='noaudio'"), 1);
    EXPECT_TRUE(Messages().empty());
    // 120 movie frames with a new picture each, and the closing one.
    EXPECT_EQ(Root()->GetNumFrames(), 121u);
    EXPECT_EQ(Bitmaps().size(), 120u);
    const std::vector<const ControlRecord*> places = RecordsOf(CONTROL_PLACE);
    ASSERT_EQ(places.size(), 120u);
    EXPECT_EQ(places[0]->place.flags & PLACE_MOVE, 0u);
    for (size_t i = 1; i < places.size(); ++i) {
        EXPECT_EQ(places[i]->place.flags & PLACE_MOVE, uint32_t(PLACE_MOVE)) << i;
        EXPECT_EQ(places[i]->place.depth, places[0]->place.depth) << i;
    }
    // Frames are encoded at once and keep no pixels.
    for (BitmapClass* b : Bitmaps()) {
        EXPECT_EQ(b->pixels, nullptr);
        EXPECT_EQ(b->nativeType, uint32_t(BITMAP_NATIVE_JPEG));
        EXPECT_EQ(b->settings.encodeFlags, uint32_t(IMAGE_ENCODE_JPEG | IMAGE_ENCODE_NATIVE));
        EXPECT_EQ(b->settings.encodeQuality, 80u);
    }

    // A 5 frames-a-second video in the same movie leaves the movie frames
    // between its frames alone.
    dictionary.Clear();
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    ASSERT_EQ(ParseVideo(NumberedAvi("five.avi", 5, 50), u"encoding='noaudio'"), 1);
    EXPECT_EQ(Root()->GetNumFrames(), 121u);
    EXPECT_EQ(Bitmaps().size(), 50u);
    const std::string frames = PerFrame(CONTROL_PLACE);
    EXPECT_EQ(frames.substr(0, 23), "0:1 2:1 4:1 7:1 9:1 12:");
}

TEST_F(VideoTag, FrameRateAttributeAgainstTheMovieRate)
{
    const std::u16string avi = NumberedAvi("two.avi", 25, 50);
    // Sampled at the movie's 12 frames a second: a picture in each frame.
    ASSERT_EQ(ParseVideo(avi, u"framerate='30' encoding='noaudio'"), 1);
    EXPECT_EQ(Bitmaps().size(), 24u);
    EXPECT_EQ(Root()->GetNumFrames(), 25u);
    EXPECT_EQ(Var(u"media.framerate"), "12");

    // With no movie rate the video's becomes the movie's.
    dictionary.Clear();
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    env.data.DeleteVar(u"media.framerate");
    ASSERT_EQ(ParseVideo(avi, u"framerate='30' encoding='noaudio'"), 1);
    EXPECT_EQ(Var(u"media.framerate"), "30");
    EXPECT_EQ(Root()->GetNumFrames(), 61u);
    EXPECT_EQ(Bitmaps().size(), 50u);  // 60 samples of 50 pictures
    EXPECT_TRUE(Messages().empty());

    // A rate of 0 imports nothing.
    dictionary.Clear();
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    ASSERT_EQ(ParseVideo(avi, u"framerate='0' encoding='noaudio'"), 1);
    EXPECT_TRUE(Bitmaps().empty());
    EXPECT_EQ(Codes(), std::vector<int>{17});
}

TEST_F(VideoTag, EveryFrameOfAVideoAtThirtyOrTwentyFourFrames)
{
    // Frame durations that are no whole number of milliseconds (33.3 and
    // 41.7 ms): in a movie of the video's own rate every movie frame gets
    // the next picture, none is skipped or shown late.
    for (uint32_t fps : {30u, 24u}) {
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        env.Clear();
        Set(u"media.framerate", fps == 30 ? u"30" : u"24");
        ASSERT_EQ(ParseVideo(NumberedAvi("rate" + std::to_string(fps) + ".avi", fps, 12),
                             u"encoding='noaudio,video(lossless)'"),
                  1);
        EXPECT_TRUE(Messages().empty()) << fps;
        EXPECT_EQ(PerFrame(CONTROL_PLACE), "0:1 1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1 9:1 10:1 11:1") << fps;
        EXPECT_EQ(Bitmaps().size(), 12u) << fps;
    }
}

TEST_F(VideoTag, TheLastPictureLastsUntilTheVideosEnd)
{
    // GIFs whose frames last the delays given (hundredths), sampled at the
    // shortest one in a 12 frames-a-second movie (83.3 ms a frame). The
    // clip reaches the movie frame of the video's end also when the movie
    // frames sampled after the last picture bring none of their own: a
    // 10 ms frame then one of 100 s is 1,201 movie frames, not two.
    struct Case {
        const char* name;
        std::vector<int> delays;
        uint32_t frames;     // movie frames of the clip
        std::string places;  // movie frames that get a picture
    };
    const std::vector<Case> cases = {
        {"10 ms, then 100 s", {1, 10000}, 1201, "0:1 1:1"},
        {"10 ms, then 1 s", {1, 100}, 13, "0:1 1:1"},
        {"500 ms, 10 ms, 2 s", {50, 1, 200}, 31, "0:1 6:1 7:1"},
        {"no frame shorter than the movie's", {10, 10}, 3, "0:1 1:1"},
    };
    for (const Case& c : cases) {
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        std::vector<fixtures::GifFrame> frames;
        for (size_t i = 0; i < c.delays.size(); ++i) {
            fixtures::GifFrame f;
            f.indices = {uint8_t(i % 2)};
            f.delay = c.delays[i];
            frames.push_back(f);
        }
        ASSERT_EQ(ParseVideo(Save("delays.gif", fixtures::BuildGif(1, 1, {0, 0, 0, 255, 0, 0}, frames))), 1) << c.name;
        EXPECT_TRUE(Messages().empty()) << c.name;
        EXPECT_EQ(Root()->GetNumFrames(), c.frames) << c.name;
        EXPECT_EQ(PerFrame(CONTROL_PLACE), c.places) << c.name;
        EXPECT_EQ(Bitmaps().size(), c.delays.size()) << c.name;
    }
}

TEST_F(VideoTag, LongVideoStopsAt16000Frames)
{
    // One GIF frame without a delay shows for 20 s: 20000 frames of a
    // 1000 frames-a-second movie.
    fixtures::GifFrame still;
    still.width = still.height = 2;
    still.indices = {0, 1, 1, 0};
    still.delay = 0;
    const std::u16string gif = Save("still.gif", fixtures::BuildGif(2, 2, {0, 0, 0, 255, 255, 255}, {still}));
    Set(u"media.framerate", u"1000");
    ASSERT_EQ(ParseVideo(gif), 1);
    EXPECT_EQ(Codes(), std::vector<int>{51});
    EXPECT_EQ(Messages()[0].message, "Can only encode up to 16000 frames of video at line 1");
    EXPECT_EQ(Root()->GetNumFrames(), 16001u);
    EXPECT_EQ(Bitmaps().size(), 1u);
}

TEST_F(VideoTag, EncodingWordsChooseTheFramesEncoding)
{
    const std::u16string avi = NumberedAvi("q.avi", 5, 2);
    const struct {
        const char16_t* encoding;
        uint32_t flags;
        uint32_t quality;
        uint32_t native;
    } cases[] = {
        {u"noaudio", IMAGE_ENCODE_JPEG, 80, BITMAP_NATIVE_JPEG},
        {u"video(verylow) noaudio", IMAGE_ENCODE_JPEG, 20, BITMAP_NATIVE_JPEG},
        {u"noaudio VIDEO(Low)", IMAGE_ENCODE_JPEG, 45, BITMAP_NATIVE_JPEG},
        {u"video(medium),noaudio", IMAGE_ENCODE_JPEG, 65, BITMAP_NATIVE_JPEG},
        {u"video(lossless),noaudio", IMAGE_ENCODE_ZLIB, 100, BITMAP_NATIVE_ZLIB},
        {u"video(best) noaudio", IMAGE_ENCODE_JPEG, 85, BITMAP_NATIVE_JPEG},
    };
    for (const auto& c : cases) {
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(ParseVideo(avi, u"encoding='" + std::u16string(c.encoding) + u"'"), 1);
        const std::vector<BitmapClass*> bitmaps = Bitmaps();
        ASSERT_EQ(bitmaps.size(), 2u) << U8(c.encoding);
        for (BitmapClass* b : bitmaps) {
            EXPECT_EQ(b->settings.encodeFlags, c.flags | IMAGE_ENCODE_NATIVE) << U8(c.encoding);
            EXPECT_EQ(b->settings.encodeQuality, c.quality) << U8(c.encoding);
            EXPECT_EQ(b->nativeType, c.native) << U8(c.encoding);
        }
        EXPECT_TRUE(RecordsOf(CONTROL_AUDIO).empty()) << U8(c.encoding);
    }
    // The system's quality without a word.
    dictionary.Clear();
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    Set(u"system.imageencodequality", u"33.9");
    ASSERT_EQ(ParseVideo(avi, u"encoding='noaudio'"), 1);
    EXPECT_EQ(Bitmaps()[0]->settings.encodeQuality, 33u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VideoTag, ShownSizeAndStoredSize)
{
    // 8 x 6 pictures shown at 16 x 12 units and stored at 4 x 3 pixels.
    ASSERT_EQ(ParseVideo(NumberedAvi("s.avi", 5, 2), u"size='16,12' resample='4,3' encoding='noaudio' pos='10,20'"), 1);
    const std::vector<BitmapClass*> bitmaps = Bitmaps();
    ASSERT_EQ(bitmaps.size(), 2u);
    for (BitmapClass* b : bitmaps) {
        EXPECT_EQ(b->width, 4u);
        EXPECT_EQ(b->height, 3u);
        EXPECT_EQ(b->settings.fxResizeWidth, 4u);
        EXPECT_EQ(b->settings.fxResizeHeight, 3u);
    }
    const std::vector<const ControlRecord*> places = RecordsOf(CONTROL_PLACE);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0]->place.matrix.tx, 200);
    EXPECT_EQ(places[1]->place.matrix.ty, 400);
    ShapeClass* shape = static_cast<ShapeClass*>(places[1]->place.object);
    ASSERT_EQ(shape->kind, OBJECT_SHAPE);
    const Rect* bounds = shape->GetBounds();
    EXPECT_EQ(bounds->xmax - bounds->xmin, 320);
    EXPECT_EQ(bounds->ymax - bounds->ymin, 240);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VideoTag, RootFramesFreeTheBitmapBeforeThem)
{
    ASSERT_EQ(ParseVideo(NumberedAvi("m.avi", 4, 4), u"encoding='noaudio'"), 1);
    // Frames 0, 3, 6 and 9 show a picture; each one after the first frees
    // the bitmap of the one before with a FreeCharacter tag.
    EXPECT_EQ(PerFrame(CONTROL_PLACE), "0:1 3:1 6:1 9:1");
    EXPECT_EQ(PerFrame(CONTROL_REF), "3:1 6:1 9:1");
    EXPECT_EQ(Root()->GetNumFrames(), 13u);
    const std::vector<BitmapClass*> bitmaps = Bitmaps();
    const std::vector<const ControlRecord*> refs = RecordsOf(CONTROL_REF);
    ASSERT_EQ(refs.size(), 3u);
    for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_GE(refs[i]->ref.id, uint32_t(kFirstTempId));
        DictionaryEntry* e = dictionary.FindById(int32_t(refs[i]->ref.id));
        ASSERT_TRUE(e && e->object && e->object->kind == OBJECT_NATIVE);
        EXPECT_EQ(e->families, 1);
        NativeObjectClass* native = static_cast<NativeObjectClass*>(e->object);
        EXPECT_EQ(native->family, kNativeFamilyFlash);
        EXPECT_EQ(native->tagCode, 3u);
        uint32_t size = 0;
        const uint8_t* data = native->GetData(&size);
        const uint32_t freed = uint32_t(bitmaps[i]->id);
        const uint8_t want[4] = {0xC2, 0x00, uint8_t(freed), uint8_t(freed >> 8)};
        ASSERT_EQ(size, 4u);
        EXPECT_EQ(std::memcmp(data, want, 4), 0) << i;
    }

    // Inside a clip: no FreeCharacter tags, and "memory" is refused.
    for (const char16_t* encoding : {u"noaudio", u"memory noaudio"}) {
        dictionary.Clear();
        env.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(u"<MovieClip id='c'><Video src='" + dir.wide("m.avi") + u"' encoding='" + encoding +
                        u"'/></MovieClip>"),
                  1);
        MovieClipClass* clip = PlacedClip(0);
        ASSERT_TRUE(clip);
        EXPECT_EQ(PerFrame(CONTROL_PLACE, clip), "0:1 3:1 6:1 9:1");
        EXPECT_EQ(PerFrame(CONTROL_REF, clip), "");
        EXPECT_EQ(Codes(), std::u16string(encoding) == u"noaudio" ? std::vector<int>{} : std::vector<int>{52});
    }
}

TEST_F(VideoTag, StartsAtTheCurrentFrameAndLeavesTheCursorThere)
{
    ASSERT_EQ(Parse(u"</Frame></Frame><Video src='" + NumberedAvi("late.avi", 4, 3) +
                    u"' encoding='noaudio'/><Label name='here'/>"),
              1);
    EXPECT_EQ(PerFrame(CONTROL_PLACE), "2:1 5:1 8:1");
    EXPECT_EQ(PerFrame(CONTROL_LABEL), "2:1");
    EXPECT_EQ(Root()->GetNumFrames(), 12u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VideoTag, ADamagedFrameStopsTheImportWithoutASecondTry)
{
    // Frames 0 to 2 are imported; frame 3 does not decode. The frames stay,
    // and the QuickTime role does not import them a second time.
    std::vector<vf::Bytes> chunks;
    for (uint32_t k = 0; k < 6; ++k) chunks.push_back(vf::DibRows(vf::Quarters(4, 4, k)));
    chunks[3].resize(9);
    const std::u16string avi = Save("hole.avi", vf::BuildAvi(4, 4, 4, 1, chunks));
    ASSERT_EQ(Parse(u"<Video src='" + avi + u"' encoding='noaudio'/><Label name='after'/>"), 1);
    EXPECT_EQ(Bitmaps().size(), 3u);
    EXPECT_EQ(Codes(), std::vector<int>{17});
    EXPECT_EQ(PerFrame(CONTROL_PLACE), "0:1 3:1 6:1");
    EXPECT_EQ(PerFrame(CONTROL_LABEL), "0:1");
}

TEST_F(VideoTag, SoundTrackStreamsOverTheVideosFrames)
{
    // 2 s of video (24 movie frames and the closing one) and 3 s of sound:
    // the stream stops with the video.
    ASSERT_EQ(ParseVideo(WithSound("tone.avi", 10, 20, 3.0)), 1);
    EXPECT_TRUE(Messages().empty());
    AudioClass* sound = OnlySound();
    ASSERT_TRUE(sound);
    EXPECT_GE(sound->id, kFirstTempId);
    EXPECT_EQ(sound->outputEncoding, uint32_t(AUDIO_ENCODING_ADPCM));
    EXPECT_EQ(sound->adpcmBits, 5);
    EXPECT_GE(sound->totalDuration, 2900u);
    const std::vector<const ControlRecord*> audio = RecordsOf(CONTROL_AUDIO);
    ASSERT_EQ(audio.size(), 26u);
    EXPECT_EQ(audio[0]->audio.audioType, uint32_t(AUDIO_TYPE_STREAM));
    std::string blocks;
    for (uint32_t f = 0; f < 25; ++f) blocks += std::to_string(f) + ":" + (f ? "1" : "2") + (f < 24 ? " " : "");
    EXPECT_EQ(PerFrame(CONTROL_AUDIO), blocks);
    EXPECT_EQ(Root()->GetNumFrames(), 25u);

    // Encodings asked for, and one the sound cannot give: MP3 cannot carry
    // 5512 Hz, and the sound is written as by default.
    Save("raw-slow.avi", vf::RawAvi(vf::SecondsPictures(16, 16, 10, 20), 10));
    ASSERT_TRUE(
        vf::Recode(dir.file("raw-slow.avi"), dir.file("slow.avi"), "-c:v mjpeg -q:v 3", "-c:a pcm_s16le -ar 5512", 3.0))
        << "ffmpeg (scripts/install-deps.sh installs it)";
    const struct {
        const char* file;
        const char16_t* encoding;
        uint32_t output;
        int bits;
        std::vector<int> codes;
    } cases[] = {
        {"tone.avi", u"raw", AUDIO_ENCODING_RAW, 5, {}},
        {"tone.avi", u"adpcm(low)", AUDIO_ENCODING_ADPCM, 3, {}},
        {"tone.avi", u"ADPCM(verylow)", AUDIO_ENCODING_ADPCM, 2, {}},
        {"tone.avi", u"adpcm", AUDIO_ENCODING_ADPCM, 5, {}},
        {"tone.avi", u"mp3", AUDIO_ENCODING_MP3, -1, {}},
        {"slow.avi", u"mp3", AUDIO_ENCODING_ADPCM, 5, {106}},
    };
    for (const auto& c : cases) {
        dictionary.Clear();
        env.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(ParseVideo(dir.wide(c.file), u"encoding='" + std::u16string(c.encoding) + u"'"), 1);
        AudioClass* s = OnlySound();
        ASSERT_TRUE(s) << U8(c.encoding);
        EXPECT_EQ(s->outputEncoding, c.output) << U8(c.encoding);
        if (c.output == AUDIO_ENCODING_ADPCM) {
            EXPECT_EQ(s->adpcmBits, c.bits) << U8(c.encoding);
        }
        EXPECT_EQ(Codes(), c.codes) << U8(c.encoding);
    }
}

TEST_F(VideoTag, LateSoundTrackBeginsWithSilence)
{
    // A QuickTime movie whose sound starts 0.5 s after its pictures.
    Save("raw-late.avi", vf::RawAvi(vf::SecondsPictures(16, 16, 10, 20), 10));
    ASSERT_TRUE(
        vf::Recode(dir.file("raw-late.avi"), dir.file("late.mov"), "-c:v mjpeg -q:v 3", "-c:a pcm_s16le", 1.0, 0.5))
        << "ffmpeg (scripts/install-deps.sh installs it)";
    ASSERT_EQ(ParseVideo(dir.wide("late.mov"), u"encoding='raw'"), 1);
    EXPECT_TRUE(Messages().empty());
    AudioClass* sound = OnlySound();
    ASSERT_TRUE(sound);
    EXPECT_NEAR(double(sound->totalDuration), 1500.0, 60.0);
    // 16-bit mono: the first 0.4 s are silent, the tone follows.
    const int16_t* samples = reinterpret_cast<const int16_t*>(sound->samples.mgetstartpointer());
    const uint32_t quiet = sound->sampleRate * 4 / 10;
    int loudest = 0;
    for (uint32_t i = 0; i < quiet; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
    EXPECT_EQ(loudest, 0);
    int later = 0;
    for (uint32_t i = sound->sampleRate * 6 / 10; i < sound->sampleRate * 8 / 10; ++i)
        later = std::max(later, std::abs(int(samples[i])));
    EXPECT_GT(later, 1000);
    // 18 blocks of 1500 ms and the frame it ends in, within the 25 frames
    // of the video.
    EXPECT_EQ(RecordsOf(CONTROL_AUDIO).size(), 1u + 18u + 1u);
}

TEST_F(VideoTag, FramesWiderThanTheCanvasWarnOnce)
{
    // A GIF of 4000 x 1 pixels in three frames: each frame's shape stops at
    // the canvas and still closes; one warning names the video.
    fixtures::GifFrame f;
    f.width = 4000;
    f.indices.assign(4000, 1);
    f.delay = 10;
    const std::u16string gif = Save("wide.gif", fixtures::BuildGif(4000, 1, {0, 0, 0, 255, 0, 0}, {f, f, f}));
    ASSERT_EQ(ParseVideo(gif), 1);
    ASSERT_EQ(Codes(), std::vector<int>{21});
    EXPECT_NE(Messages()[0].message.find("wide.gif"), std::string::npos) << Messages()[0].message;
    const std::vector<const ControlRecord*> places = RecordsOf(CONTROL_PLACE);
    ASSERT_EQ(places.size(), 3u);
    for (const ControlRecord* place : places)
        EXPECT_EQ(Commands(static_cast<ShapeClass*>(place->place.object)), "F0/1 L65534,0 L65534,20 L0,20 L0,0");
}

TEST_F(VideoTag, WithoutASoundTrack)
{
    // A silent AVI: the sound track is missed with a warning; a GIF never
    // has one, whatever the encoding says.
    const std::u16string avi = NumberedAvi("silent.avi", 5, 2);
    ASSERT_EQ(ParseVideo(avi), 1);
    EXPECT_EQ(Codes(), std::vector<int>{101});
    EXPECT_EQ(Messages()[0].flags, int(MML_WARNING));
    EXPECT_EQ(Bitmaps().size(), 2u);

    env.Clear();
    fixtures::GifFrame f;
    f.delay = 50;
    f.indices = {1};
    const std::u16string gif = Save("dot.gif", fixtures::BuildGif(1, 1, {0, 0, 0, 255, 0, 0}, {f, f}));
    ASSERT_EQ(ParseVideo(gif, u"encoding='raw'"), 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(RecordsOf(CONTROL_AUDIO).empty());
}

TEST_F(VideoTag, ErrorsEndTheTag)
{
    vf::Bytes flv = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    const std::u16string flvPath = Save("clip.flv", flv);
    const std::u16string junk = Save("junk.avi", vf::Bytes(300, 'j'));
    const struct {
        std::u16string markup;
        int code;
        std::string message;
    } cases[] = {
        {u"<Video/>", 100, "Parameter src is required in tag <Video> at line 1"},
        {u"<Video src='" + dir.wide("none.avi") + u"'/>", 20,
         "<Video> file '" + dir.file("none.avi") + "' not found at line 1"},
        {u"<Video src='" + flvPath + u"'/>", 149, "FLV video not possible in Flash Lite at line 1"},
        {u"<Video src='" + junk + u"'/>", 17, "Unknown media type in '" + dir.file("junk.avi") + "' at line 1"},
    };
    for (const auto& c : cases) {
        env.Clear();
        ASSERT_EQ(Parse(c.markup + u"<Label name='next'/>"), 1) << c.code;
        ASSERT_EQ(Messages().size(), 1u) << c.code;
        EXPECT_EQ(Messages()[0].code, c.code);
        EXPECT_EQ(Messages()[0].message, c.message);
        EXPECT_TRUE(Bitmaps().empty());
    }
    EXPECT_EQ(RecordsOf(CONTROL_PLACE).size(), 0u);

    // Inside a button the whole document stops.
    env.Clear();
    EXPECT_EQ(Parse(u"<Button><Video src='" + junk + u"'/></Button><Label name='never'/>"), 0);
    EXPECT_EQ(Codes(), std::vector<int>{99});
    EXPECT_EQ(Messages()[0].message, "<Video> tag not allowed inside a button at line 1");
}

TEST_F(VideoTag, IncludedDocumentsDoNotPlayVideo)
{
    const std::u16string avi = NumberedAvi("inc.avi", 5, 3);
    ASSERT_EQ(Parse(u"<Video src='" + avi + u"'/>", kIncludeFlagsTagInclude), 1);
    EXPECT_TRUE(Bitmaps().empty());
    EXPECT_EQ(Root()->records.count, 0u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VideoTag, RunningOutOfCharacterIdsStopsTheVideo)
{
    // Three ids left: enough for the first picture and its shape only. The
    // import stops with a warning; the frame already placed stays, and the
    // document goes on.
    const std::u16string avi = NumberedAvi("ids.avi", 4, 4);
    dictionary.nextId = kLastOrdinaryId - 2;
    ASSERT_EQ(Parse(u"<Video src='" + avi + u"' encoding='noaudio'/><Label name='after'/>"), 1);
    EXPECT_EQ(PerFrame(CONTROL_PLACE), "0:1");
    EXPECT_EQ(PerFrame(CONTROL_LABEL), "0:1");
    ASSERT_FALSE(Messages().empty());
    const LoggedMessage last = Messages().back();
    EXPECT_EQ(last.code, kDictionaryIdsExhaustedCode);
    EXPECT_EQ(last.flags, int(MML_WARNING));
    EXPECT_EQ(last.message, "No character id left: the video stops after 1 frame(s) at line 1");
    for (int code : Codes()) EXPECT_NE(code, 17);
    ASSERT_EQ(Bitmaps().size(), 1u);
    EXPECT_EQ(Bitmaps()[0]->id, kLastOrdinaryId - 1);
}
