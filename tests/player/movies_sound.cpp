// Writes movies with sounds made by the engine from templates: event sounds
// (ADPCM, raw PCM, MP3 kept and encoded, resampled PCM), stops, streams
// (ADPCM, raw, MP3 kept and encoded, inside a clip) and button sounds, with the manifest.json that tests/player/check.mjs
// plays them from. The player must load them without errors and without a
// warning about their sound data. The WAV files are written here; the MP3
// files are made by ffmpeg (a missing ffmpeg fails the program).
// usage: player_movies_sound OUTPUT_FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "template_movies.h"
#include "output_folder.h"

namespace {

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A WAV file of a tone: 16-bit signed or 8-bit unsigned samples.
bool WriteTone(const std::string& path, uint32_t rate, uint32_t bits, uint32_t channels, double seconds,
               double frequency)
{
    std::vector<uint8_t> data;
    const uint32_t frames = uint32_t(rate * seconds);
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < channels; ++c) {
            const double v = 0.4 * std::sin(2 * M_PI * frequency * (c + 1) * k / rate);
            if (bits == 8)
                data.push_back(uint8_t(std::lround(128 + 127 * v)));
            else
                Put(data, uint16_t(int16_t(std::lround(32767 * v))), 2);
        }
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    Put(b, uint32_t(36 + data.size()), 4);
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    Put(b, 16, 4);
    Put(b, 1, 2);
    Put(b, channels, 2);
    Put(b, rate, 4);
    Put(b, rate * channels * bits / 8, 4);
    Put(b, channels * bits / 8, 2);
    Put(b, bits, 2);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    Put(b, uint32_t(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

bool MakeMp3(const std::string& path, uint32_t rate, uint32_t channels, double seconds)
{
    const std::string command =
        "ffmpeg -y -loglevel error -f lavfi -i sine=frequency=523:sample_rate=" + std::to_string(rate) +
        ":duration=" + std::to_string(seconds) + " -ac " + std::to_string(channels) + " -c:a libmp3lame -b:a 64k '" +
        path + "'";
    return std::system(command.c_str()) == 0;
}

std::u16string Box(const char16_t* color)
{
    return std::u16string(u"<Shape><LineClear/><FillColor color='") + color +
           u"'/><Rect pos='0,0' size='100,100'/></Shape>";
}

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const std::string dir = argv[1];
    const std::string tone = dir + "/tone.wav", low = dir + "/low.wav", mp3 = dir + "/tone.mp3",
                      mono = dir + "/mono.mp3", high = dir + "/high.wav", phone = dir + "/phone.wav";
    if (!WriteTone(tone, 22050, 16, 1, 1.5, 440) || !WriteTone(low, 11025, 8, 2, 1.0, 330) ||
        !WriteTone(high, 48000, 16, 2, 1.0, 440) || !WriteTone(phone, 8000, 16, 1, 1.0, 440) ||
        !MakeMp3(mp3, 44100, 2, 2.0) || !MakeMp3(mono, 22050, 1, 1.0)) {
        std::fprintf(stderr, "the sound files could not be made (ffmpeg is installed by scripts/install-deps.sh)\n");
        return 1;
    }
    auto src = [](const std::string& path) { return u"src='" + WideText(path) + u"'"; };
    // Traced once, also when the movie loops.
    const std::u16string trace = u"<Script>if (!_root.seen) { _root.seen = 1; trace(\"started\"); }</Script>";
    struct Case {
        std::string name;
        std::u16string body;  // markup after <Media>
        std::vector<std::string> traces;
    };
    const std::vector<Case> cases = {
        {"sound-event-adpcm", Box(u"#ff0000") + u"<Sound " + src(tone) + u"/>" + trace, {"started"}},
        {"sound-event-raw-looped", u"<Sound " + src(low) + u" encoding='raw' fx='loop(3)'/>" + trace, {"started"}},
        {"sound-event-mp3-and-stop",
         u"<Sound id='m' " + src(mp3) + u"/></Frame>" + trace + u"<Sound id='m' type='stop'/>",
         {"started"}},
        {"sound-stream-adpcm", u"<Sound " + src(tone) + u" type='stream' encoding='adpcm(low)'/>" + trace, {"started"}},
        {"sound-stream-raw", u"<Sound " + src(low) + u" type='stream' encoding='raw'/>" + trace, {"started"}},
        {"sound-stream-mp3", u"<Sound " + src(mp3) + u" type='stream' fx='loop(0)'/>" + trace, {"started"}},
        {"sound-stream-mp3-mono", u"<Sound " + src(mono) + u" type='stream'/>" + trace, {"started"}},
        {"sound-event-mp3-encoded", u"<Sound " + src(tone) + u" encoding='mp3'/>" + trace, {"started"}},
        {"sound-stream-mp3-encoded", u"<Sound " + src(low) + u" type='stream' encoding='mp3'/>" + trace, {"started"}},
        {"sound-stream-mp3-encoded-44k",
         u"<Sound " + src(high) + u" type='stream' encoding='mp3'/>" + trace,
         {"started"}},
        {"sound-event-resampled",
         u"<Sound " + src(high) + u"/><Sound " + src(phone) + u" encoding='raw'/>" + trace,
         {"started"}},
        {"sound-stream-in-clip",
         u"<MovieClip instance='c'><Sound " + src(tone) + u" type='stream'/></MovieClip>" + trace,
         {"started"}},
        {"sound-button",
         u"<Button><State type='up,over,down,hit'>" + Box(u"#00aa00") + u"</State><Sound " + src(tone) +
             u" event='over,out'/><Sound " + src(mono) + u" event='press'/></Button>" + trace,
         {"started"}},
    };

    std::vector<TemplateMovie> movies;
    for (const Case& c : cases)
        movies.push_back(
            {c.name, u"", u"", u"<Media width='100' height='100' color='#336699' framerate='12'/>" + c.body, c.traces});
    // Every sound must load (a dropped one would only show as silence), and
    // the player must not complain about the sound data.
    return WriteTemplateMovies(dir, movies, 6, 2000, kLogError | kLogWarning,
                               ", \"width\": 100, \"height\": 100, \"fps\": 12, \"refusedWarnings\": " +
                                   JsonString("sound|audio|mp3|mpa|adpcm|stream|symphonia|decod"));
}
