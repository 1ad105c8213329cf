// The shape's content key, its referenced bitmap ids and its dump. Each
// walks the commands from palette 0, switching palettes as PALETTE commands
// say, so that style indices are read in the palette they refer to.
#include "foundation/file_stream.h"
#include "foundation/hashes.h"
#include "movie/dump_records.h"
#include "movie/shape.h"

namespace {

// Reinterprets the bits of a signed value as an unsigned word, so an index of -1 (no style) enters
// the key and the dump as 0xFFFFFFFF.
uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }

// The words of a content key, chained as llCRC32Value would chain them one
// by one, but hashed a buffer at a time: the key of a shape of up to
// kWords words is one call.
class KeyWords {
public:
    // Flushes before storing when the buffer is full, so a buffer is never left full: the 257th
    // word starts a new buffer after the first 256 are chained into the CRC.
    void Add(uint32_t word)
    {
        if (count == kWords) Flush();
        words[count++] = word;
    }
    // The six matrix fields go in a fixed order, tx, ty, a, b, c, d. Reordering them changes the
    // key of every shape with a bitmap or gradient fill.
    void AddMatrix(const Matrix& m)
    {
        Add(U(m.tx));
        Add(U(m.ty));
        Add(U(m.a));
        Add(U(m.b));
        Add(U(m.c));
        Add(U(m.d));
    }
    // Chains whatever is still buffered and returns the running CRC. Adding more words afterwards
    // would continue the same chain.
    uint32_t Finish()
    {
        Flush();
        return crc;
    }

private:
    void Flush()
    {
        crc = llCRC32Values(crc, words, count);
        count = 0;
    }

    // With 256 words, the count word plus 127 edges (two words each) hashes in one call.
    static constexpr size_t kWords = 256;
    uint32_t words[kWords];
    size_t count = 0;
    uint32_t crc = 0xFFFFFFFFu;
};

}  // namespace

// Resets the style views to palette 0 before walking, because a previous walk may have left a
// later palette current. When the walk ends, the current palette is the last one a PALETTE command
// named, or 0 if there is none.
int ShapeClass::ComputeKey()
{
    UsePalette(0);
    KeyWords words;
    words.Add(commands.count);
    for (uint32_t i = 0; i < commands.count; ++i) {
        const ShapeCommand& c = commands[i];
        switch (c.type) {
        case ShapeCommand::MOVE:
        case ShapeCommand::LINE:
            words.Add(U(c.v[0]));
            words.Add(U(c.v[1]));
            break;
        case ShapeCommand::CURVE2:
            for (int k = 0; k < 4; ++k) words.Add(U(c.v[k]));
            break;
        case ShapeCommand::CURVE3:
            for (int k = 0; k < 6; ++k) words.Add(U(c.v[k]));
            break;
        // The index always goes in. The style's colour and width follow only when the index lies
        // inside the current palette's line list, so shapes with equal indices but different
        // colours get different keys, and -1 adds one word.
        case ShapeCommand::STYLE_LINE: {
            int32_t index = c.v[0];
            words.Add(U(index));
            if (index >= 0 && lineStyles && U(index) < lineStyles->count) {
                const LineStyle& s = (*lineStyles)[U(index)];
                words.Add(s.color);
                words.Add(s.width);
            }
            break;
        }
        // Index and side go in first. The fill's contents follow only for a valid index, so the
        // key tracks what a style holds, not just where it sits.
        case ShapeCommand::STYLE_FILL: {
            int32_t index = c.v[0];
            words.Add(U(index));
            words.Add(U(c.v[1]));
            if (index < 0 || !fillStyles || U(index) >= fillStyles->count) break;
            const FillStyle& s = (*fillStyles)[U(index)];
            switch (s.type) {
            // A solid fill adds its colour without a type word, while bitmap and gradient fills
            // add their type first.
            case FillStyle::SOLID: words.Add(s.color); break;
            case FillStyle::TILED:
            case FillStyle::CLIPPED:
                words.Add(U(s.type));
                words.Add(U(s.bitmapId));
                words.AddMatrix(s.matrix);
                break;
            case FillStyle::LINEAR:
            case FillStyle::RADIAL:
                words.Add(U(s.type));
                words.AddMatrix(s.matrix);
                words.Add(s.stopCount);
                for (int k = 0; k < s.stopCount; ++k) {
                    words.Add(s.stops[k].color);
                    words.Add(s.stops[k].ratio);
                }
                break;
            default: break;
            }
            break;
        }
        // Adds no word of its own. It only changes which palette later style indices are read in.
        case ShapeCommand::PALETTE: UsePalette(U(c.v[0])); break;
        default: break;
        }
    }
    // The key's count is the command count, the same value hashed as the first word.
    key.tag = OBJECT_SHAPE;
    key.checksum = words.Finish();
    key.count = commands.count;
    return 1;
}

// Walks every palette's fill list rather than the commands, so a bitmap fill is reported even when
// no STYLE_FILL selects it. An id used by several fills is written once per fill. Returns how many
// 4-byte writes fully succeeded. The current palette is left at the last palette.
int ShapeClass::CollectIds(MFileClass* idList)
{
    int n = 0;
    for (uint32_t p = 0; p < palettes.count; ++p) {
        UsePalette(p);
        for (uint32_t i = 0; i < fillStyles->count; ++i) {
            const FillStyle& s = (*fillStyles)[i];
            if ((s.type == FillStyle::TILED || s.type == FillStyle::CLIPPED) && s.bitmapId != kNoBitmapId) {
                int32_t id = s.bitmapId;
                if (idList->mwrite(&id, 4) == 4) ++n;
            }
        }
    }
    return n;
}

// Prints one header line, then one numbered line per command. Style lines show the referenced
// style's contents, read in the palette that the preceding PALETTE commands selected.
void ShapeClass::Dump(FILE* stream, int level)
{
    UsePalette(0);
    DumpIndent(stream, level);
    const Rect* b = GetBounds();
    llFilePrintfA(stream, "Shape numCommand=%u bounds=(%i %i %i %i)\n", commands.count, b->xmin, b->ymin, b->xmax,
                  b->ymax);
    for (uint32_t i = 0; i < commands.count; ++i) {
        const ShapeCommand& c = commands[i];
        DumpIndent(stream, level + 1);
        llFilePrintfA(stream, "%u ", i);
        switch (c.type) {
        case ShapeCommand::MOVE: llFilePrintfA(stream, "MOVE %i,%i", c.v[0], c.v[1]); break;
        case ShapeCommand::LINE: llFilePrintfA(stream, "LINE %i,%i", c.v[0], c.v[1]); break;
        case ShapeCommand::CURVE2: llFilePrintfA(stream, "CURVE2 %i,%i %i,%i", c.v[0], c.v[1], c.v[2], c.v[3]); break;
        case ShapeCommand::CURVE3:
            llFilePrintfA(stream, "CURVE3 %i,%i %i,%i %i,%i", c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
            break;
        case ShapeCommand::STYLE_LINE: {
            int32_t index = c.v[0];
            // The index prints unsigned, so -1 appears as 4294967295 followed by reset.
            llFilePrintfA(stream, "STYLE_LINE id=%u", U(index));
            if (index < 0 || !lineStyles || U(index) >= lineStyles->count) {
                llFilePrintfA(stream, " reset");
            } else {
                const LineStyle& s = (*lineStyles)[U(index)];
                llFilePrintfA(stream, " color=%x width=%i", s.color, static_cast<int>(s.width));
            }
            break;
        }
        case ShapeCommand::STYLE_FILL: {
            int32_t index = c.v[0];
            // Any nonzero side prints as right.
            llFilePrintfA(stream, "STYLE_FILL id=%u side=%s", U(index), c.v[1] ? "right" : "left");
            if (index < 0 || !fillStyles || U(index) >= fillStyles->count) {
                llFilePrintfA(stream, " reset");
                break;
            }
            const FillStyle& s = (*fillStyles)[U(index)];
            if (s.type == FillStyle::SOLID) {
                llFilePrintfA(stream, " SOLID color=#%x", s.color);
            } else if (s.type == FillStyle::LINEAR || s.type == FillStyle::RADIAL) {
                llFilePrintfA(stream, " GRADIENT_%s mat=", s.type == FillStyle::LINEAR ? "LINEAR" : "RADIAL");
                DumpMatrix(stream, s.matrix);
                llFilePrintfA(stream, " %u gradient: ", static_cast<unsigned>(s.stopCount));
                for (int k = 0; k < s.stopCount; ++k)
                    llFilePrintfA(stream, "%u=#%x, ", static_cast<unsigned>(s.stops[k].ratio), s.stops[k].color);
            } else if (s.type == FillStyle::TILED || s.type == FillStyle::CLIPPED) {
                llFilePrintfA(stream, " BITMAP_%s id=%u mat=", s.type == FillStyle::TILED ? "TILED" : "CLIPPED",
                              U(s.bitmapId));
                DumpMatrix(stream, s.matrix);
            }
            break;
        }
        case ShapeCommand::PALETTE:
            llFilePrintfA(stream, "PALETTE %u", U(c.v[0]));
            // Switches only after printing, so the commands that follow are read in the new
            // palette.
            UsePalette(U(c.v[0]));
            break;
        default: break;
        }
        llFilePrintfA(stream, "\n");
    }
}
