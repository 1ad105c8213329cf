// Writes movies made by <Video> with the manifest.json that
// tests/player/check.mjs plays them from: a 12-second video whose colour
// changes every second (an AVI of uncompressed frames written here), shown
// in its first frame and, after a jump, 10 seconds later; the same in a
// clip; and an MJPEG video with a sound track made by ffmpeg (a missing
// ffmpeg fails the program), which must load without a warning about its
// sound. Two animated GIFs written here: a 10 ms frame then one of 100 s,
// whose picture lasts until the movie frame of the video's end; and frames
// that all restore what was under them (disposal 3), whose third picture
// shows only what the screen held before the second was drawn.
// usage: player_movies_video OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/media/image_fixtures.h"
#include "tests/media/video_fixtures.h"
#include "tests/player/template_movies.h"
#include "tests/player/output_folder.h"

namespace fs = std::filesystem;
namespace vf = videofixtures;

namespace {

struct Case {
    std::string name;
    std::u16string markup;                                    // after the stage
    std::vector<std::pair<std::string, std::string>> pixels;  // "x,y", "rrggbb"
    std::vector<std::string> traces = {};                     // checked when given
};

namespace gf = fixtures;

// A 40 x 40 GIF frame: the indices from the colour function, a delay in
// hundredths and the disposal; index 0 is transparent when `transparent`.
gf::GifFrame GifFrame(uint16_t left, uint16_t top, uint16_t w, uint16_t h, int delay, int disposal, uint8_t index,
                      bool transparent = false)
{
    gf::GifFrame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.indices.assign(size_t(w) * h, index);
    f.delay = delay;
    f.disposal = disposal;
    f.transparent = transparent ? 0 : -1;
    return f;
}

std::u16string Wide(const std::string& s) { return WideText(s); }

std::string Hex(vf::Rgb c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const fs::path out = argv[1];
    const fs::path media = out / "media";
    fs::create_directories(media);
    // 12 s at 10 frames a second, 40 x 40 pixels.
    const std::string seconds = (media / "seconds.avi").string();
    const std::string sound = (media / "sound.avi").string();
    if (!vf::SaveBytes(seconds, vf::RawAvi(vf::SecondsPictures(40, 40, 10, 120), 10)) ||
        !vf::Recode(seconds, sound, "-c:v mjpeg -q:v 2", "-c:a pcm_s16le", 3.0)) {
        std::fprintf(stderr, "the videos could not be made (ffmpeg is installed by scripts/install-deps.sh)\n");
        return 1;
    }
    // Black (transparent where asked), red, green, blue.
    const gf::Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::string longLast = (media / "long-last.gif").string(), restoring = (media / "restoring.gif").string();
    // 10 ms of red, then 100 s of blue: 1,201 movie frames at 12 a second.
    gf::Bytes gif =
        gf::BuildGif(40, 40, palette, {GifFrame(0, 0, 40, 40, 1, 0, 1), GifFrame(0, 0, 40, 40, 10000, 0, 3)});
    // Every frame restores: the left half red over a transparent screen;
    // blue over columns 10 to 29 (frame 0's red at 10 to 19 under it); a
    // green square at 30,30, after which columns 10 to 29 are empty again.
    gf::GifFrame left = GifFrame(0, 0, 40, 40, 100, 3, 0, true);
    for (size_t y = 0; y < 40; ++y)
        for (size_t x = 0; x < 20; ++x) left.indices[y * 40 + x] = 1;
    gf::Bytes restore =
        gf::BuildGif(40, 40, palette, {left, GifFrame(10, 0, 20, 40, 100, 3, 3), GifFrame(30, 30, 10, 10, 100, 3, 2)});
    if (!vf::SaveBytes(longLast, gif) || !vf::SaveBytes(restoring, restore)) {
        std::fprintf(stderr, "the GIFs could not be written\n");
        return 1;
    }
    const std::u16string version = u"<Var>\nmedia.flashversion=6\n</Var>";
    const std::u16string video =
        u"<Video src='" + Wide(seconds) + u"' pos='20,20' encoding='noaudio,video(lossless)'/>";
    // Movie frame 120 (Flash frame 121) shows second 10 of the video.
    const std::string first = Hex(vf::kSecondColors[0]), tenth = Hex(vf::kSecondColors[10 % 6]);
    const std::vector<Case> cases = {
        {"first-frame", video + u"<Script>stop();</Script>", {{"40,40", first}, {"150,80", "ffffff"}}},
        {"ten-seconds-later", video + u"<Script>gotoAndStop(121);</Script>", {{"40,40", tenth}, {"150,80", "ffffff"}}},
        {"in-a-clip",
         u"<MovieClip instance='v'>" + video + u"<Script>gotoAndStop(121);</Script></MovieClip>",
         {{"40,40", tenth}}},
        {"jpeg-with-sound",
         u"<Video src='" + Wide(sound) + u"' pos='20,20'/><Script>stop();</Script>",
         {{"40,40", first}}},
        // The blue picture lasts to the last frame (Flash frame 1201).
        {"gif-last-frame-lasts",
         version + u"<Video src='" + Wide(longLast) +
             u"' pos='20,20' encoding='video(lossless)'/><Script>trace(_totalframes); gotoAndStop(1201);</Script>",
         {{"40,40", "0000ff"}, {"150,80", "ffffff"}},
         {"1201"}},
        // The third picture (movie frame 24, Flash frame 25): the green
        // square alone, the stage where frame 0's red was restored wrongly.
        {"gif-restore-previous",
         u"<Video src='" + Wide(restoring) +
             u"' pos='20,20' encoding='video(lossless)'/><Script>gotoAndStop(25);</Script>",
         {{"55,55", "00ff00"}, {"35,30", "ffffff"}, {"25,30", "ffffff"}, {"45,30", "ffffff"}}},
    };

    std::vector<PixelMovie> movies;
    for (const Case& c : cases)
        movies.push_back(
            {c.name, u"<mml><Media width='200' height='100' color='#ffffff' framerate='12'/>" + c.markup + u"</mml>",
             c.pixels, u"none", c.traces});
    // Every log record fails a case: a frame or its sound dropped would
    // only show as a wrong colour or silence.
    PixelMovieSet set;
    set.group = "video";
    set.fields = ", \"width\": 200, \"height\": 100, \"fps\": 12, \"ms\": 2500, \"refusedWarnings\": " +
                 JsonString("sound|audio|adpcm|stream|decod|bitmap|jpeg");
    set.failingLevels = kEveryLogRecord;
    return WritePixelMovies(out.string(), movies, set);
}
