// Hostile input for `korvanix render`, shared by the host tests (which
// render each case at the smallest size that reaches its limit and check the
// message and exit status) and by bench/render_limits_bench.cpp (which
// renders the sizes first probed, in a child process, against caps on wall
// time and peak memory). Each case writes its template into a folder.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace hostile {

struct Case {
    const char* name;
    const char* counts;  // what the size counts
    uint64_t testSize;   // the unit test's size: just past the limit
    uint64_t benchSize;  // the benchmark's size
    // Writes the template for the size into the folder; its path.
    std::string (*make)(const std::string& folder, uint64_t size);
    std::vector<std::string> args;  // further arguments of `korvanix render`
    const char* message;            // expected on standard error
    int exitStatus;
    // Benchmark caps (Release build): processor time (user and system) and
    // peak memory above an idle child; wall time is capped at kWallSeconds
    // for every case.
    double cpuSeconds;
    double mebibytes;
};

// Wall time depends on what else the machine runs: a generous cap.
constexpr double kWallSeconds = 15.0;

inline std::string Repeat(const std::string& part, uint64_t count)
{
    std::string out;
    out.reserve(size_t(part.size() * count));
    for (uint64_t i = 0; i < count; i++) out += part;
    return out;
}

inline std::string Write(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

constexpr const char* kStage = "<Media width=\"100\" height=\"100\"/>\n";

inline std::string NestedClips(const std::string& folder, uint64_t levels)
{
    return Write(folder, "nested.mml", kStage + Repeat("<MovieClip>", levels));
}

inline std::string NestedUnknown(const std::string& folder, uint64_t levels)
{
    return Write(folder, "unknown.mml", kStage + Repeat("<a>", levels));
}

inline std::string UnknownElements(const std::string& folder, uint64_t count)
{
    return Write(folder, "unknowns.mml", kStage + Repeat("<a/>", count));
}

// Elements that belong inside a <Shape>, each holding the next one.
inline std::string NestedMisplaced(const std::string& folder, uint64_t levels)
{
    return Write(folder, "misplaced.mml", kStage + Repeat("<Rect>", levels));
}

// Placements whose every transform attribute is of no form the tag reads.
inline std::string BadValues(const std::string& folder, uint64_t count)
{
    return Write(folder, "values.mml",
                 kStage + std::string("<Shape id=\"s\" flags=\"define\"><Rect size=\"5,5\"/></Shape>\n") +
                     Repeat("<Place id=\"s\" pos=\"x,y\" scale=\"q\" matrix=\"m\" cxform=\"c\" alpha=\"a\" "
                            "tint=\"t\" placepoint=\"p\"/>\n",
                            count));
}

// One colour of as many characters.
inline std::string LongBadValue(const std::string& folder, uint64_t characters)
{
    return Write(folder, "long-value.mml",
                 kStage + std::string("<Shape><FillColor color=\"") + std::string(size_t(characters), 'z') +
                     "\"/><Rect size=\"5,5\"/></Shape>\n");
}

// A placement of as many attributes before its alpha of no form: the
// reader indexes the first ones, and finds the alpha past them.
inline std::string AttributesPastIndex(const std::string& folder, uint64_t count)
{
    std::string attributes;
    for (uint64_t i = 0; i < count; i++) attributes += " a" + std::to_string(i) + "=\"1\"";
    return Write(folder, "many-attributes.mml",
                 kStage +
                     std::string("<Shape id=\"s\" flags=\"define\"><FillColor color=\"#ff0000\"/><Rect size=\"5,5\"/>"
                                 "</Shape>\n<Place id=\"s\"") +
                     attributes + " alpha=\"x\"/>\n");
}

// Shapes never closed, each inside the one before.
inline std::string UnclosedShapes(const std::string& folder, uint64_t count)
{
    return Write(folder, "unclosed-shape.mml", kStage + Repeat("<Shape><Rect size=\"1,1\"/>\n", count));
}

// A text of '<' that start no tag, within system.maxtagtext.
inline std::string LessThanSigns(const std::string& folder, uint64_t count)
{
    return Write(folder, "less-than.mml", kStage + std::string("<Text>") + Repeat("a < ", count) + "</Text>\n");
}

// Texts that a '<' cuts, each with a value of no form after its cut: each
// is laid out up to its own closing tag, and the messages go back a line.
inline std::string CutTexts(const std::string& folder, uint64_t count)
{
    return Write(folder, "cut-texts.mml", kStage + Repeat("<Text charset='x'>A < A</Text>\n", count));
}

inline std::string Placements(const std::string& folder, uint64_t count)
{
    return Write(folder, "places.mml",
                 kStage +
                     std::string("<Shape id=\"s\" flags=\"define\"><FillColor color=\"#ff0000\"/>"
                                 "<Rect size=\"5,5\"/></Shape>\n") +
                     Repeat("<Place id=\"s\"/>\n", count));
}

inline std::string Frames(const std::string& folder, uint64_t count)
{
    return Write(folder, "frames.mml", kStage + Repeat("</Frame>\n", count));
}

inline std::string SpriteFrames(const std::string& folder, uint64_t count)
{
    return Write(folder, "sprite.mml",
                 kStage + std::string("<MovieClip>\n") + Repeat("</Frame>\n", count) + "</MovieClip>\n");
}

inline std::string NegativeStage(const std::string& folder, uint64_t)
{
    return Write(folder, "stage.mml", "<Media width=\"-100\" height=\"-2147483649\"/>\n");
}

inline std::string StageNoNumber(const std::string& folder, uint64_t)
{
    return Write(folder, "stage-nan.mml", "<Media width=\"-inf\" height=\"NaN\"/>\n");
}

// Shapes of as many colours: one character each.
inline std::string Characters(const std::string& folder, uint64_t count)
{
    std::string text = kStage;
    char colour[8];
    for (uint64_t i = 0; i < count; i++) {
        std::snprintf(colour, sizeof colour, "#%06x", unsigned(i & 0xffffff));
        text += std::string("<Shape><FillColor color=\"") + colour + "\"/><Rect size=\"1,1\"/></Shape>\n";
    }
    return Write(folder, "characters.mml", text + "<Label name=\"after\"/>\n");
}

inline std::string LongText(const std::string& folder, uint64_t characters)
{
    return Write(folder, "text.mml",
                 kStage + std::string("<Text>") + std::string(size_t(characters), 'x') + "</Text>\n");
}

inline std::string UnclosedText(const std::string& folder, uint64_t count)
{
    return Write(folder, "unclosed-text.mml", kStage + Repeat("<Text>\n", count));
}

inline std::string UnclosedScript(const std::string& folder, uint64_t count)
{
    return Write(folder, "unclosed-script.mml", kStage + Repeat("<Script>\n", count));
}

inline std::string Device(const std::string&, uint64_t) { return "/dev/zero"; }

inline std::string Fifo(const std::string& folder, uint64_t)
{
    const std::string path = folder + "/fifo.mml";
    mkfifo(path.c_str(), 0600);
    return path;
}

inline std::string VarFromFifo(const std::string& folder, uint64_t)
{
    const std::string fifo = folder + "/vars.fifo";
    mkfifo(fifo.c_str(), 0600);
    return Write(folder, "var.mml", kStage + std::string("<Var src=\"") + fifo + "\"/>\n");
}

inline std::string Plain(const std::string& folder, uint64_t) { return Write(folder, "plain.mml", kStage); }

inline const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"nested <MovieClip>",
         "levels",
         300,
         5000,
         NestedClips,
         {},
         "documents are nested more than 256 deep",
         3,
         1.0,
         32},
        {"nested unknown elements", "levels", 1500, 100000, NestedUnknown, {}, "Unknown tag 'a' at line 2", 0, 1.0, 32},
        {"unknown elements",
         "elements",
         1500,
         100000,
         UnknownElements,
         {},
         "more messages were not logged (a session keeps at most 1000)",
         0,
         1.0,
         32},
        {"nested misplaced elements",
         "levels",
         5000,
         100000,
         NestedMisplaced,
         {},
         "<Rect> belongs inside <Shape> or <Glyph> at line 2",
         0,
         1.0,
         32},
        {"attribute values of no form",
         "placements",
         200,
         100000,
         BadValues,
         {},
         "<Place> pos 'x,y' is no pair of numbers: taken as not given at line 3",
         0,
         5.0,
         64},
        {"a long attribute value of no form",
         "characters",
         1000000,
         16000000,
         LongBadValue,
         {},
         "' is no colour (rrggbb or aarrggbb): taken as not given at line 2",
         0,
         2.0,
         160},
        {"attributes past the reader's index",
         "attributes",
         8200,
         1000000,
         AttributesPastIndex,
         {},
         "<Place> alpha 'x' is no number: taken as 0 at line 3",
         0,
         3.0,
         128},
        {"unclosed <Shape>",
         "tags",
         2000,
         100000,
         UnclosedShapes,
         {},
         "<Shape> is never closed: the rest of the document is its drawing at line 2",
         0,
         2.0,
         64},
        {"a <Text> full of '<'",
         "signs",
         1000,
         249000,
         LessThanSigns,
         {},
         "The text of <Text> is cut at a '<' that starts no tag of it (write it as &lt;) at line 2",
         0,
         2.0,
         64},
        {"texts cut by '<'",
         "texts",
         1000,
         8000,
         CutTexts,
         {},
         "<Text> charset 'x' is no whole number: taken as 0 at line 2",
         0,
         2.0,
         64},
        {"placements",
         "placements",
         65002,
         624000,
         Placements,
         {},
         "is skipped: depth 65001 is past the last depth, 65000",
         0,
         5.0,
         160},
        {"root frames", "frame ends", 65536, 100001, Frames, {}, "A timeline holds at most 65535 frames", 0, 2.0, 48},
        {"sprite frames",
         "frame ends",
         65536,
         100001,
         SpriteFrames,
         {},
         "A timeline holds at most 65535 frames",
         0,
         2.0,
         48},
        {"unclosed <Text>",
         "tags",
         2000,
         100000,
         UnclosedText,
         {},
         "<Text> is never closed: the rest of the document is its text at line 2",
         0,
         2.0,
         48},
        {"unclosed <Script>",
         "tags",
         2000,
         100000,
         UnclosedScript,
         {},
         "Could not compile <Script> at line 2",
         3,
         2.0,
         32},
        {"negative stage", "-", 1, 1, NegativeStage, {}, "<Media> width of -2000 twips is negative", 0, 1.0, 16},
        {"stage of no number", "-", 1, 1, StageNoNumber, {}, "<Media> width '-inf' is no number of pixels", 0, 1.0, 16},
        {"characters",
         "shapes",
         65010,
         65010,
         Characters,
         {},
         "No character id left: a movie holds at most 65000 characters, the later ones are left out",
         3,
         10.0,
         400},
        {"long <Text>", "characters", 1000001, 16000000, LongText, {}, "<Text> is skipped: its text of ", 3, 4.0, 256},
        {"template past the file limit",
         "characters",
         67108865,
         200000000,
         LongText,
         {},
         "bytes (system.maxfilesize) and is not read",
         1,
         1.0,
         16},
        {"template on a device", "-", 0, 0, Device, {}, "'/dev/zero' is not a regular file", 1, 1.0, 16},
        {"template on a FIFO", "-", 0, 0, Fifo, {}, "fifo.mml' is not a regular file", 1, 1.0, 16},
        {"<Var src> on a FIFO", "-", 0, 0, VarFromFifo, {}, "vars.fifo' is not a regular file", 3, 1.0, 16},
        {"unknown --family",
         "-",
         0,
         0,
         Plain,
         {"--family", "pdf"},
         "--family pdf: only flash movies are made",
         2,
         1.0,
         16},
        {"missing --bin",
         "-",
         0,
         0,
         Plain,
         {"--bin", "/nonexistent/korvanix-bin"},
         "--bin /nonexistent/korvanix-bin is no folder",
         2,
         1.0,
         16},
    };
    return cases;
}

}  // namespace hostile
