// Fuzzes the settings and effects of <Image> through the writer's bitmap
// tags: a template shows the input's picture with the encodings, quality,
// resample, display size and effects (gray, black-white, smoothing, a key
// colour) the input chooses, under the resize method and smoothing of the
// system variables, and is written to a movie in memory, so that the
// lossless, JPEG and JPEG-with-alpha-plane tags are made from what the
// effects left. A second <Image> of the same file without settings makes
// the writer hold two bitmaps of one file. The engine runs on a bin
// directory of its own in the temporary directory (removed at exit);
// pictures are held to 65,536 pixels so that a run stays fast.
//
// Input: 12 setting bytes, then the picture file.
//   0  encoding: bits 0-2 jpeg, zlib, nat; bit 3: the attribute is given
//   1  encodingQuality (above 100: not given)
//   2  effects: bit 0 gray, 1 blackwhite(n), 2 smooth(n), 3 alphacolor
//   3  n of blackwhite and smooth
//   4  the alpha a key colour gets (alphacolor's first argument)
//   5-7  the key colour, red, green, blue
//   8, 9  resample width and height (0: not given; a height of 0 keeps
//         the picture's ratio)
//   10  bits 0-1 system.imageresamplemethod, bits 2-7 system.imagesmooth
//   11  display size in pixels, both sides (0: the picture's own)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_template_run.h"
#include "fuzz/fuzz_flags.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/fuzz_text.h"
#include "korvane/engine_markup_road.h"
#include "korvane/korvane.h"

namespace {

constexpr size_t kSettingBytes = 12;
constexpr size_t kMaxPicture = 65536;

std::u16string binDirectory;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The <Image> tag the setting bytes ask for.
std::string ImageTag(const uint8_t* s, const char* path)
{
    char buffer[96];
    std::string tag = std::string("<Image src=\"") + path + "\"";
    if (s[0] & 8) {
        tag += " encoding=\"";
        if (s[0] & 1) tag += "jpeg ";
        if (s[0] & 2) tag += "zlib ";
        if (s[0] & 4) tag += "nat";
        tag += "\"";
    }
    if (s[1] <= 100) tag += " encodingQuality=\"" + std::to_string(s[1]) + "\"";
    if (s[2] & 15) {
        tag += " fx=\"";
        if (s[2] & 1) tag += "gray ";
        if (s[2] & 2) tag += "blackwhite(" + std::to_string(s[3]) + ") ";
        if (s[2] & 4) tag += "smooth(" + std::to_string(s[3]) + ") ";
        if (s[2] & 8) {
            std::snprintf(buffer, sizeof buffer, "alphacolor(%u,#%02x%02x%02x)", s[4], s[5], s[6], s[7]);
            tag += buffer;
        }
        tag += "\"";
    }
    if (s[8]) tag += " resample=\"" + std::to_string(s[8]) + (s[9] ? "," + std::to_string(s[9]) : "") + "\"";
    if (s[11]) tag += " size=\"" + std::to_string(s[11]) + "," + std::to_string(s[11]) + "\"";
    return tag + "/>";
}

}  // namespace

// Without libFuzzer's entropic schedule, as the template target runs (see
// mml_parser_fuzz.cpp), unless the command line asks for it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::DefaultFlag(argc, argv, "-entropic=0");
    binDirectory = fuzz::MakeBinDirectory("/tmp/korvanix-image-settings-fuzz-XXXXXX").wide;
    EnvStoreClass::SetDefaultDownloader(nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kSettingBytes || size - kSettingBytes > kMaxPicture) return 0;
    const std::u16string picture =
        fuzz::WriteInputFile("/tmp/korvanix-image-settings-picture-XXXXXX", data + kSettingBytes, size - kSettingBytes);
    if (picture.empty()) std::abort();
    const std::string path(picture.begin(), picture.end());
    const std::string text = "<Media width=\"100\" height=\"100\"/>\n" + ImageTag(data, path.c_str()) +
                             "\n<Image src=\"" + path + "\" pos=\"50,50\"/>\n<Frame/>\n";

    KorvaneClass engine(binDirectory.c_str(), kHostKindWebComponent);
    engine.SetMarkupRoad(MarkupRoadForEngine());
    engine.SetVarString(u"system.logto", u"none");
    engine.SetVarString(u"system.imagemaxpixels", u"65536");
    engine.SetVarString(u"system.imageresamplemethod", Wide(std::to_string(data[10] & 3)).c_str());
    engine.SetVarString(u"system.imagesmooth", Wide(std::to_string(data[10] >> 2)).c_str());
    fuzz::RunTemplate(engine, Wide(text));
    return 0;
}
