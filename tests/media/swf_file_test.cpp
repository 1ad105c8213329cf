// The SWF file reader: header, compressed files, tag headers, the bit
// reader, records, strings and action lists, and reads that stop at the
// tag's end or the file's.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "flash_test_support.h"
#include "media/swf_file.h"

namespace {

using namespace flashtest;

// The movie as a "CWS" file: the same header with 'C', the body deflated.
Bytes Compressed(const Bytes& movie, uint32_t declared = 0)
{
    // The eight header bytes are copied as they are, so the version and the declared length (the
    // movie's own size) carry over, and only the first letter becomes 'C'.
    Bytes out(movie.begin(), movie.begin() + 8);
    out[0] = 'C';
    // A nonzero declared length overwrites bytes 4 to 7, least significant first. This lets a test
    // declare a size that differs from what the body inflates to.
    if (declared) {
        for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(declared >> (8 * i));
    }
    // compressBound leaves room for the worst case, and compress2 then sets size to the bytes it
    // actually wrote. Only those bytes are appended, and the header stays out of the deflated
    // stream.
    uLongf size = compressBound(uLong(movie.size()));
    Bytes z(size);
    compress2(z.data(), &size, movie.data() + 8, uLong(movie.size() - 8), 9);
    out.insert(out.end(), z.begin(), z.begin() + long(size));
    return out;
}

TEST(SwfFile, HeaderFieldsAndTheFirstTag)
{
    // A stage of 550 x 400 pixels becomes 11000 x 8000 twips, at 20 twips per pixel. The rate
    // 0x1800 is 24.0 in 8.8 fixed point.
    const Bytes movie = Movie({Tag(9, Body().U8(1).U8(2).U8(3))}, 7, 550, 400, 0x1800, 3);
    SwfFileClass file;
    ASSERT_EQ(file.OpenMemory(movie.data(), uint32_t(movie.size())), 1);
    EXPECT_EQ(file.IsCompressed(), 0);
    uint8_t version = 0;
    uint32_t length = 0;
    Rect frame = {};
    float rate = 0;
    uint16_t frames = 0;
    // The return value is where the first tag starts, which is why the other tests pass it
    // straight to Seek.
    const uint32_t first = file.ReadHeader(&version, &length, &frame, &rate, &frames);
    // 8 bytes, a RECT of 5 + 4 * 16 bits (9 bytes), rate and count.
    EXPECT_EQ(first, 8u + 9u + 4u);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(length, movie.size());
    EXPECT_EQ(frame.xmin, 0);
    EXPECT_EQ(frame.xmax, 11000);
    EXPECT_EQ(frame.ymax, 8000);
    EXPECT_FLOAT_EQ(rate, 24.0f);
    EXPECT_EQ(frames, 3);
    ASSERT_EQ(file.ReadTagHeader(), 1);
    EXPECT_EQ(file.tagCode, 9u);
    EXPECT_EQ(file.bodyLength, 3u);
    // With the argument 0, a colour is read as three bytes, and the expected value shows the alpha
    // byte set to 0xff.
    EXPECT_EQ(file.ReadColor(0), 0xff010203u);
}

TEST(SwfFile, RatesInEightDotEightAndAnEmptyRect)
{
    Body body;
    // The header is built by hand: a RECT byte of 0x00 gives a field size of 0, then the rate
    // 0x0c80 is 12 + 128/256 = 12.5 frames a second, then one frame.
    body.U8('F').U8('W').U8('S').U8(5).U32(14).U8(0x00).U16(0x0c80).U16(1).Raw(Tag(0, Bytes{}));
    SwfFileClass file;
    ASSERT_EQ(file.OpenMemory(body.b.data(), uint32_t(body.b.size())), 1);
    // The nonzero start values show that an empty RECT overwrites all four fields with zero. The
    // null pointers skip the other outputs.
    Rect frame = {1, 2, 3, 4};
    float rate = 0;
    // A field count of 0: four zeros in 5 bits, the rate on the next byte.
    EXPECT_EQ(file.ReadHeader(nullptr, nullptr, &frame, &rate, nullptr), 8u + 1u + 4u);
    EXPECT_EQ(frame.xmin, 0);
    EXPECT_EQ(frame.xmax, 0);
    EXPECT_EQ(frame.ymax, 0);
    EXPECT_FLOAT_EQ(rate, 12.5f);
    // A header cut short reads as nothing.
    SwfFileClass cut;
    // Ten bytes hold the signature, the length, the RECT byte and one rate byte. That is too few
    // for the rate and the frame count, so ReadHeader returns 0.
    ASSERT_EQ(cut.OpenMemory(body.b.data(), 10), 1);
    EXPECT_EQ(cut.ReadHeader(nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(SwfFile, CompressedFilesOpenAsTheirUncompressedForm)
{
    const Bytes movie = Movie({Tag(9, Body().U8(1).U8(2).U8(3)), Tag(1, Bytes{})}, 6);
    const Bytes packed = Compressed(movie);
    SwfFileClass file;
    ASSERT_EQ(file.OpenMemory(packed.data(), uint32_t(packed.size())), 1);
    EXPECT_EQ(file.IsCompressed(), 1);  // stays set, so that the importer can tell
    ASSERT_EQ(file.Size(), movie.size());
    // The whole buffer matches the uncompressed movie, its first byte 'F' included, even though
    // IsCompressed reports 1.
    EXPECT_TRUE(Bytes(file.Data(), file.Data() + file.Size()) == movie);

    // A body that inflates to less than the declared length gives what it
    // produced; a declared length below what it produces cuts it there.
    SwfFileClass longer;
    const Bytes declaredMore = Compressed(movie, uint32_t(movie.size() + 1000));
    ASSERT_EQ(longer.OpenMemory(declaredMore.data(), uint32_t(declaredMore.size())), 1);
    EXPECT_EQ(longer.Size(), movie.size());
    SwfFileClass shorter;
    const Bytes declaredLess = Compressed(movie, 20);
    ASSERT_EQ(shorter.OpenMemory(declaredLess.data(), uint32_t(declaredLess.size())), 1);
    EXPECT_EQ(shorter.Size(), 20u);

    // A body cut short gives what inflated before the cut.
    const Bytes cutBody(packed.begin(), packed.begin() + long(packed.size() - 4));
    SwfFileClass cut;
    ASSERT_EQ(cut.OpenMemory(cutBody.data(), uint32_t(cutBody.size())), 1);
    EXPECT_GE(cut.Size(), 8u);
    EXPECT_LE(cut.Size(), movie.size());
}

TEST(SwfFile, FilesThatAreNoMovies)
{
    const Bytes movie = Movie({}, 6);
    const Bytes packed = Compressed(movie);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes lower = packed;
    lower[0] = 'c';
    lower[1] = 'w';
    lower[2] = 's';
    Bytes mixed = packed;
    mixed[1] = 'w';
    Bytes garbage = packed;
    // Every byte after the header is overwritten, so the body cannot be inflated from its first
    // bytes on.
    for (size_t i = 8; i < garbage.size(); ++i) garbage[i] = 0x55;
    const Case cases[] = {
        {"lower-case cws", lower},
        {"CwS", mixed},
        {"a declared length below 8", Compressed(movie, 7)},
        {"a body that is no zlib stream", garbage},
        {"a compressed header cut short", Bytes(packed.begin(), packed.begin() + 6)},
    };
    // Each case must leave the reader without a file: OpenMemory returns 0 and HasFile reports 0.
    for (const Case& c : cases) {
        SwfFileClass file;
        EXPECT_EQ(file.OpenMemory(c.bytes.data(), uint32_t(c.bytes.size())), 0) << c.what;
        EXPECT_EQ(file.HasFile(), 0) << c.what;
    }
}

TEST(SwfFile, ShortAndLongTagHeaders)
{
    // Bodies of 62 and 63 bytes sit on either side of the short header's limit. 62 fits the 6-bit
    // length, while 63 is the escape value and needs the long form. The third tag forces the long
    // form on a 5-byte body.
    const Bytes movie = Movie({Tag(12, Bytes(62, 0)), Tag(12, Bytes(63, 0)), Tag(12, Bytes(5, 0), true)});
    SwfFileClass file;
    ASSERT_EQ(file.OpenMemory(movie.data(), uint32_t(movie.size())), 1);
    file.Seek(file.ReadHeader(nullptr, nullptr, nullptr, nullptr, nullptr));
    // Each pair holds the body length and the header size (bodyStart minus tagStart): 2 for the
    // short form, 6 for the long.
    const uint32_t expected[][2] = {{62, 2}, {63, 6}, {5, 6}};
    for (const auto& e : expected) {
        ASSERT_EQ(file.ReadTagHeader(), 1);
        EXPECT_EQ(file.tagCode, 12u);
        EXPECT_EQ(file.bodyLength, e[0]);
        EXPECT_EQ(file.bodyStart - file.tagStart, e[1]);
        EXPECT_EQ(file.tagEnd, file.bodyStart + e[0]);
        // SkipTag moves to tagEnd, so the next ReadTagHeader starts at the following tag.
        file.SkipTag();
    }
    ASSERT_EQ(file.ReadTagHeader(), 1);
    EXPECT_EQ(file.tagCode, 0u);
    file.SkipTag();
    EXPECT_EQ(file.ReadTagHeader(), 0);  // nothing after End
}

TEST(SwfFile, ATagNeverReachesPastTheFileOrItsContainer)
{
    // A long header claiming 1000 bytes with 4 left.
    Bytes movie = Movie({});
    // The last two bytes are the End tag that Movie appends. They are removed so that the long tag
    // below is the file's last.
    movie.pop_back();
    movie.pop_back();  // no End
    Body tag;
    // The value 0x3f in the low six bits marks a long header for tag 12. Its length of 1000 is
    // followed by only 4 body bytes.
    tag.U16(12u << 6 | 0x3f).U32(1000).U32(0x01020304);
    movie.insert(movie.end(), tag.b.begin(), tag.b.end());
    SwfFileClass file;
    ASSERT_EQ(file.OpenMemory(movie.data(), uint32_t(movie.size())), 1);
    file.Seek(file.ReadHeader(nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(file.ReadTagHeader(), 1);
    EXPECT_EQ(file.bodyLength, 4u);
    EXPECT_EQ(file.tagEnd, movie.size());
    EXPECT_EQ(file.ReadU32(), 0x01020304u);
    EXPECT_EQ(file.Overrun(), 0);
    // A read past tagEnd returns zero and sets Overrun, which stayed 0 while the reads were inside
    // the tag.
    EXPECT_EQ(file.ReadU8(), 0u);
    EXPECT_EQ(file.Overrun(), 1);
    file.SkipTag();
    EXPECT_EQ(file.ReadTagHeader(), 0);

    // Inside a container, a tag ends with it.
    SwfFileClass inner;
    // Tag 39 holds an id, a frame count and then a 10-byte tag 12, which ends exactly where the
    // sprite ends.
    const Bytes sprite = Movie({Tag(39, Body().U16(1).U16(1).Raw(Tag(12, Bytes(10, 0))))});
    ASSERT_EQ(inner.OpenMemory(sprite.data(), uint32_t(sprite.size())), 1);
    inner.Seek(inner.ReadHeader(nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(inner.ReadTagHeader(), 1);
    const uint32_t spriteEnd = inner.tagEnd;
    // This skips the sprite's id and frame count to reach its first inner tag.
    inner.Skip(4);
    // A container end 4 bytes before the sprite's end cuts the inner tag, which would otherwise
    // end at spriteEnd.
    inner.SetContainerEnd(spriteEnd - 4);
    ASSERT_EQ(inner.ReadTagHeader(), 1);
    EXPECT_EQ(inner.tagEnd, spriteEnd - 4);
}

TEST(SwfFile, BitReader)
{
    // 1011 0011 1000 0001 1111 1111
    const uint8_t bytes[] = {'F', 'W', 'S', 6, 11, 0, 0, 0, 0xb3, 0x81, 0xff};
    SwfFileClass file;
    ASSERT_EQ(file.OpenMemory(bytes, sizeof bytes), 1);
    file.Seek(8);
    EXPECT_EQ(file.ReadBits(0), 0u);
    // Bits are taken most significant first. The next reads take 011 = 3 and then 001 = 1, leaving
    // the last bit of 0xb3.
    EXPECT_EQ(file.ReadBits(1), 1u);
    EXPECT_EQ(file.ReadSignedBits(3), 3);
    EXPECT_EQ(file.ReadSignedBits(3), 1);
    EXPECT_EQ(file.ReadBits(5), 0b11000u);  // crossing into the second byte
    // This reads 0001 with a clear sign bit, so it stays 1. The eight bits of 0xff have the top
    // bit set and sign-extend to -1.
    EXPECT_EQ(file.ReadSignedBits(4), int32_t(0b0001));
    EXPECT_EQ(file.ReadSignedBits(8), -1);
    EXPECT_EQ(file.Overrun(), 0);
    EXPECT_EQ(file.ReadBits(4), 0u);  // past the file: zeros
    EXPECT_EQ(file.Overrun(), 1);
}

TEST(SwfFile, RecordsAndStrings)
{
    // MATRIX: scale (0x8000, 0x18000) in 19 bits, rotate (0x100, -0x100) in
    // 10 bits, translate (-20, 40) in 8 bits.
    BitPacker p;
    p.Put(1, 1);
    p.Put(19, 5);
    // The value 0x18000 needs 19 signed bits (range -262144 to 262143), and -0x100 fits in 10 bits
    // (range -512 to 511).
    p.PutSigned(0x8000, 19);
    p.PutSigned(0x18000, 19);
    p.Put(1, 1);
    p.Put(10, 5);
    p.PutSigned(0x100, 10);
    p.PutSigned(-0x100, 10);
    p.Put(8, 5);
    p.PutSigned(-20, 8);
    p.PutSigned(40, 8);
    // CXFORMWITHALPHA with add terms only, 9 bits.
    BitPacker c;
    c.Put(1, 1);
    c.Put(0, 1);
    c.Put(9, 4);
    for (int32_t v : {10, -20, 30, -255}) c.PutSigned(v, 9);
    // Each BitPacker is emptied with Take, so the matrix (91 bits, 12 bytes) and the colour
    // transform (42 bits, 6 bytes) each end on a byte boundary.
    const Bytes movie = Movie({Tag(12, Body().Raw(p.Take()).Raw(c.Take()).Str("name").U8('x').U8('y'))});
    SwfFileClass file;
    ASSERT_EQ(file.OpenMemory(movie.data(), uint32_t(movie.size())), 1);
    file.Seek(file.ReadHeader(nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(file.ReadTagHeader(), 1);
    Matrix m;
    file.ReadMatrix(&m);
    EXPECT_EQ(m.a, 0x8000);
    EXPECT_EQ(m.d, 0x18000);
    EXPECT_EQ(m.b, 0x100);
    EXPECT_EQ(m.c, -0x100);
    EXPECT_EQ(m.tx, -20);
    EXPECT_EQ(m.ty, 40);
    ColorTransform t;
    file.ReadCxform(&t, 1);
    EXPECT_EQ(t.flags, uint32_t(COLORTRANSFORM_ADD | COLORTRANSFORM_ALPHA));
    // With no multiply terms present, each multiply stays at 256, which is 1.0 in 8.8.
    EXPECT_EQ(t.red.multiply, 256);
    EXPECT_EQ(t.red.add, 10);
    EXPECT_EQ(t.green.add, -20);
    EXPECT_EQ(t.alpha.add, -255);
    char text[3];
    EXPECT_EQ(file.ReadString(text, sizeof text), 4u);  // cut to the room, read whole
    EXPECT_STREQ(text, "na");
    // A string without its terminator ends at the tag's end.
    EXPECT_EQ(file.ReadString(text, sizeof text), 2u);
    EXPECT_EQ(file.Overrun(), 1);
    EXPECT_EQ(file.Tell(), file.tagEnd);
}

TEST(SwfFile, ActionListsAreMeasuredInsideTheirTag)
{
    struct Case {
        const char* what;
        Bytes body;
        uint32_t length;
    };
    // Action codes of 0x80 and up carry a 16-bit length. In the second case the push takes 5
    // bytes, and Stop and End bring the total to 7, so the 0xaa after End is not counted.
    const Case cases[] = {
        {"one End byte", {0x00}, 1},
        {"push and End", {0x96, 0x02, 0x00, 0x08, 0x01, 0x07, 0x00, 0xaa}, 7},
        {"no End: up to the tag's end", {0x07, 0x06, 0x07}, 3},
        {"a length past the tag's end", {0x07, 0x96, 0xff, 0x00, 0x01}, 5},
        {"a length cut by the tag's end", {0x96, 0x01}, 2},
    };
    for (const Case& c : cases) {
        // The ShowFrame after the tested tag keeps that tag's end away from the file's end. A
        // measurement that ran past its tag would therefore show in the result.
        const Bytes movie = Movie({Tag(12, c.body), Tag(1, Bytes{})});
        SwfFileClass file;
        ASSERT_EQ(file.OpenMemory(movie.data(), uint32_t(movie.size())), 1);
        file.Seek(file.ReadHeader(nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_EQ(file.ReadTagHeader(), 1);
        const uint32_t at = file.Tell();
        EXPECT_EQ(file.ActionListLength(), c.length) << c.what;
        // ActionListLength measures without consuming, so the read position is unchanged.
        EXPECT_EQ(file.Tell(), at) << c.what;
    }
}

}  // namespace
