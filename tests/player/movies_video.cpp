// Writes movies made by <Video> with the manifest.json that
// tests/player/check.mjs plays them from: a 12-second video whose colour
// changes every second (an AVI of uncompressed frames written here), shown
// in its first frame and, after a jump, 10 seconds later; the same in a
// clip; and an MJPEG video with a sound track made by ffmpeg (a missing
// ffmpeg fails the program), which must load without a warning about its
// sound.
// usage: player_movies_video OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/media/video_fixtures.h"
#include "tests/player/template_movies.h"
#include "tests/player/output_folder.h"

namespace fs = std::filesystem;
namespace vf = videofixtures;

namespace {

struct Case {
    std::string name;
    std::u16string markup;  // after the stage
    std::vector<std::pair<std::string, std::string>> pixels;  // "x,y", "rrggbb"
};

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
    const std::u16string video = u"<Video src='" + Wide(seconds) + u"' pos='20,20' encoding='noaudio,video(lossless)'/>";
    // Movie frame 120 (Flash frame 121) shows second 10 of the video.
    const std::string first = Hex(vf::kSecondColors[0]), tenth = Hex(vf::kSecondColors[10 % 6]);
    const std::vector<Case> cases = {
        {"first-frame", video + u"<Script>stop();</Script>", {{"40,40", first}, {"150,80", "ffffff"}}},
        {"ten-seconds-later", video + u"<Script>gotoAndStop(121);</Script>", {{"40,40", tenth}, {"150,80", "ffffff"}}},
        {"in-a-clip",
         u"<MovieClip instance='v'>" + video + u"<Script>gotoAndStop(121);</Script></MovieClip>",
         {{"40,40", tenth}}},
        {"jpeg-with-sound", u"<Video src='" + Wide(sound) + u"' pos='20,20'/><Script>stop();</Script>",
         {{"40,40", first}}},
    };

    std::vector<PixelMovie> movies;
    for (const Case& c : cases)
        movies.push_back({c.name,
                          u"<mml><Media width='200' height='100' color='#ffffff' framerate='12'/>" + c.markup + u"</mml>",
                          c.pixels});
    // Every log record fails a case: a frame or its sound dropped would
    // only show as a wrong colour or silence.
    PixelMovieSet set;
    set.group = "video";
    set.fields = ", \"width\": 200, \"height\": 100, \"fps\": 12, \"ms\": 2500, \"refusedWarnings\": " +
                 JsonString("sound|audio|adpcm|stream|decod|bitmap|jpeg");
    set.failingLevels = kEveryLogRecord;
    return WritePixelMovies(out.string(), movies, set);
}
