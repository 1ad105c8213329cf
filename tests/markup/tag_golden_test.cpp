// Whole movies from small templates, through the engine (Create, then
// Generate), compared byte for byte with movies assembled here from the
// format: header, background, shape definitions with their style arrays and
// edge records, placements, labels, moves, removals, buttons and frames.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine_movie.h"
#include "tests/engine/engine_test_text.h"
#include "tests/byte_writers.h"
#include "tests/engine/engine_test_text.h"
#include "tests/media/video_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- a small, independent SWF assembler -------------------------------------------

int BitsNeeded(uint32_t value)
{
    int n = 0;
    while (value) {
        n++;
        value >>= 1;
    }
    return n;
}
uint32_t Magnitude(int32_t v) { return v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v); }
int SignedBits(std::initializer_list<int32_t> values)
{
    uint32_t m = 0;
    for (int32_t v : values) m = std::max(m, Magnitude(v));
    return BitsNeeded(m) + 1;
}

class Bits {
public:
    explicit Bits(Bytes& outIn) : out(outIn) {}
    ~Bits() { Flush(); }
    void Write(int64_t value, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            acc = uint8_t((acc << 1) | ((uint64_t(value) >> i) & 1));
            if (++used == 8) {
                out.push_back(acc);
                acc = 0;
                used = 0;
            }
        }
    }
    void Flush()
    {
        if (used) out.push_back(uint8_t(acc << (8 - used)));
        acc = 0;
        used = 0;
    }

private:
    Bytes& out;
    uint8_t acc = 0;
    int used = 0;
};

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void RGB(Bytes& b, uint32_t color)
{
    b.push_back(uint8_t(color >> 16));
    b.push_back(uint8_t(color >> 8));
    b.push_back(uint8_t(color));
}

void RectRecord(Bytes& b, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    Bits bits(b);
    const int n = SignedBits({xmin, xmax, ymin, ymax});
    bits.Write(n, 5);
    for (int32_t v : {xmin, xmax, ymin, ymax}) bits.Write(v, n);
}

// a, d scale (16.16) and translation; identity scale leaves HasScale 0.
void MatrixRecord(Bytes& b, int32_t a, int32_t d, int32_t tx, int32_t ty)
{
    Bits bits(b);
    if (a == 0x10000 && d == 0x10000) {
        bits.Write(0, 1);
    } else {
        bits.Write(1, 1);
        const int n = SignedBits({a, d});
        bits.Write(n, 5);
        bits.Write(a, n);
        bits.Write(d, n);
    }
    bits.Write(0, 1);  // no rotation
    int n = BitsNeeded(std::max(Magnitude(tx), Magnitude(ty)));
    if (n) n++;
    bits.Write(n, 5);
    bits.Write(tx, n);
    bits.Write(ty, n);
}

Bytes Tag(int code, const Bytes& body)
{
    Bytes b;
    if (body.size() < 63) {
        Put16(b, uint32_t(code << 6) | uint32_t(body.size()));
    } else {
        Put16(b, uint32_t(code << 6) | 0x3f);
        Put32(b, uint32_t(body.size()));
    }
    Append(b, body);
    return b;
}

// A DefineShape2 of one closed rectangle (w x h twips from the origin) with
// one fill (given as its FILLSTYLE bytes) on the right side and no line;
// lineCleared: the drawing selected "no line" (<LineClear/>) rather than
// never selecting a line style.
Bytes RectangleShape(int id, int32_t w, int32_t h, const Bytes& fill, bool lineCleared = true)
{
    Bytes body;
    Put16(body, uint32_t(id));
    RectRecord(body, 0, w, 0, h);
    body.push_back(1);  // one fill style
    Append(body, fill);
    body.push_back(0);  // no line style
    {
        Bits bits(body);
        bits.Write(1, 4);  // NumFillBits
        bits.Write(0, 4);  // NumLineBits
        // Style change: line style (0 bits) and fill style 1, no move.
        bits.Write(lineCleared ? 0b001100 : 0b000100, 6);
        bits.Write(1, 1);  // fill style 1 = the first fill
        auto straight = [&](int32_t dx, int32_t dy) {
            const int n = std::max(2, SignedBits({dx, dy}));
            bits.Write(0b11, 2);
            bits.Write(n - 2, 4);
            if (dy == 0) {
                bits.Write(0b00, 2);
                bits.Write(dx, n);
            } else if (dx == 0) {
                bits.Write(0b01, 2);
                bits.Write(dy, n);
            } else {
                bits.Write(1, 1);
                bits.Write(dx, n);
                bits.Write(dy, n);
            }
        };
        straight(w, 0);
        straight(0, h);
        straight(-w, 0);
        straight(0, -h);
        bits.Write(0, 6);  // end of shape
    }
    return Tag(22, body);
}

Bytes SolidFill(uint32_t color)
{
    Bytes b{0x00};
    RGB(b, color);
    return b;
}

Bytes PlaceObject(int id, int depth, int32_t tx, int32_t ty)
{
    Bytes body;
    Put16(body, uint32_t(id));
    Put16(body, uint32_t(depth));
    MatrixRecord(body, 0x10000, 0x10000, tx, ty);
    return Tag(4, body);
}

Bytes ShowFrame() { return Tag(1, {}); }

// The header (with the background colour) in front of the frames and the End
// tag.
Bytes Movie(int32_t width, int32_t height, double rate, int frames, uint32_t color, const Bytes& frameTags,
            uint8_t version = 4)
{
    Bytes body;
    RectRecord(body, 0, width, 0, height);
    Put16(body, uint32_t(rate * 256));
    Put16(body, uint32_t(frames));
    Bytes background;
    RGB(background, color);
    Append(body, Tag(9, background));
    Append(body, frameTags);
    Append(body, Tag(0, {}));
    Bytes movie{'F', 'W', 'S', version};
    Put32(movie, uint32_t(body.size() + 8));
    Append(movie, body);
    return movie;
}

std::string Hex(const Bytes& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// --- the engine road ------------------------------------------------------------

// Each movie is made without a word in the log: a warning or an error there
// would mean the template does not say what the bytes were worked out for.
class GoldenMovie : public EngineMovie {
protected:
    void TearDown() override
    {
        EnvStoreClass* env = engine->GetEnvironment();
        for (uint32_t i = 0; i < env->GetLogCount(); i++) {
            const LogRecord* record = env->GetLogRecordAt(i);
            EXPECT_EQ(record->flags & (kLogError | kLogWarning), 0) << U8(record->message);
        }
        EngineMovie::TearDown();
    }
};

TEST_F(GoldenMovie, ShapesWithSolidAndGradientFills)
{
    const Bytes got = Render(
        u"<Media width='100' height='50' color='#336699' framerate='12'/>"
        u"<Shape pos='10,10'><LineClear/><FillColor color='#ff0000'/><Rect pos='0,0' size='20,10'/></Shape>"
        u"<Shape><LineClear/><FillGradient control='0% #000000, 100% #ffffff' mapbox='pos(0,0) size(100,50)'/>"
        u"<Rect pos='0,0' size='100,50'/></Shape>");

    // The gradient square (32768 units) scaled to 100 x 50 units and centred
    // on the box: a = 2000 twips / 32768, d = 1000 / 32768 in 16.16.
    Bytes gradient{0x10};
    MatrixRecord(gradient, 4000, 2000, 1000, 500);
    gradient.push_back(2);
    gradient.push_back(0);
    RGB(gradient, 0x000000);
    gradient.push_back(255);
    RGB(gradient, 0xffffff);

    Bytes frame;
    // Ids start at 2: the template's input takes id 1.
    Append(frame, RectangleShape(2, 400, 200, SolidFill(0xff0000)));
    Append(frame, PlaceObject(2, 1, 200, 200));
    Append(frame, RectangleShape(3, 2000, 1000, gradient));
    // No position of its own: the layout cursor, which the first shape's
    // position moved to (10, 10).
    Append(frame, PlaceObject(3, 2, 200, 200));
    Append(frame, ShowFrame());
    const Bytes want = Movie(2000, 1000, 12, 1, 0x336699, frame);
    EXPECT_EQ(Hex(got), Hex(want));
}

TEST_F(GoldenMovie, TheVersionAndCompressionAskedFor)
{
    // One shape movie under the settings of a template and its page: the
    // header carries the version asked for, and a compression level is
    // applied from version 6 on (below, the movie is written as it is, with
    // an information record). Nothing asked for keeps the movie of version 4.
    // A long label, so that compression makes the file smaller.
    const std::string label(200, 'a');
    const std::u16string shape =
        u"<Shape pos='10,10'><LineClear/><FillColor color='#ff0000'/><Rect pos='0,0' size='20,10'/></Shape>"
        u"<Label name='" +
        std::u16string(label.begin(), label.end()) + u"'/>";
    Bytes frame;
    Append(frame, RectangleShape(2, 400, 200, SolidFill(0xff0000)));
    Append(frame, PlaceObject(2, 1, 200, 200));
    Bytes labelBody(label.begin(), label.end());
    labelBody.push_back(0);
    Append(frame, Tag(43, labelBody));
    Append(frame, ShowFrame());
    struct Case {
        const char16_t* media;  // attributes of <Media>
        const char16_t* name;   // a page variable, or null
        const char16_t* value;
        uint8_t version;
        char signature;
        bool noted;  // compression asked for below version 6
    } cases[] = {
        {u"", nullptr, nullptr, 4, 'F', false},
        {u"version='6'", nullptr, nullptr, 6, 'F', false},
        {u"version='6' compress='9'", nullptr, nullptr, 6, 'C', false},
        {u"version='7' compress='yes'", nullptr, nullptr, 7, 'C', false},
        {u"version='6' compress='false'", nullptr, nullptr, 6, 'F', false},
        {u"compress='9'", nullptr, nullptr, 4, 'F', true},
        {u"version='5' compress='1'", nullptr, nullptr, 5, 'F', true},
        {u"version='6'", u"media.compress", u"9", 6, 'C', false},
        {u"version='6' compress='0'", u"media.compress", u"9", 6, 'C', false},  // the page's value wins
        {u"", u"media.flashversion", u"6", 6, 'F', false},
        {u"version='6'", u"media.flashversion", u"8", 8, 'F', false},
        {u"version='6'", u"system.compress", u"9", 6, 'C', false},
        {u"", u"system.compress", u"9", 4, 'F', true},
        {u"", u"media.flash.version", u"6", 6, 'F', false},
    };
    const std::string bin = dir.path() + "/";
    for (const Case& c : cases) {
        KorvaneClass page(std::u16string(bin.begin(), bin.end()).c_str(), kHostKindWebComponent);
        page.SetMarkupRoad(MarkupRoadForEngine());
        page.SetVarString(u"system.logto", u"none");
        page.SetVarString(u"system.log", u"errors,warnings,info");
        if (c.name) page.SetVarString(c.name, c.value);
        const std::u16string text =
            u"<Media width='100' height='50' color='#ffffff' framerate='12' " + std::u16string(c.media) + u"/>" + shape;
        const std::string what = U8(text.c_str()) + (c.name ? " with " + U8(c.name) + "=" + U8(c.value) : "");
        ASSERT_EQ(page.ParseMML(text.c_str(), nullptr), 1) << what;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(page.Generate(0, &data, &size), 1) << what;
        Bytes got(data, data + size);
        const Bytes want = Movie(2000, 1000, 12, 1, 0xffffff, frame, c.version);
        ASSERT_GE(got.size(), 8u) << what;
        EXPECT_EQ(got[0], uint8_t(c.signature)) << what;
        if (c.signature == 'C') {
            // The length field keeps the uncompressed length; the rest inflates
            // to the body of the uncompressed movie.
            Bytes body(want.size() - 8);
            uLongf bodySize = body.size();
            ASSERT_EQ(uncompress(body.data(), &bodySize, got.data() + 8, got.size() - 8), Z_OK) << what;
            ASSERT_EQ(bodySize, body.size()) << what;
            got = Bytes(got.begin(), got.begin() + 8);
            got[0] = 'F';
            Append(got, body);
        }
        EXPECT_EQ(Hex(got), Hex(want)) << what;
        EnvStoreClass* env = page.GetEnvironment();
        uint32_t notes = 0;
        for (uint32_t i = 0; i < env->GetLogCount(); i++) {
            const LogRecord* record = env->GetLogRecordAt(i);
            EXPECT_EQ(record->flags, kLogInfo) << what << ": " << U8(record->message);
            if (U8(record->message).find("Compression needs Flash version 6") != std::string::npos) notes++;
        }
        EXPECT_EQ(notes, c.noted ? 1u : 0u) << what;
    }
}

TEST_F(GoldenMovie, FramesLabelsMovesAndRemovals)
{
    const Bytes got = Render(
        u"<Media width='100' height='100' color='#ffffff' framerate='2'/>"
        u"<Shape id='sq' flags='define'><LineClear/><FillColor color='#0000ff'/><Rect pos='0,0' size='10,10'/></Shape>"
        u"<Place id='sq' depth='5' pos='10,10'/><Label name='start'/></Frame>"
        u"<Move depth='5' pos='50,10'/></Frame>"
        u"<Remove depth='5'/>");

    Bytes frames;
    Append(frames, RectangleShape(2, 200, 200, SolidFill(0x0000ff)));
    Append(frames, PlaceObject(2, 5, 200, 200));
    Append(frames, Tag(43, Bytes{'s', 't', 'a', 'r', 't', 0}));
    Append(frames, ShowFrame());
    // The move: PlaceObject2 with the move and matrix flags.
    Bytes move{0x05};
    Put16(move, 5);
    MatrixRecord(move, 0x10000, 0x10000, 1000, 200);
    Append(frames, Tag(26, move));
    Append(frames, ShowFrame());
    Bytes remove;
    Put16(remove, 5);
    Append(frames, Tag(28, remove));
    Append(frames, ShowFrame());
    const Bytes want = Movie(2000, 2000, 2, 3, 0xffffff, frames);
    EXPECT_EQ(Hex(got), Hex(want));
}

TEST_F(GoldenMovie, ButtonWithStates)
{
    // One shape in both state groups (the over, down and hit states show it
    // moved), so that the button needs a single definition before it.
    const Bytes got = Render(
        u"<Media width='100' height='100' color='#ffffff' framerate='12'/>"
        u"<Button pos='10,10'>"
        u"<State type='up'><Shape><LineClear/><FillColor color='#ff0000'/><Rect pos='0,0' "
        u"size='10,10'/></Shape></State>"
        u"<State type='over,down,hit'><Shape pos='1,1'><LineClear/><FillColor color='#ff0000'/>"
        u"<Rect pos='0,0' size='10,10'/></Shape></State></Button>");

    Bytes button;
    Put16(button, 3);     // the input took id 1, the shape 2
    button.push_back(1);  // up
    Put16(button, 2);
    Put16(button, 1);
    MatrixRecord(button, 0x10000, 0x10000, 0, 0);
    button.push_back(14);  // over, down, hit
    Put16(button, 2);
    Put16(button, 2);
    MatrixRecord(button, 0x10000, 0x10000, 20, 20);
    button.push_back(0);  // end of the records
    button.push_back(0);  // no actions

    Bytes frame;
    Append(frame, RectangleShape(2, 200, 200, SolidFill(0xff0000)));
    Append(frame, Tag(7, button));
    Append(frame, PlaceObject(3, 1, 200, 200));
    Append(frame, ShowFrame());
    const Bytes want = Movie(2000, 2000, 12, 1, 0xffffff, frame);
    EXPECT_EQ(Hex(got), Hex(want));
}

TEST_F(GoldenMovie, ButtonWithFourStatesAReleaseActionAndTwoFrames)
{
    // Three shapes for four states: the hit state draws the up shape again,
    // which shares its character. The button's dependency list is
    // [5, 2, 3, 4, 2] (the button, then its records' ids); walked from its
    // end, the shapes are defined 2, 4, 3. The second frame stops the movie.
    const Bytes got = Render(
        u"<Media width='100' height='100' color='#ffffff' framerate='12'/>"
        u"<Button pos='10,10'>"
        u"<State type='up'><Shape><LineClear/><FillColor color='#ff0000'/><Rect pos='0,0' "
        u"size='10,10'/></Shape></State>"
        u"<State type='over'><Shape><LineClear/><FillColor color='#00ff00'/><Rect pos='0,0' "
        u"size='10,10'/></Shape></State>"
        u"<State type='down'><Shape><LineClear/><FillColor color='#0000ff'/><Rect pos='0,0' "
        u"size='10,10'/></Shape></State>"
        u"<State type='hit'><Shape><LineClear/><FillColor color='#ff0000'/><Rect pos='0,0' "
        u"size='10,10'/></Shape></State>"
        u"<Script event='release'>play();</Script>"
        u"</Button></Frame><Script>stop();</Script>");

    // An action makes it a DefineButton2: id, no track-as-menu, the offset
    // of the first condition record, the records with a colour transform
    // each, the end byte, then one condition record.
    Bytes button;
    Put16(button, 5);
    button.push_back(0);
    Put16(button, 2 + 4 * 7 + 1);  // from the offset field to the condition record
    const int records[4][3] = {{1, 2, 1}, {2, 3, 2}, {4, 4, 3}, {8, 2, 4}};  // states, id, depth
    for (const auto& r : records) {
        button.push_back(uint8_t(r[0]));
        Put16(button, uint32_t(r[1]));
        Put16(button, uint32_t(r[2]));
        MatrixRecord(button, 0x10000, 0x10000, 0, 0);
        // CXFORMWITHALPHA without terms: HasAddTerms 0, HasMultTerms 0,
        // Nbits 1 (bits of no term, plus one).
        Bits(button).Write(0b000001, 6);
    }
    button.push_back(0);     // end of the records
    Put16(button, 0);        // CondActionSize: the last condition record
    Put16(button, 0x0008);   // release: OverDownToOverUp
    button.push_back(0x06);  // Play
    button.push_back(0x00);  // end of the actions

    Bytes frames;
    Append(frames, RectangleShape(2, 200, 200, SolidFill(0xff0000)));
    Append(frames, RectangleShape(4, 200, 200, SolidFill(0x0000ff)));
    Append(frames, RectangleShape(3, 200, 200, SolidFill(0x00ff00)));
    Append(frames, Tag(34, button));
    Append(frames, PlaceObject(5, 1, 200, 200));
    Append(frames, ShowFrame());
    Append(frames, Tag(12, Bytes{0x07, 0x00}));  // Stop, end of the actions
    Append(frames, ShowFrame());
    const Bytes want = Movie(2000, 2000, 12, 2, 0xffffff, frames);
    EXPECT_EQ(Hex(got), Hex(want));
}

TEST_F(GoldenMovie, NamedClipWithANestedShape)
{
    const Bytes got = Render(
        u"<Media width='100' height='100' color='#ffffff' framerate='12'/>"
        u"<MovieClip instance='mc' pos='5,5'><Shape><LineClear/><FillColor color='#ff0000'/>"
        u"<Rect pos='0,0' size='10,10'/></Shape></MovieClip>");

    // The clip (id 2) holds the shape (id 4; the clip's own input took 3).
    Bytes sprite;
    Put16(sprite, 2);
    Put16(sprite, 1);  // frame count
    Append(sprite, PlaceObject(4, 1, 0, 0));
    Append(sprite, ShowFrame());
    Append(sprite, Tag(0, {}));
    Bytes place{0x26};  // name, matrix, character
    Put16(place, 1);
    Put16(place, 2);
    MatrixRecord(place, 0x10000, 0x10000, 100, 100);
    place.push_back('m');
    place.push_back('c');
    place.push_back(0);

    Bytes frame;
    Append(frame, RectangleShape(4, 200, 200, SolidFill(0xff0000)));
    Append(frame, Tag(39, sprite));
    Append(frame, Tag(26, place));
    Append(frame, ShowFrame());
    const Bytes want = Movie(2000, 2000, 12, 1, 0xffffff, frame);
    EXPECT_EQ(Hex(got), Hex(want));
}

}  // namespace

namespace {

TEST_F(GoldenMovie, MaskAndAlpha)
{
    const Bytes got = Render(
        u"<Media width='100' height='100' color='#ffffff' framerate='12'/>"
        u"<Shape id='m' flags='define'><LineClear/><FillColor color='#ff0000'/><Rect pos='0,0' size='10,10'/></Shape>"
        u"<Shape id='a' flags='define'><LineClear/><FillColor color='#00ff00'/><Rect pos='0,0' size='20,20'/></Shape>"
        u"<Mask id='m'><Place id='a' alpha='50'/></Mask>");

    // The content at depth 2 with half alpha (a colour transform with alpha
    // needs PlaceObject2; the identity matrix is left out).
    Bytes content{0x0a};
    Put16(content, 2);
    Put16(content, 3);
    {
        Bits bits(content);
        bits.Write(0, 1);   // no add terms
        bits.Write(1, 1);   // multiply terms
        bits.Write(10, 4);  // bits for 256
        for (int term : {256, 256, 256, 127}) bits.Write(term, 10);
    }
    // The mask at depth 1 clips up to depth 2.
    Bytes mask{0x42};
    Put16(mask, 1);
    Put16(mask, 2);
    Put16(mask, 2);

    Bytes frame;
    Append(frame, RectangleShape(2, 200, 200, SolidFill(0xff0000)));
    Append(frame, RectangleShape(3, 400, 400, SolidFill(0x00ff00)));
    Append(frame, Tag(26, content));
    Append(frame, Tag(26, mask));
    Append(frame, ShowFrame());
    const Bytes want = Movie(2000, 2000, 12, 1, 0xffffff, frame);
    EXPECT_EQ(Hex(got), Hex(want));
}

}  // namespace

namespace {

TEST_F(GoldenMovie, ImageAsLosslessBitmapInAClippedFill)
{
    // A 2 x 2 24-bit BMP (bottom-up rows, B, G, R, padded to 8 bytes).
    const Bytes pixels = {0,   0, 255, 0,   255, 0,   0, 0,   // bottom row: red, green
                          255, 0, 0,   255, 255, 255, 0, 0};  // top row: blue, white
    Bytes bmp = {'B', 'M'};
    Put32(bmp, 54 + uint32_t(pixels.size()));
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, 2);
    Put32(bmp, 2);
    Put16(bmp, 1);
    Put16(bmp, 24);
    for (int i = 0; i < 6; ++i) Put32(bmp, 0);
    Append(bmp, pixels);
    const std::string path = dir.file("tiny.bmp");
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bmp.data(), 1, bmp.size(), file);
    fclose(file);

    const Bytes got = Render(u"<Media width='100' height='100' color='#ffffff' framerate='12'/><Image src='" +
                             std::u16string(path.begin(), path.end()) + u"' encoding='zlib' pos='10,10'/>");

    // DefineBitsLossless: format 5 rows top first, each pixel 255, R, G, B,
    // deflated at the system's level 6; the tag keeps its long header.
    const Bytes block = {255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0};
    uLongf deflatedSize = compressBound(block.size());
    Bytes deflated(deflatedSize);
    ASSERT_EQ(compress2(deflated.data(), &deflatedSize, block.data(), block.size(), 6), Z_OK);
    deflated.resize(deflatedSize);
    Bytes lossless;
    Put16(lossless, 2);  // the input took id 1
    lossless.push_back(5);
    Put16(lossless, 2);
    Put16(lossless, 2);
    Append(lossless, deflated);
    Bytes bitmapTag;
    Put16(bitmapTag, (20u << 6) | 0x3f);
    Put32(bitmapTag, uint32_t(lossless.size()));
    Append(bitmapTag, lossless);

    // The image shape: a clipped bitmap fill whose matrix makes a pixel 20
    // twips, on a 40 x 40 twips rectangle.
    Bytes fill{0x41};
    Put16(fill, 2);
    MatrixRecord(fill, 20 * 65536, 20 * 65536, 0, 0);

    Bytes frame;
    Append(frame, bitmapTag);
    Append(frame, RectangleShape(3, 40, 40, fill, false));
    Append(frame, PlaceObject(3, 1, 200, 200));
    Append(frame, ShowFrame());
    const Bytes want = Movie(2000, 2000, 12, 1, 0xffffff, frame);
    EXPECT_EQ(Hex(got), Hex(want));
}

// DefineBitsLossless of a 2 x 2 picture as format 5 (each pixel 255, R, G,
// B, top row first), deflated at the system's level 6; the long header.
Bytes LosslessBitmap2x2(int id, const Bytes& argb)
{
    uLongf deflatedSize = compressBound(argb.size());
    Bytes deflated(deflatedSize);
    if (compress2(deflated.data(), &deflatedSize, argb.data(), argb.size(), 6) != Z_OK) return {};
    deflated.resize(deflatedSize);
    Bytes body;
    Put16(body, uint32_t(id));
    body.push_back(5);
    Put16(body, 2);
    Put16(body, 2);
    Append(body, deflated);
    Bytes tag;
    Put16(tag, (20u << 6) | 0x3f);
    Put32(tag, uint32_t(body.size()));
    Append(tag, body);
    return tag;
}

TEST_F(GoldenMovie, VideoOfTwoFramesWithAFreeCharacter)
{
    // Two 2 x 2 pictures at 6 frames a second into a 12 frames-a-second
    // movie: the second shows from movie frame 2 (at 166 ms), the video ends
    // at 333 ms, in movie frame 4.
    namespace vf = videofixtures;
    vf::Picture first, second;
    first.width = first.height = second.width = second.height = 2;
    first.rgb = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};   // blue, white / red, green
    second.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};  // red, green / blue, white
    const std::string path = dir.file("two.avi");
    ASSERT_TRUE(vf::SaveBytes(path, vf::RawAvi({first, second}, 6)));
    const Bytes got =
        Render(u"<Media width='100' height='100' color='#ffffff' framerate='12'/><Video src='" +
               std::u16string(path.begin(), path.end()) + u"' encoding='noaudio,video(lossless)' pos='10,10'/>");

    // Each frame: its bitmap (ids 2 and 4), the image shape showing it (3
    // and 5: a clipped bitmap fill whose matrix makes a pixel 20 twips) and
    // the placement at depth 1, the second as a move of that depth, with a
    // FreeCharacter tag for the first bitmap after it.
    auto shape = [](int id, int bitmap) {
        Bytes fill{0x41};
        Put16(fill, uint32_t(bitmap));
        MatrixRecord(fill, 20 * 65536, 20 * 65536, 0, 0);
        return RectangleShape(id, 40, 40, fill, false);
    };
    Bytes frames;
    Append(frames, LosslessBitmap2x2(2, {255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0}));
    Append(frames, shape(3, 2));
    Append(frames, PlaceObject(3, 1, 200, 200));
    Append(frames, ShowFrame());
    Append(frames, ShowFrame());
    Append(frames, LosslessBitmap2x2(4, {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255}));
    Append(frames, shape(5, 4));
    Bytes move{0x07};  // move, character, matrix
    Put16(move, 1);
    Put16(move, 5);
    MatrixRecord(move, 0x10000, 0x10000, 200, 200);
    Append(frames, Tag(26, move));
    Append(frames, Bytes{0xC2, 0x00, 0x02, 0x00});  // FreeCharacter of bitmap 2
    Append(frames, ShowFrame());
    Append(frames, ShowFrame());
    Append(frames, ShowFrame());
    const Bytes want = Movie(2000, 2000, 12, 5, 0xffffff, frames);
    EXPECT_EQ(Hex(got), Hex(want));
}

// A tag that keeps the long header whatever its length (SoundStreamBlock).
Bytes LongTag(int code, const Bytes& body)
{
    Bytes b;
    Put16(b, uint32_t(code << 6) | 0x3f);
    Put32(b, uint32_t(body.size()));
    Append(b, body);
    return b;
}

// A WAV file of 8-bit mono samples; its path as markup text.
std::u16string SaveWav(const TempDir& dir, const std::string& name, uint32_t rate, const Bytes& samples)
{
    Bytes b{'R', 'I', 'F', 'F'};
    Put32(b, uint32_t(36 + samples.size()));
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, 1);  // mono
    Put32(b, rate);
    Put32(b, rate);
    Put16(b, 1);
    Put16(b, 8);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    Put32(b, uint32_t(samples.size()));
    Append(b, samples);
    std::ofstream(dir.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    const std::string path = dir.file(name);
    return std::u16string(path.begin(), path.end());
}

TEST_F(GoldenMovie, EventSoundLoopedTwice)
{
    const Bytes click = {0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0};
    const std::u16string path = SaveWav(dir, "click.wav", 11025, click);
    const Bytes got = Render(
        u"<Media width='100' height='100' color='#ffffff' framerate='12'/>"
        u"<Sound src='" +
        path + u"' encoding='raw' fx='loop(2)'/>");

    // DefineSound: id 2, format 0x34 (raw, 11 kHz, 8-bit, mono), the sample
    // count, the samples; StartSound: id 2, SOUNDINFO with a loop count.
    Bytes define;
    Put16(define, 2);
    define.push_back(0x34);
    Put32(define, 6);
    Append(define, click);
    Bytes start;
    Put16(start, 2);
    start.push_back(0x04);
    Put16(start, 2);
    Bytes frame;
    Append(frame, Tag(14, define));
    Append(frame, Tag(15, start));
    Append(frame, ShowFrame());
    EXPECT_EQ(Hex(got), Hex(Movie(2000, 2000, 12, 1, 0xffffff, frame)));
}

TEST_F(GoldenMovie, StreamedSoundOverThreeFrames)
{
    // 1000 samples at 5512 Hz last 181 ms: at 12 frames per second the head
    // and blocks of floor(83.333 x 5.512) = 459 samples in frames 0, 1 and
    // 2; the last block is 82 samples and 377 of silence (0x80).
    Bytes samples;
    for (int i = 0; i < 1000; ++i) samples.push_back(uint8_t(i * 3));
    const std::u16string path = SaveWav(dir, "stream.wav", 5512, samples);
    const Bytes got = Render(
        u"<Media width='100' height='100' color='#ffffff' framerate='12'/>"
        u"<Sound src='" +
        path + u"' type='stream' encoding='raw'/>");

    // SoundStreamHead2: playback format, stream format 0x30 (raw, 5.5 kHz,
    // 8-bit, mono), 459 samples a frame.
    Bytes head{0x00, 0x30};
    Put16(head, 459);
    Bytes frames;
    Append(frames, Tag(45, head));
    Append(frames, LongTag(19, Bytes(samples.begin(), samples.begin() + 459)));
    Append(frames, ShowFrame());
    Append(frames, LongTag(19, Bytes(samples.begin() + 459, samples.begin() + 918)));
    Append(frames, ShowFrame());
    Bytes last(samples.begin() + 918, samples.end());
    last.resize(459, 0x80);
    Append(frames, LongTag(19, last));
    Append(frames, ShowFrame());
    EXPECT_EQ(Hex(got), Hex(Movie(2000, 2000, 12, 3, 0xffffff, frames)));
}

TEST_F(GoldenMovie, ButtonWithASoundOnRollOver)
{
    const Bytes click = {0x80, 0xff, 0x00, 0x80};
    const std::u16string path = SaveWav(dir, "over.wav", 22050, click);
    const Bytes got = Render(
        u"<Media width='100' height='100' color='#ffffff' framerate='12'/>"
        u"<Button><State type='up,over,down,hit'><Shape><LineClear/><FillColor color='#ff0000'/>"
        u"<Rect pos='0,0' size='10,10'/></Shape></State>"
        u"<Sound src='" +
        path + u"' encoding='raw' event='over'/></Button>");

    // The shape is 2, the sound 3, the button 4. The sound and the shape come
    // before the button (the button's references, shape then sound, walked
    // from the end); DefineButtonSound follows it with the sound in the
    // IdleToOverUp entry (the second of out, over, press, release).
    Bytes sound;
    Put16(sound, 3);
    sound.push_back(0x38);  // raw, 22 kHz, 8-bit, mono
    Put32(sound, 4);
    Append(sound, click);
    Bytes button;
    Put16(button, 4);
    button.push_back(15);  // every state
    Put16(button, 2);
    Put16(button, 1);
    MatrixRecord(button, 0x10000, 0x10000, 0, 0);
    button.push_back(0);  // end of the records
    button.push_back(0);  // no actions
    Bytes buttonSound;
    Put16(buttonSound, 4);
    Put16(buttonSound, 0);  // roll out: none
    Put16(buttonSound, 3);  // roll over: the sound, plain start
    buttonSound.push_back(0);
    Put16(buttonSound, 0);  // press
    Put16(buttonSound, 0);  // release

    Bytes frame;
    Append(frame, Tag(14, sound));
    Append(frame, RectangleShape(2, 200, 200, SolidFill(0xff0000)));
    Append(frame, Tag(7, button));
    Append(frame, Tag(17, buttonSound));
    Append(frame, PlaceObject(4, 1, 0, 0));
    Append(frame, ShowFrame());
    EXPECT_EQ(Hex(got), Hex(Movie(2000, 2000, 12, 1, 0xffffff, frame)));
}

}  // namespace
