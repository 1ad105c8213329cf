// Writes small movies built in code through the Flash output driver, plus the
// manifest.json that tests/player/check.mjs plays them from.
// usage: player_movies_swf OUTPUT_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "manifest_json.h"
#include "output_folder.h"
#include "movie/button.h"
#include "movie/dictionary.h"
#include "movie/morph_shape.h"
#include "movie/movie_clip.h"
#include "movie/shape.h"
#include "swf/flash_output.h"
#include "script/script.h"

namespace {

// Builds each test movie in code and writes it as a SWF, then lists the movies in the manifest
// with the pixels to sample. A MovieBuilder holds one dictionary and one settings store: its
// constructor creates the root and stores the media settings, a Spec's build function adds objects
// and places them, and Write runs the Flash output driver over both. Each Spec supplies the stage
// size, frame rate, version, background colour, compression and expected pixels. A movie that
// fails to write is left out of the manifest and makes the program return 1, but the manifest of
// the other movies is still written.
struct Pixel {
    int x;
    int y;
    const char* rgb;
};

// Width and height are in pixels; each Pixel gives a stage point and the six hex digits expected
// there.
struct Case {
    std::string name;
    int width;  // pixels
    int height;
    int fps;
    int version;
    std::vector<Pixel> pixels;
};

// Twips per pixel: a width of 200 is stored as "4000".
constexpr int kTwips = 20;

// Each char becomes one char16_t of the same value; every name and value passed here is ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// One movie under construction: its dictionary and settings.
struct MovieBuilder {
    DictionaryClass dict;
    EnvStoreClass env;

    // The root must exist before any build function places on it; every setting is stored as text,
    // and compression is either level "9" or "no".
    MovieBuilder(int width, int height, const char* color, int fps, int version, bool compress)
    {
        dict.CreateRoot();
        Set("media.width", std::to_string(width * kTwips));
        Set("media.height", std::to_string(height * kTwips));
        Set("media.color", color);
        Set("media.framerate", std::to_string(fps));
        Set("media.flashversion", std::to_string(version));
        Set("media.compress", compress ? "9" : "no");
    }
    void Set(const char* name, const std::string& value)
    {
        env.data.SetVarString(Wide(name).c_str(), Wide(value).c_str());
    }
    // Returns the id the dictionary assigned, or -1 for any result other than DICT_ADDED.
    int32_t Add(MovieObjectClass* object)
    {
        int32_t id = -1;
        if (dict.Add(object, 0, &id, nullptr, nullptr, 0, nullptr) != DICT_ADDED) return -1;
        return id;
    }
    // A square of the colour with its top left corner at (x, y) pixels.
    int32_t Square(uint32_t color, int x, int y, int size)
    {
        // For x = 20, y = 20, size = 60 the rectangle spans 400,400 to 1600,1600 twips.
        ShapeClass* shape = new ShapeClass();
        shape->SetSolidFill(color, SHAPE_SIDE_LEFT, 0);
        shape->Rectangle(x * kTwips, y * kTwips, (x + size) * kTwips, (y + size) * kTwips, 1);
        return Add(shape);
    }
    // Only the translation is set, in twips; the object is looked up in the dictionary by the same
    // id that is placed.
    void Place(MovieClipClass* clip, int32_t id, uint32_t depth, int dx = 0, int dy = 0)
    {
        Matrix m;
        llMatrixIdentity(&m);
        m.tx = dx * kTwips;
        m.ty = dy * kTwips;
        clip->AddPlace(PLACE_ID | PLACE_MATRIX, depth, uint32_t(id), dict.GetObject(id, 0), &m, nullptr, nullptr, 0, 0,
                       nullptr);
    }
    bool Write(const std::string& path)
    {
        // The steps run in this order and stop at the first one that fails.
        FlashOutputClass* out = new FlashOutputClass();
        out->SetDictionary(&dict);
        bool ok =
            out->SetEnvironment(dict.RootEntry()) && out->ReadSettings(&env) && out->WriteAllFrames() && out->Finish();
        uint32_t size = 0;
        // The data is taken only when every step succeeded.
        uint8_t* data = ok ? out->GetDataAndSize(&size) : nullptr;
        // The output object goes before the file is written; the buffer is freed on its own with
        // llMemFree.
        out->Delete(1);
        if (!data) return false;
        FILE* f = std::fopen(path.c_str(), "wb");
        // False when the file could not be opened or the write came up short.
        ok = f && std::fwrite(data, 1, size, f) == size;
        if (f) std::fclose(f);
        llMemFree(data);
        return ok;
    }
};

// Nothing is placed, so every sampled pixel is the background colour.
void BuildEmpty(MovieBuilder&) {}

void BuildShapeInTwoFrames(MovieBuilder& b)
{
    const int32_t square = b.Square(0xff0000, 20, 20, 60);
    MovieClipClass* root = b.dict.Root();
    b.Place(root, square, 1);
    root->ShowFrame();
    // The copy at depth 2 covers 120..180 pixels across, so (150, 50) is red and (100, 50) between
    // the squares stays white.
    b.Place(root, square, 2, 100, 0);  // the same shape, defined once
    // stop: the movie stays on its second frame.
    static const uint8_t stop[] = {0x07, 0x00};
    ScriptClass* script = new ScriptClass();
    script->SetByteCode(stop, sizeof stop);
    script->attachment = 0;
    // If the dictionary refuses the script it is deleted here; otherwise the root frame refers to
    // it by id.
    int32_t id = -2;
    if (b.dict.Add(script, 0, &id, nullptr, nullptr, 0, nullptr) == DICT_ADDED)
        root->AddRef(uint32_t(id));
    else
        script->Delete(1);
}

// Depths run 1..50, one per cell; each 16-pixel square sits 2 pixels inside its 20-pixel cell, so
// (1, 1) and (20, 50) fall in gaps and stay white.
void BuildGrid(MovieBuilder& b)
{
    // Fifty squares: enough repetition for compression to pay.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 10; ++col)
            b.Place(b.dict.Root(), b.Square(0x3366cc, col * 20 + 2, row * 20 + 2, 16), uint32_t(row * 10 + col + 1));
}

// The clip gets both frames before it is added to the dictionary; placed at (30, 30), its squares
// cover 30..70 and 80..120, so (50, 50) is blue and (140, 50) is white.
void BuildSprite(MovieBuilder& b)
{
    const int32_t square = b.Square(0x0000ff, 0, 0, 40);
    MovieClipClass* clip = new MovieClipClass();
    b.Place(clip, square, 1);
    clip->ShowFrame();
    b.Place(clip, square, 2, 50, 0);
    const int32_t clipId = b.Add(clip);
    b.Place(b.dict.Root(), clipId, 1, 30, 30);
}

void BuildGradient(MovieBuilder& b)
{
    ShapeClass* shape = new ShapeClass();
    // Red at ratio 0 to blue at ratio 255, so (2, 50) is nearly red and (197, 50) nearly blue.
    GradientStop stops[2] = {{0xffff0000, 0}, {0xff0000ff, 255}};
    // The gradient square (-16384 .. 16384) stretched over 200 pixels.
    Matrix m = {0, 0, 0, 0, 100 * kTwips, 50 * kTwips};
    // 65536 * 4000 / 32768 = 8000, a 16.16 scale that maps the 32768-unit gradient square onto
    // 4000 twips, i.e. 200 pixels.
    m.a = int32_t(65536.0 * (200.0 * kTwips) / 32768.0);
    m.d = m.a;
    shape->SetGradientFill(FillStyle::LINEAR, 2, stops, &m, SHAPE_SIDE_LEFT, 0);
    shape->Rectangle(0, 0, 200 * kTwips, 100 * kTwips, 1);
    b.Place(b.dict.Root(), b.Add(shape), 1);
}

void BuildCircle(MovieBuilder& b)
{
    // A circle of radius 40 pixels from four cubic quarter arcs.
    ShapeClass* shape = new ShapeClass();
    shape->SetSolidFill(0x00aa00, SHAPE_SIDE_LEFT, 0);
    // k is the handle length for a cubic quarter circle: r = 800 twips gives k = 441; the centre
    // is (60, 60) pixels.
    const int32_t r = 40 * kTwips, k = int32_t(0.5523 * r), cx = 60 * kTwips, cy = 60 * kTwips;
    shape->MoveTo(cx + r, cy);
    shape->CubicTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    shape->CubicTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    shape->CubicTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    shape->CubicTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    b.Place(b.dict.Root(), b.Add(shape), 1);
}

// The start square covers 10..60 pixels across and the end square 40..90, so ratio 0 shows yellow
// at (20, 30) and 65535 shows cyan at (80, 30) with (20, 30) white.
void BuildMorphShape(MovieBuilder& b, uint32_t ratio)
{
    MorphShapeClass* morph = new MorphShapeClass();
    morph->startShape.SetSolidFill(0xffcc00, SHAPE_SIDE_LEFT, 0);
    morph->startShape.Rectangle(10 * kTwips, 10 * kTwips, 60 * kTwips, 60 * kTwips, 1);
    morph->endShape.SetSolidFill(0x00ccff, SHAPE_SIDE_LEFT, 0);
    morph->endShape.Rectangle(40 * kTwips, 10 * kTwips, 90 * kTwips, 60 * kTwips, 1);
    const int32_t id = b.Add(morph);
    // Placed with a ratio and no matrix, so the shapes keep their own coordinates.
    b.dict.Root()->AddPlace(PLACE_ID | PLACE_RATIO, 1, uint32_t(id), morph, nullptr, nullptr, nullptr, ratio, 0,
                            nullptr);
}

void BuildMorphStart(MovieBuilder& b) { BuildMorphShape(b, 0); }
void BuildMorphEnd(MovieBuilder& b) { BuildMorphShape(b, 65535); }

void BuildButton(MovieBuilder& b)
{
    const int32_t square = b.Square(0x993399, 10, 10, 50);
    ButtonClass* button = new ButtonClass();
    // One record at depth 1 serves all four states, so the up state shows the square.
    button->AddRecord(BUTTON_STATE_UP | BUTTON_STATE_OVER | BUTTON_STATE_DOWN | BUTTON_STATE_HIT, square,
                      b.dict.GetObject(square, 0), 1, nullptr, nullptr);
    b.Place(b.dict.Root(), b.Add(button), 1);
}

// Palette switches while the old palette's second or later styles are selected:
// after a switch nothing is selected until the shape selects again.
void Box(ShapeClass* s, int x, int y, int size)
{
    s->Rectangle(x * kTwips, y * kTwips, (x + size) * kTwips, (y + size) * kTwips, 1);
}

// The first box is red; the new palette's last selected fill, 0x120202, fills the second; after
// switching back nothing fills the third, so (130, 30) is white, until the red fill is selected
// for the fourth.
void BuildPaletteBackToFirst(MovieBuilder& b)
{
    ShapeClass* shape = new ShapeClass();
    shape->SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
    Box(shape, 10, 10, 40);
    shape->NewPalette();
    shape->SetSolidFill(0x110101, SHAPE_SIDE_LEFT, 0);
    shape->SetSolidFill(0x120202, SHAPE_SIDE_LEFT, 0);
    Box(shape, 60, 10, 40);
    shape->SwitchPalette(0);
    Box(shape, 110, 10, 40);  // nothing selected: not filled
    shape->SelectFill(0, SHAPE_SIDE_LEFT);
    Box(shape, 160, 10, 30);
    b.Place(b.dict.Root(), b.Add(shape), 1);
}

// The expected pixels give blue inside the first box and magenta on its 40-wide edge; after the
// new palette a lone edge is drawn before any fill is selected, and the yellow box follows.
void BuildPaletteNewAfterSeveral(MovieBuilder& b)
{
    ShapeClass* shape = new ShapeClass();
    shape->AddSolidFill(0x000000, 0);
    shape->SetSolidFill(0x00ff00, SHAPE_SIDE_LEFT, 0);
    shape->SetSolidFill(0x0000ff, SHAPE_SIDE_RIGHT, 0);
    shape->AddLineStyle(0x000000, 20, 0);
    shape->SetLineStyle(0xff00ff, 40, 0);
    Box(shape, 10, 10, 40);
    shape->NewPalette();
    shape->LineTo(20 * kTwips, 10 * kTwips);  // an edge at once, with nothing selected
    shape->SetSolidFill(0xffcc00, SHAPE_SIDE_LEFT, 0);
    Box(shape, 60, 10, 40);
    b.Place(b.dict.Root(), b.Add(shape), 1);
}

// The background colour is a '#' hex string; build fills the builder's dictionary and root.
struct Spec {
    Case info;
    const char* color;
    bool compress;
    void (*build)(MovieBuilder&);
};

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const std::string dir = argv[1];
    const std::vector<Spec> specs = {
        {{"empty-root", 200, 100, 12, 6, {{10, 10, "336699"}, {190, 90, "336699"}}}, "#336699", false, BuildEmpty},
        {{"shape-two-frames",
          200,
          100,
          12,
          6,
          {{50, 50, "ff0000"}, {150, 50, "ff0000"}, {10, 10, "ffffff"}, {100, 50, "ffffff"}}},
         "#ffffff",
         false,
         BuildShapeInTwoFrames},
        {{"grid-compressed",
          200,
          100,
          12,
          6,
          {{10, 10, "3366cc"}, {190, 90, "3366cc"}, {1, 1, "ffffff"}, {20, 50, "ffffff"}}},
         "#ffffff",
         true,
         BuildGrid},
        {{"sprite", 160, 120, 24, 6, {{50, 50, "0000ff"}, {140, 50, "ffffff"}, {10, 10, "ffffff"}}},
         "#ffffff",
         false,
         BuildSprite},
        {{"gradient", 200, 100, 12, 8, {{2, 50, "fd0002"}, {100, 50, "7f0080"}, {197, 50, "0300fc"}}},
         "#000000",
         true,
         BuildGradient},
        {{"cubic-circle",
          120,
          120,
          12,
          5,
          {{60, 60, "00aa00"}, {30, 60, "00aa00"}, {60, 95, "00aa00"}, {5, 5, "eeeeee"}}},
         "#eeeeee",
         false,
         BuildCircle},
        {{"morph-start", 100, 80, 12, 6, {{20, 30, "ffcc00"}, {80, 30, "ffffff"}}}, "#ffffff", false, BuildMorphStart},
        {{"morph-end", 100, 80, 12, 6, {{80, 30, "00ccff"}, {20, 30, "ffffff"}}}, "#ffffff", false, BuildMorphEnd},
        {{"palette-back-to-first",
          200,
          60,
          12,
          6,
          {{30, 30, "ff0000"}, {80, 30, "120202"}, {130, 30, "ffffff"}, {175, 25, "ff0000"}}},
         "#ffffff",
         false,
         BuildPaletteBackToFirst},
        {{"palette-new-after-several",
          110,
          60,
          12,
          6,
          {{30, 30, "0000ff"}, {10, 30, "ff00ff"}, {80, 30, "ffcc00"}, {105, 55, "ffffff"}}},
         "#ffffff",
         false,
         BuildPaletteNewAfterSeveral},
        {{"button-up", 100, 80, 12, 6, {{30, 30, "993399"}, {80, 70, "ffffff"}}}, "#ffffff", false, BuildButton},
    };
    std::vector<std::string> entries;
    int failures = 0;
    // Each movie gets its own builder, so ids and settings never carry over.
    for (size_t i = 0; i < specs.size(); ++i) {
        const Spec& s = specs[i];
        MovieBuilder b(s.info.width, s.info.height, s.color, s.info.fps, s.info.version, s.compress);
        s.build(b);
        const std::string file = s.info.name + ".swf";
        if (!b.Write(dir + "/" + file)) {
            std::fprintf(stderr, "%s: the movie could not be written\n", s.info.name.c_str());
            ++failures;
            continue;
        }
        std::string pixels;
        for (const Pixel& p : s.info.pixels) {
            if (!pixels.empty()) pixels += ", ";
            // Each key is "x,y", for example "50,50": "ff0000".
            pixels += JsonString(std::to_string(p.x) + "," + std::to_string(p.y)) + ": " + JsonString(p.rgb);
        }
        // Every movie is played for 2500 ms.
        entries.push_back(
            "  {\"name\": " + JsonString(s.info.name) + ", \"swf\": " + JsonString(file) +
            ", \"width\": " + std::to_string(s.info.width) + ", \"height\": " + std::to_string(s.info.height) +
            ", \"fps\": " + std::to_string(s.info.fps) + ", \"version\": " + std::to_string(s.info.version) +
            ", \"ms\": 2500, \"pixels\": {" + pixels + "}}");
    }
    std::string manifest = "[\n";
    // Entries are separated by commas with none after the last.
    for (size_t i = 0; i < entries.size(); ++i) manifest += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    manifest += "]\n";
    FILE* f = std::fopen((dir + "/manifest.json").c_str(), "w");
    // An unopened manifest fails the program even when every movie was written.
    if (!f) return 1;
    std::fputs(manifest.c_str(), f);
    std::fclose(f);
    return failures ? 1 : 0;
}
