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
#include <sstream>
#include <string>
#include <vector>

#include "engine/korvane.h"
#include "markup/engine_markup_road.h"
#include "tests/media/video_fixtures.h"
#include "tests/player/manifest_json.h"

namespace fs = std::filesystem;
namespace vf = videofixtures;

namespace {

struct Case {
    std::string name;
    std::u16string markup;  // after the stage
    std::vector<std::pair<const char*, std::string>> pixels;  // "x,y", "rrggbb"
};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Hex(vf::Rgb c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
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

    const std::string bin = (fs::path(__FILE__).parent_path().parent_path().parent_path() / "bin").string() + "/";
    std::ostringstream manifest;
    manifest << "[\n";
    int status = 0;
    bool firstEntry = true;
    for (const Case& c : cases) {
        KorvaneClass engine(Wide(bin).c_str(), kHostKindWebComponent);
        engine.SetMarkupRoad(MarkupRoadForEngine());
        engine.SetVarString(u"system.logto", u"none");
        const std::u16string text =
            u"<mml><Media width='200' height='100' color='#ffffff' framerate='12'/>" + c.markup + u"</mml>";
        const uint8_t* movie = nullptr;
        uint32_t size = 0;
        if (engine.ParseMML(text.c_str(), nullptr) != 1 || engine.Generate(0, &movie, &size) != 1 || !movie) {
            std::fprintf(stderr, "%s: the template could not be rendered (error %d)\n", c.name.c_str(),
                         engine.GetLastError());
            status = 1;
            continue;
        }
        EnvStoreClass* env = engine.GetEnvironment();
        for (uint32_t i = 0; i < env->GetLogCount(); i++) {
            const LogRecord* r = env->GetLogRecordAt(i);
            std::string message;
            for (const char16_t* p = r->message; p && *p; p++) message += *p < 128 ? char(*p) : '?';
            std::fprintf(stderr, "%s: message %d: %s\n", c.name.c_str(), r->code, message.c_str());
            status = 1;
        }
        const std::string swf = c.name + ".swf";
        std::ofstream(out / swf, std::ios::binary).write(reinterpret_cast<const char*>(movie), std::streamsize(size));
        manifest << (firstEntry ? "" : ",\n") << "  {\"name\": " << JsonString("video/" + c.name)
                 << ", \"swf\": " << JsonString(swf) << ", \"width\": 200, \"height\": 100, \"fps\": 12, \"ms\": 2500"
                 << ", \"refusedWarnings\": " << JsonString("sound|audio|adpcm|stream|decod|bitmap|jpeg")
                 << ", \"pixels\": {";
        for (size_t i = 0; i < c.pixels.size(); i++)
            manifest << (i ? ", " : "") << JsonString(c.pixels[i].first) << ": " << JsonString(c.pixels[i].second);
        manifest << "}}";
        firstEntry = false;
    }
    manifest << "\n]\n";
    std::ofstream(out / "manifest.json") << manifest.str();
    return status;
}
