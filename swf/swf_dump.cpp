/*
 * Renders a Flash byte image as text. It checks the signature and length, inflates a compressed
 * body, reads the bit-packed frame rectangle with BitCursor, then the rate and frame count.
 * DumpTags then walks the tag headers and recurses into each DefineSprite body with one more
 * indent level. It prints "bad data" on the first inconsistency.
 */
#include "swf/swf_dump.h"

#include "foundation/compression.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "movie/swf_tags.h"

namespace {

// Reads bits most significant first over a byte range; bit is an absolute bit index from data, so
// successive reads continue where the last stopped.
struct BitCursor {
    const uint8_t* data;
    uint32_t size;
    uint64_t bit;

    bool Read(int n, uint32_t* out)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            // A read that runs past the end fails, but bit has already advanced over the bits it
            // consumed.
            if ((bit >> 3) >= size) return false;
            v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
        }
        *out = v;
        return true;
    }
    bool ReadSigned(int n, int32_t* out)
    {
        uint32_t v = 0;
        if (!Read(n, &v)) return false;
        // Sign-extends an n-bit value. Example: n 5, v 30 (binary 11110) has its top bit set, so v
        // |= ~31 gives -2. n 32 needs no extension, and n 0 reads 0.
        if (n > 0 && n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1u);
        *out = static_cast<int32_t>(v);
        return true;
    }
};

uint32_t U16(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t U32(const uint8_t* p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void Indent(FILE* stream, int level)
{
    for (int i = 0; i < level; ++i) llFilePrintfA(stream, "  ");
}

// Lists the tags of [p, end); 1 when they end cleanly: the movie's with
// End, a sprite's with End or where its tag ends (as players take it).
int DumpTags(const uint8_t* p, const uint8_t* end, FILE* stream, int level)
{
    while (p < end) {
        // A tag header cut short is malformed, even at the end of a sprite.
        if (end - p < 2) return 0;
        const uint32_t header = U16(p);
        p += 2;
        const uint32_t code = header >> 6;
        uint32_t length = header & 0x3f;
        // A short length of 0x3f means the real length follows as a 32-bit field.
        if (length == 0x3f) {
            if (end - p < 4) return 0;
            length = U32(p);
            p += 4;
        }
        // Each tag body must fit within the remaining range; the 64-bit compare avoids narrowing
        // the pointer difference.
        if (static_cast<uint64_t>(end - p) < length) return 0;
        Indent(stream, level);
        const char* name = SwfTagName(code);
        if (name)
            llFilePrintfA(stream, "%s code=%u length=%u\n", name, code, length);
        else
            llFilePrintfA(stream, "Tag%u code=%u length=%u\n", code, code, length);
        if (code == SWF_DEFINE_SPRITE) {
            // A sprite body opens with its 16-bit id and frame count, and its nested tags are
            // listed only within the sprite's own length.
            if (length < 4) return 0;
            if (!DumpTags(p + 4, p + length, stream, level + 1)) return 0;
        }
        p += length;
        // End must be the last tag of its range; bytes after it make the listing fail.
        if (code == SWF_END) return p == end ? 1 : 0;
    }
    // Running out of bytes without End is accepted only inside a sprite; the top-level list needs
    // End.
    return level > 0 ? 1 : 0;  // no End tag
}

}  // namespace

int SwfDump(const uint8_t* data, uint32_t size, FILE* stream)
{
    // Eight bytes are the fixed header: a three-byte signature, a version byte and a 32-bit
    // length.
    if (!data || size < 8 || data[1] != 'W' || data[2] != 'S' || (data[0] != 'F' && data[0] != 'C')) {
        llFilePrintfA(stream, "bad data\n");
        return 0;
    }
    const uint32_t length = U32(data + 4);
    uint8_t* inflated = nullptr;
    const uint8_t* body = data + 8;
    uint32_t bodySize = size - 8;
    // For a compressed file, length is the inflated size including the 8 header bytes. Inflation
    // must fill exactly length - 8 bytes, with out reaching 0; a 1-byte buffer is asked for when
    // that size is 0.
    if (data[0] == 'C') {
        if (length < 8) {
            llFilePrintfA(stream, "bad data\n");
            return 0;
        }
        inflated = static_cast<uint8_t*>(llMemAlloc(length - 8 ? length - 8 : 1));
        uint32_t in = size - 8, out = length - 8;
        if (!inflated || !llInflateBuffer(data + 8, &in, inflated, &out) || out != 0) {
            llMemFree(inflated);
            llFilePrintfA(stream, "bad data\n");
            return 0;
        }
        body = inflated;
        bodySize = length - 8;
    } else if (length != size) {
        llFilePrintfA(stream, "bad data\n");
        return 0;
    }
    int ok = 0;
    BitCursor bits = {body, bodySize, 0};
    uint32_t nbits = 0;
    int32_t r[4] = {};
    // The frame rectangle is a 5-bit width followed by four signed fields of that width.
    if (bits.Read(5, &nbits) && bits.ReadSigned(static_cast<int>(nbits), &r[0]) &&
        bits.ReadSigned(static_cast<int>(nbits), &r[1]) && bits.ReadSigned(static_cast<int>(nbits), &r[2]) &&
        bits.ReadSigned(static_cast<int>(nbits), &r[3])) {
        // The rectangle is padded to a whole byte. Example: nbits 15 uses 5 + 60 = 65 bits, so the
        // rate starts at byte 9.
        const uint32_t offset = static_cast<uint32_t>((bits.bit + 7) / 8);
        // Four more bytes are needed: the rate as a 16-bit count of 1/256ths, and the frame count.
        if (offset + 4 <= bodySize) {
            llFilePrintfA(stream, "%cWS version=%u length=%u frame=(%i %i %i %i) rate=%u/256 frames=%u\n", data[0],
                          data[3], length, r[0], r[1], r[2], r[3], U16(body + offset), U16(body + offset + 2));
            ok = DumpTags(body + offset + 4, body + bodySize, stream, 0);
        }
    }
    if (!ok) llFilePrintfA(stream, "bad data\n");
    llMemFree(inflated);
    return ok;
}
