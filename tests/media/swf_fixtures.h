// A small writer of SWF fixtures, tag by tag and byte by byte: bit fields,
// little-endian bodies, tags with their headers, whole movies, and the
// records and tags the Flash import tests and the player check build their
// movies from. Nothing here depends on the engine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/byte_writers.h"

namespace flashtest {

using Bytes = std::vector<uint8_t>;

// Bits, most significant first, into whole bytes.
class BitPacker {
public:
    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            current = uint8_t(current << 1 | ((value >> i) & 1));
            if (++used == 8) Flush();
        }
    }
    void PutSigned(int32_t value, int n) { Put(uint32_t(value), n); }
    Bytes Take()
    {
        if (used) {
            current = uint8_t(current << (8 - used));
            Flush();
        }
        Bytes out;
        out.swap(bytes);
        return out;
    }

private:
    void Flush()
    {
        bytes.push_back(current);
        current = 0;
        used = 0;
    }
    Bytes bytes;
    uint8_t current = 0;
    int used = 0;
};

// Little-endian bytes of a tag body or a whole movie.
struct Body {
    Bytes b;
    Body& U8(uint32_t v)
    {
        b.push_back(uint8_t(v));
        return *this;
    }
    Body& U16(uint32_t v)
    {
        Put16(b, v);
        return *this;
    }
    Body& U32(uint32_t v)
    {
        Put32(b, v);
        return *this;
    }
    Body& Raw(const Bytes& bytes)
    {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Body& Str(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return U8(0);
    }
    // A RECT of four values with the given field size.
    Body& Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int bits = 16)
    {
        BitPacker p;
        p.Put(uint32_t(bits), 5);
        for (int32_t v : {xmin, xmax, ymin, ymax}) p.PutSigned(v, bits);
        return Raw(p.Take());
    }
    // A MATRIX with only a translation (16-bit fields), or the identity.
    Body& Matrix(int32_t tx = 0, int32_t ty = 0)
    {
        BitPacker p;
        p.Put(0, 1);
        p.Put(0, 1);
        const int bits = (tx || ty) ? 16 : 0;
        p.Put(uint32_t(bits), 5);
        p.PutSigned(tx, bits);
        p.PutSigned(ty, bits);
        return Raw(p.Take());
    }
};

// A tag with the short header when its body allows, else the long one.
inline Bytes Tag(uint32_t code, const Bytes& body, bool forceLong = false)
{
    Body out;
    if (body.size() < 63 && !forceLong) {
        out.U16(code << 6 | uint32_t(body.size()));
    } else {
        out.U16(code << 6 | 0x3f).U32(uint32_t(body.size()));
    }
    return out.Raw(body).b;
}
inline Bytes Tag(uint32_t code, const Body& body, bool forceLong = false) { return Tag(code, body.b, forceLong); }

// A whole "FWS" movie of the tags (End appended), stage in pixels.
inline Bytes Movie(const std::vector<Bytes>& tags, int version = 6, int width = 200, int height = 100,
                   uint32_t rate = 0x0c00, uint32_t frames = 1)
{
    Body body;
    body.Rect(0, width * 20, 0, height * 20).U16(rate).U16(frames);
    for (const Bytes& t : tags) body.Raw(t);
    body.Raw(Tag(0, Bytes{}));
    Body movie;
    movie.U8('F').U8('W').U8('S').U8(uint32_t(version)).U32(uint32_t(body.b.size() + 8)).Raw(body.b);
    return movie.b;
}

// Four straight edges (16-bit deltas) around a square of `size` from the pen.
inline void PutSquareEdges(BitPacker& p, int32_t size)
{
    for (int k = 0; k < 4; ++k) {
        p.Put(1, 1);  // edge
        p.Put(1, 1);  // straight
        p.Put(16 - 2, 4);
        p.Put(0, 1);      // not general
        p.Put(k % 2, 1);  // vertical for odd edges
        p.PutSigned(k < 2 ? size : -size, 16);
    }
}

// A solid red square of `size` twips from (0, 0) as a DefineShape2 body.
inline Body SquareShape(uint32_t id, int32_t size, uint32_t rgb = 0xff0000)
{
    Body body;
    body.U16(id).Rect(0, size, 0, size);
    body.U8(1).U8(0x00).U8(rgb >> 16).U8(rgb >> 8).U8(rgb);  // one solid fill
    body.U8(0);                                              // no line styles
    BitPacker p;
    p.Put(1, 4);  // fill index bits
    p.Put(0, 4);  // line index bits
    // style change: fill 0 = 1 (no move)
    p.Put(0, 1);
    p.Put(0x02, 5);
    p.Put(1, 1);
    PutSquareEdges(p, size);
    p.Put(0, 6);  // end
    body.Raw(p.Take());
    return body;
}

// The style bits of a style-change record.
enum : uint32_t {
    kRecordMove = 0x01,
    kRecordFill0 = 0x02,
    kRecordFill1 = 0x04,
    kRecordLine = 0x08,
    kRecordNewStyles = 0x10
};

// A DefineShape2 body of two squares of `size` twips: the first at (0, 0)
// filled with the fill `firstFill` (1 red, 2 yellow; a red 1-twip line
// beside them left unselected), then a record with new styles (a green
// fill, a blue 2-twip line) that moves to (2 size, 0) and selects what
// `withNewStyles` names (index 1 each, in the widths of the first styles),
// a record of its own selecting what `after` names (none when 0), and the
// second square.
inline Body NewStylesShape(uint32_t id, int32_t size, uint32_t firstFill, uint32_t withNewStyles, uint32_t after)
{
    auto putSelections = [](BitPacker& p, uint32_t which, int fillBits) {
        if (which & kRecordFill0) p.Put(1, fillBits);
        if (which & kRecordFill1) p.Put(1, fillBits);
        if (which & kRecordLine) p.Put(1, 1);
    };
    Body body;
    body.U16(id).Rect(0, 3 * size, 0, size);
    body.U8(2).U8(0x00).U8(0xff).U8(0).U8(0).U8(0x00).U8(0xff).U8(0xff).U8(0);  // fills: red, yellow
    body.U8(1).U16(1).U8(0xff).U8(0).U8(0);                                     // lines: red, 1 twip
    BitPacker p;
    p.Put(2, 4);
    p.Put(1, 4);
    p.Put(0, 1);
    p.Put(kRecordFill0, 5);
    p.Put(firstFill, 2);
    PutSquareEdges(p, size);
    p.Put(0, 1);
    p.Put(kRecordNewStyles | kRecordMove | withNewStyles, 5);
    p.Put(17, 5);
    p.PutSigned(2 * size, 17);
    p.PutSigned(0, 17);
    putSelections(p, withNewStyles, 2);
    body.Raw(p.Take());
    body.U8(1).U8(0x00).U8(0).U8(0xff).U8(0);  // new fills: green
    body.U8(1).U16(2).U8(0).U8(0).U8(0xff);    // new lines: blue, 2 twips
    BitPacker q;
    q.Put(1, 4);
    q.Put(1, 4);
    if (after) {
        q.Put(0, 1);
        q.Put(after, 5);
        putSelections(q, after, 1);
    }
    PutSquareEdges(q, size);
    q.Put(0, 6);
    body.Raw(q.Take());
    return body;
}

// Shape records: select fill 1 on side 0, a square of `size`, end. The
// index widths: fill 2 bits, line 1 bit.
inline Bytes SquareRecords(int32_t size, uint32_t fillBits = 2, bool withLine = false)
{
    BitPacker p;
    p.Put(fillBits, 4);
    p.Put(1, 4);
    p.Put(0, 1);
    p.Put(withLine ? 0x0a : 0x02, 5);
    p.Put(1, fillBits);
    if (withLine) p.Put(1, 1);
    PutSquareEdges(p, size);
    p.Put(0, 6);
    return p.Take();
}

// The layout of a font: ascent, descent, leading, the first glyph's advance
// (each further glyph's one more).
struct FontLayout {
    uint32_t ascent = 900, descent = 200, leading = 100, advance = 500;
};

// A DefineFont2 or DefineFont3 body: glyphs given as (code, shape bytes),
// optional layout (bounds all empty, no kerning). The codes are one byte
// each unless flags hold 0x04.
inline Body FontBody(uint32_t id, uint32_t flags, const std::string& name,
                     const std::vector<std::pair<uint32_t, Bytes>>& glyphs, bool layout,
                     const FontLayout& metrics = FontLayout())
{
    Body body;
    body.U16(id).U8(flags | (layout ? 0x80 : 0)).U8(0).U8(uint32_t(name.size()));
    body.b.insert(body.b.end(), name.begin(), name.end());
    body.U16(uint32_t(glyphs.size()));
    uint32_t offset = uint32_t(2 * (glyphs.size() + 1));
    for (const auto& g : glyphs) {
        body.U16(offset);
        offset += uint32_t(g.second.size());
    }
    body.U16(offset);
    for (const auto& g : glyphs) body.Raw(g.second);
    for (const auto& g : glyphs) {
        if (flags & 0x04)
            body.U16(g.first);
        else
            body.U8(g.first);
    }
    if (layout) {
        body.U16(metrics.ascent).U16(metrics.descent).U16(metrics.leading);
        for (size_t i = 0; i < glyphs.size(); ++i) body.U16(uint32_t(metrics.advance + i));
        for (size_t i = 0; i < glyphs.size(); ++i) body.U8(0x08).U8(0x00);  // an empty RECT
        body.U16(0);
    }
    return body;
}

inline const Bytes kEmptyGlyph = {0x10, 0x00};

// DefineText of one run in font `font` (colour #cc0000, at 40,300, height
// 240 twips), glyph indexes given (4 bits each, advances 10 bits).
inline Bytes StaticText(uint32_t id, uint32_t font, const std::vector<uint32_t>& glyphs, int32_t advance = 100)
{
    Body body;
    body.U16(id).Rect(0, 1000, 0, 400).Matrix().U8(4).U8(10);
    body.U8(0x80 | 0x08 | 0x04 | 0x01 | 0x02).U16(font).U8(0xcc).U8(0).U8(0).U16(40).U16(300).U16(240);
    body.U8(uint32_t(glyphs.size()));
    BitPacker p;
    for (uint32_t g : glyphs) {
        p.Put(g, 4);
        p.PutSigned(advance, 10);
    }
    body.Raw(p.Take()).U8(0);
    return Tag(11, body);
}

// DefineEditText of the flags, font 2 at 240 twips, the variable and text.
inline Bytes EditText(uint32_t id, uint32_t flags, const std::string& text, uint32_t font = 2)
{
    Body body;
    body.U16(id).Rect(100, 2100, 200, 1200).U16(flags | 0x0001 | 0x0080).U16(font).U16(240).Str("answer").Str(text);
    return Tag(37, body);
}

// Actions: trace(name), or trace(name.member) with a member.
inline Bytes Trace(const std::string& name, const std::string& member = "")
{
    Body code;
    code.U8(0x96).U16(uint32_t(name.size() + 2)).U8(0).Str(name);
    if (!member.empty()) {
        code.U8(0x1c);                                                              // GetVariable
        code.U8(0x96).U16(uint32_t(member.size() + 2)).U8(0).Str(member).U8(0x4e);  // GetMember
    }
    return code.U8(0x26).b;  // Trace
}

// A DoAction that traces the text.
inline Bytes TraceAction(const std::string& text) { return Tag(12, Body().Raw(Trace(text)).U8(0)); }

// A DoAction that traces the value of a variable: trace(name).
inline Bytes TraceVariableAction(const std::string& name)
{
    Body code;
    code.U8(0x96).U16(uint32_t(name.size() + 2)).U8(0).Str(name);
    return Tag(12, code.U8(0x1c).U8(0x26).U8(0));  // GetVariable, Trace, end of actions
}

// A root as players count its frames: the header declares `declared`
// frames, the tags show `shown`, and the first traces _totalframes and
// stops there.
inline Bytes DeclaredFramesMovie(uint32_t declared = 2, uint32_t shown = 1)
{
    std::vector<Bytes> tags = {TraceVariableAction("_totalframes"), Tag(12, Bytes{0x07, 0x00})};
    for (uint32_t i = 0; i < shown; ++i) tags.push_back(Tag(1, Bytes{}));
    return Movie(tags, 6, 200, 100, 0x0c00, declared);
}

// A DefineSprite of the declared frame count and the tags as given (no End
// added).
inline Bytes SpriteOf(uint32_t id, uint32_t frames, const std::vector<Bytes>& tags)
{
    Body body;
    body.U16(id).U16(frames);
    for (const Bytes& t : tags) body.Raw(t);
    return Tag(39, body);
}

// Sprites as players take their frames: sprite 1 declares one frame and
// traces "held" in it and "trailing" after its last ShowFrame, then ends
// with End (players never loop it); sprite 2 declares two frames, traces
// "open 1" and "open 2" in them, and its tags end after its last ShowFrame
// without End (players play it once). The root places both in its only
// frame.
inline Bytes SpriteFramesMovie()
{
    const Bytes showFrame = Tag(1, Bytes{}), end = Tag(0, Bytes{});
    return Movie({SpriteOf(1, 1, {TraceAction("held"), showFrame, TraceAction("trailing"), end}),
                  SpriteOf(2, 2, {TraceAction("open 1"), showFrame, TraceAction("open 2"), showFrame}),
                  Tag(26, Body().U8(0x02).U16(1).U16(1)), Tag(26, Body().U8(0x02).U16(2).U16(2)), showFrame});
}

// Clip actions under their placement's all-events field, which players
// take as a mask: a clip placed with the mask load over a load action
// (traces "shown load") and an enterFrame action (traces "shown enter"),
// and one placed with the mask 0 over a load action (traces "hidden
// load"). Only "shown load" runs. Version 6: the event fields are 32-bit.
inline Bytes EventMaskMovie()
{
    const Bytes showFrame = Tag(1, Bytes{}), end = Tag(0, Bytes{});
    auto placed = [](uint32_t depth, uint32_t mask, const std::vector<std::pair<uint32_t, std::string>>& events) {
        Body body;
        body.U8(0x80 | 0x02).U16(depth).U16(1).U16(0).U32(mask);
        for (const auto& e : events) {
            const Bytes code = Body().Raw(Trace(e.second)).U8(0).b;
            body.U32(e.first).U32(uint32_t(code.size())).Raw(code);
        }
        return Tag(26, body.U32(0));
    };
    return Movie({SpriteOf(1, 1, {showFrame, end}), placed(1, 0x01, {{0x01, "shown load"}, {0x02, "shown enter"}}),
                  placed(2, 0, {{0x01, "hidden load"}}), showFrame});
}

// A glyph of the 20480-unit square of DefineFont3: a square of `size` that
// stands on the baseline.
inline Bytes GlyphOnBaseline(int32_t size)
{
    BitPacker p;
    p.Put(1, 4);
    p.Put(0, 4);
    p.Put(0, 1);
    p.Put(0x03, 5);  // move, fill 0
    p.Put(17, 5);
    p.PutSigned(0, 17);
    p.PutSigned(-size, 17);
    p.Put(1, 1);
    PutSquareEdges(p, size);
    p.Put(0, 6);
    return p.Take();
}

// The later-format movie, 320 x 100 on white, version 8: the blue text "AA"
// at (20, 20) in a DefineFont3 font of square glyphs (a field named
// "field"); a clip "clip" at (240, 20) whose tags end without End, showing
// a red DefineShape4 square of 40 pixels and tracing from its frame; the
// root frame traces the field's text and the clip's width.
inline Bytes LaterFormatMovie()
{
    const FontLayout metrics{18000, 2480, 0, 20480};
    const Bytes font = Tag(75, FontBody(1, 0x04, "Squares", {{'A', GlyphOnBaseline(18000)}}, true, metrics));
    Body zones;
    zones.U16(1).U8(0x40).U8(2).U16(0).U16(0x3c00).U16(0).U16(0x3c00).U8(3);
    Body field;
    field.U16(2).Rect(0, 4000, 0, 1200).U16(0x0001 | 0x0004 | 0x0008 | 0x0080 | 0x0100 | 0x1000);
    field.U16(1).U16(800).U8(0x15).U8(0x65).U8(0xc0).U8(0xff).Str("").Str("AA");
    Body shape4;
    shape4.U16(3).Rect(0, 800, 0, 800).Rect(0, 800, 0, 800).U8(0);
    shape4.U8(1).U8(0x00).U8(0xc6).U8(0x28).U8(0x28).U8(0xff).U8(0);
    shape4.Raw(SquareRecords(800, 1));
    Body clip;  // no End
    clip.U16(4).U16(1).Raw(Tag(26, Body().U8(0x02).U16(1).U16(3))).Raw(Tag(12, Body().Raw(Trace("clip frame")).U8(0)));
    clip.Raw(Tag(1, Bytes{}));
    Body actions;
    actions.Raw(Trace("field", "text")).Raw(Trace("clip", "_width")).U8(0x07).U8(0);  // ... stop
    return Movie({Tag(69, Body().U32(0)), Tag(9, Body().U8(0xff).U8(0xff).U8(0xff)), font, Tag(73, zones),
                  Tag(88, Body().U16(1).Str("Squares").Str("")), Tag(37, field), Tag(83, shape4), Tag(39, clip),
                  Tag(26, Body().U8(0x02 | 0x04 | 0x20).U16(1).U16(2).Matrix(400, 400).Str("field")),
                  Tag(26, Body().U8(0x02 | 0x04 | 0x20).U16(2).U16(4).Matrix(4800, 400).Str("clip")), Tag(12, actions),
                  Tag(1, Bytes{})},
                 8, 320, 100);
}

}  // namespace flashtest
