/*
 * Tests the SWF writer against byte sequences worked out by hand and against a simple reference
 * packer. They cover the tag table's order and long-header flags, bit fields (MSB first and
 * zero-padded on flush), little-endian integers, tag headers, and the RECT, MATRIX and
 * colour-transform records. They also cover colours, strings in UTF-8 and code pages, moving bytes
 * within the buffer, movie compression and re-initialising a writer. Each test builds a fresh
 * FlashWriterClass, readies it with Ready (or Init), writes, and then inspects the output through
 * Bytes, Hex and BitReader.
 */
#include "swf/flash_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/compression.h"
#include "foundation/memory.h"
#include "movie/swf_tags.h"
#include "tests/swf/swf_test_util.h"

using swftest::BitReader;
using swftest::Bytes;
using swftest::Hex;
using swftest::Ready;

TEST(SwfTagTable, CodesAreSortedAndLongHeaderRuleIsTheTables)
{
    // Codes must rise strictly from entry to entry, so a duplicate code fails here as well as a
    // reversed pair.
    for (size_t i = 1; i < sizeof(kSwfTags) / sizeof(kSwfTags[0]); ++i)
        EXPECT_LT(kSwfTags[i - 1].code, kSwfTags[i].code);
    // The alwaysLong flag must be set for exactly these codes and clear for every other one,
    // whatever their body length.
    const uint32_t alwaysLong[] = {6, 19, 20, 21, 35, 36};
    for (const SwfTagInfo& t : kSwfTags) {
        bool expected = false;
        for (uint32_t c : alwaysLong) expected = expected || c == t.code;
        EXPECT_EQ(t.alwaysLong, expected) << t.name;
    }
    EXPECT_STREQ(SwfTagName(SWF_DEFINE_SPRITE), "DefineSprite");
    // A code missing from the table has no name and yields nullptr rather than an empty string.
    EXPECT_EQ(SwfTagName(2), nullptr);
}

TEST(FlashWriterBits, MostSignificantFirstAndByteAligned)
{
    FlashWriterClass w;
    Ready(w);
    w.BeginBits();
    w.WriteBits(1, 1);
    w.WriteBits(0, 2);
    w.WriteBits(0x1f, 5);  // completes the first byte
    w.WriteBits(0xabc, 12);
    w.WriteSignedBits(-1, 3);
    w.FlushBits();
    // Traced: 1,00,11111 gives 1001 1111 = 9f; 0xabc gives 1010 1011 then 1100; -1 in 3 bits is
    // 111, so the last byte is 1100 111 plus one zero pad bit = ce.
    EXPECT_EQ(Hex(Bytes(w)), "9f ab ce");
    // Nothing pending: FlushBits writes nothing more; 0 bits write nothing.
    w.WriteBits(0xff, 0);
    w.FlushBits();
    EXPECT_EQ(Bytes(w).size(), 3u);
    w.BeginBits();
    w.WriteBits(0xdeadbeef, 32);
    w.FlushBits();
    // After the flush the next field starts on a fresh byte, so 32 bits land as four whole bytes
    // in written order, from offset 3.
    EXPECT_EQ(Hex(Bytes(w, 3)), "de ad be ef");
    EXPECT_FALSE(w.Failed());
}

// Bit fields packed one bit at a time, most significant first: what the
// writer's bytes must be.
struct BitByBit {
    std::vector<uint8_t> bytes;
    // Starting at 8 means no partial byte exists yet, so the first Put pushes a new zero byte.
    int used = 8;  // bits of bytes.back() already taken

    void Put(uint32_t value, int n)
    {
        for (int b = n - 1; b >= 0; --b) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            // Bit b of the value goes to the next free position, counting from the byte's top bit:
            // 0x80 >> used.
            if ((value >> b) & 1u) bytes.back() |= uint8_t(0x80u >> used);
            ++used;
        }
    }
    // The bytes full so far, and whether bits are pending.
    size_t Whole() const { return used == 8 ? bytes.size() : bytes.size() - 1; }
    bool Pending() const { return used != 8; }
};

// Runs of fields of every width from 0 to 32 against a bit-by-bit packing.
TEST(FlashWriterBits, EveryWidthAgainstOneBitAtATime)
{
    FlashWriterClass w;
    Ready(w);
    BitByBit expected;
    uint32_t seed = 12345;
    w.BeginBits();
    // A fixed-seed linear congruential generator makes the run repeatable; (seed >> 8) % 33 picks
    // widths 0..32 inclusive.
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int n = int((seed >> 8) % 33);
        // The XOR with a shifted copy puts set bits in the high part of the value too, so wide
        // fields are not all zeros at the top.
        const uint32_t value = seed ^ (seed << 13);
        w.WriteBits(value, n);
        expected.Put(value, n);
        // Full bytes are in the output at once; the rest is pending.
        ASSERT_EQ(Bytes(w).size(), expected.Whole()) << i;
        ASSERT_EQ(w.BitsPending(), expected.Pending()) << i;
    }
    w.FlushBits();
    EXPECT_EQ(Bytes(w), expected.bytes);
    EXPECT_FALSE(w.Failed());
}

// Fields gathered in a word before they reach the writer: runs of every
// width from 0 to 32 (the word filled to its 64 bits and past them), handed
// over at random points and mixed with fields written to the writer itself,
// against a bit-by-bit packing.
TEST(FlashWriterBits, GatheredFieldsAgainstOneBitAtATime)
{
    FlashWriterClass w;
    Ready(w);
    BitByBit expected;
    uint32_t seed = 4242;
    // Each call advances the shared seed, so the order of calls in the loop fixes the whole
    // sequence.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed;
    };
    w.BeginBits();
    for (int round = 0; round < 300; ++round) {
        // A new gatherer is built on the same writer every round, so it must pick up whatever
        // partial byte the writer already has pending.
        SwfBitFields fields(&w);
        // count ranges over 0..11, so some rounds hand over nothing and Flush must then leave the
        // writer untouched.
        const int count = int(next() % 12);
        for (int i = 0; i < count; ++i) {
            const int n = int((next() >> 8) % 33);
            const uint32_t value = next() ^ (seed << 7);
            fields.Put(value, n);
            expected.Put(value, n);
        }
        // Two full words: the second spills the first.
        if (round % 50 == 0) {
            for (uint32_t value : {0xdeadbeefu, 0x01234567u}) {
                fields.Put(value, 32);
                expected.Put(value, 32);
            }
            // 32 + 32 + 1 = 65 bits plus any earlier fields exceeds the 64-bit word, so the
            // gatherer must spill before it can take the last bit.
            fields.Put(1, 1);
            expected.Put(1, 1);
        }
        fields.Flush();
        // Everything handed over stands in the writer as written there.
        ASSERT_EQ(Bytes(w).size(), expected.Whole()) << round;
        ASSERT_EQ(w.BitsPending(), expected.Pending()) << round;
        // Writing straight to the writer between gatherers checks that both paths share one bit
        // position.
        if (round % 3 == 0) {
            w.WriteBits(0x5, 3);
            expected.Put(0x5, 3);
        }
    }
    w.FlushBits();
    EXPECT_EQ(Bytes(w), expected.bytes);
    EXPECT_FALSE(w.Failed());
}

TEST(FlashWriterBytes, LittleEndian)
{
    FlashWriterClass w;
    Ready(w);
    // Only the low 8 bits are kept: 0x1ff writes ff.
    w.FlushByte(0x1ff);
    w.WriteU16(0x1234);
    w.WriteU32(0x89abcdef);
    EXPECT_EQ(Hex(Bytes(w)), "ff 34 12 ef cd ab 89");
}

TEST(FlashWriterTags, ShortAndLongHeaders)
{
    struct Case {
        uint32_t code;
        uint32_t bodyLength;
        bool longHeader;
    } cases[] = {
        {SWF_PROTECT, 0, false},
        {SWF_FRAME_LABEL, 11, false},
        {SWF_DO_ACTION, 62, false},
        {SWF_DO_ACTION, 63, true},
        {SWF_DO_ACTION, 300, true},
        {SWF_DEFINE_BITS, 20, true},
        {SWF_SOUND_STREAM_BLOCK, 0, true},
        {SWF_DEFINE_BITS_LOSSLESS2, 1, true},
        // The body ends at the end of the grown buffer (1 + 2 + 125 = 128
        // bytes): the room for the long header grows it once more.
        {SWF_DO_ACTION, 125, true},
    };
    for (const Case& c : cases) {
        FlashWriterClass w;
        Ready(w);
        w.FlushByte(0xee);  // something before the tag
        // The leading 0xee byte makes the header start at offset 1, so the writer must not assume
        // that a tag begins at zero.
        w.BeginTag(c.code);
        for (uint32_t i = 0; i < c.bodyLength; ++i) w.FlushByte(i);
        w.EndTag();
        std::vector<uint8_t> b = Bytes(w);
        ASSERT_EQ(b.size(), 1 + (c.longHeader ? 6 : 2) + c.bodyLength) << c.code;
        // The first header word is little-endian: the code sits in the top 10 bits and a short
        // length in the low 6.
        const uint32_t header = b[1] | (uint32_t(b[2]) << 8);
        EXPECT_EQ(header >> 6, c.code);
        if (c.longHeader) {
            // A low-6-bit value of 0x3f marks a long header, and a 32-bit length follows; lengths
            // 62 and 63 in the cases show where short headers stop.
            EXPECT_EQ(header & 0x3f, 0x3fu);
            EXPECT_EQ(b[3] | (uint32_t(b[4]) << 8) | (uint32_t(b[5]) << 16), c.bodyLength);
        } else {
            EXPECT_EQ(header & 0x3f, c.bodyLength);
        }
        const size_t body = c.longHeader ? 7 : 3;
        for (uint32_t i = 0; i < c.bodyLength; ++i) ASSERT_EQ(b[body + i], uint8_t(i));
        // Position must count the header the writer inserted at EndTag, not only the bytes written
        // before it.
        EXPECT_EQ(w.Position(), b.size());
    }
}

TEST(FlashWriterTags, ProtectIsTwoBytes)
{
    FlashWriterClass w;
    Ready(w);
    w.Protect();
    // Little-endian 0x0600 is a short header with a length of 0, so the whole tag is these two
    // bytes.
    EXPECT_EQ(Hex(Bytes(w)), "00 06");
}

TEST(FlashWriterRecords, Rect)
{
    FlashWriterClass w;
    Ready(w);
    w.WriteRect(Rect{0, 11000, 0, 8000});  // 550 x 400 pixels
    std::vector<uint8_t> b = Bytes(w);
    BitReader r(b);
    const int n = int(r.U(5));
    // 11000 fits below 2^14, so with a sign bit it needs 15 bits; all four fields share that
    // width.
    EXPECT_EQ(n, 15);
    EXPECT_EQ(r.S(n), 0);
    EXPECT_EQ(r.S(n), 11000);
    EXPECT_EQ(r.S(n), 0);
    EXPECT_EQ(r.S(n), 8000);
    // 5 + 4 * 15 = 65 bits, rounded up to 9 bytes.
    EXPECT_EQ(b.size(), (5u + 60u + 7u) / 8u);
    // Negative values and a zero rectangle.
    FlashWriterClass z;
    Ready(z);
    z.WriteRect(Rect{0, 0, 0, 0});
    EXPECT_EQ(Hex(Bytes(z)), "08 00");  // Nbits 1, four 0 bits
    FlashWriterClass neg;
    Ready(neg);
    neg.WriteRect(Rect{-20, 20, -1, 1});
    std::vector<uint8_t> nb = Bytes(neg);
    BitReader nr(nb);
    const int nn = int(nr.U(5));
    // Six signed bits cover -32..31, the smallest width holding both -20 and 20.
    EXPECT_EQ(nn, 6);
    EXPECT_EQ(nr.S(nn), -20);
    EXPECT_EQ(nr.S(nn), 20);
    EXPECT_EQ(nr.S(nn), -1);
    EXPECT_EQ(nr.S(nn), 1);
}

TEST(FlashWriterRecords, Matrix)
{
    Matrix identity;
    llMatrixIdentity(&identity);
    {
        FlashWriterClass w;
        Ready(w);
        w.WriteMatrix(&identity);
        w.WriteMatrix(nullptr);
        // The identity and a null matrix each write seven zero bits (no scale, no rotate, zero
        // translate width), padded to one 00 byte.
        EXPECT_EQ(Hex(Bytes(w)), "00 00");
    }
    {
        Matrix m = identity;
        m.tx = 20;
        m.ty = -20;
        FlashWriterClass w;
        Ready(w);
        w.WriteMatrix(&m);
        // HasScale 0, HasRotate 0, NTranslateBits 6, 20, -20.
        EXPECT_EQ(Hex(Bytes(w)), "0c a5 80");
    }
    {
        Matrix m = identity;
        m.b = 0x8000;
        FlashWriterClass w;
        Ready(w);
        w.WriteMatrix(&m);
        std::vector<uint8_t> b = Bytes(w);
        BitReader r(b);
        EXPECT_EQ(r.U(1), 0u);  // HasScale
        EXPECT_EQ(r.U(1), 1u);  // HasRotate
        // 0x8000 = 32768 needs 16 magnitude bits plus a sign bit, so 17; the other rotate term is
        // written at the same width.
        EXPECT_EQ(r.U(5), 17u);
        EXPECT_EQ(r.S(17), 0x8000);
        EXPECT_EQ(r.S(17), 0);
        EXPECT_EQ(r.U(5), 0u);
    }
    {
        // Positionally, the first and fourth members are read back as the scale pair and the fifth
        // as the x translation.
        Matrix m = {0x20000, 0, 0, -0x8000, 100, 0};
        FlashWriterClass w;
        Ready(w);
        w.WriteMatrix(&m);
        std::vector<uint8_t> b = Bytes(w);
        BitReader r(b);
        EXPECT_EQ(r.U(1), 1u);
        const int n = int(r.U(5));
        // 0x20000 needs 18 magnitude bits plus a sign bit = 19; 100 then needs 8 bits, since
        // -128..127 is the smallest range holding it.
        EXPECT_EQ(n, 19);
        EXPECT_EQ(r.S(n), 0x20000);
        EXPECT_EQ(r.S(n), -0x8000);
        EXPECT_EQ(r.U(1), 0u);
        const int t = int(r.U(5));
        EXPECT_EQ(t, 8);
        EXPECT_EQ(r.S(t), 100);
        EXPECT_EQ(r.S(t), 0);
    }
}

TEST(FlashWriterRecords, CxformAlphaTermsAndClamping)
{
    struct Case {
        uint32_t flags;
        int16_t mult[4];
        int16_t add[4];
        int withAlpha;
        int nbits;
        // Without the alpha argument only three terms per enabled group are written; with it,
        // four.
        std::vector<int32_t> fields;  // multiply terms then add terms
    } cases[] = {
        // Multiply only, no alpha flag: alpha multiply 256 with alpha.
        {COLORTRANSFORM_MULTIPLY, {128, 256, 0, 10}, {0, 0, 0, 0}, 1, 10, {128, 256, 0, 256}},
        // The same without alpha.
        {COLORTRANSFORM_MULTIPLY, {128, 256, 0, 10}, {0, 0, 0, 0}, 0, 10, {128, 256, 0}},
        // Add only, alpha flag: its add term.
        {COLORTRANSFORM_ADD | COLORTRANSFORM_ALPHA, {0, 0, 0, 0}, {-255, 10, 0, 3}, 1, 9, {-255, 10, 0, 3}},
        // Terms beyond 15 bits are clamped.
        {COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ADD,
         {20000, -20000, 0, 0},
         {1, 2, 3, 0},
         0,
         15,
         {16383, -16383, 0, 1, 2, 3}},
        // Neither flag.
        {0, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, 1, {}},
    };
    for (const Case& c : cases) {
        ColorTransform t;
        t.flags = c.flags;
        t.red = {c.mult[0], c.add[0]};
        t.green = {c.mult[1], c.add[1]};
        t.blue = {c.mult[2], c.add[2]};
        t.alpha = {c.mult[3], c.add[3]};
        FlashWriterClass w;
        Ready(w);
        w.WriteCxform(&t, c.withAlpha);
        std::vector<uint8_t> b = Bytes(w);
        BitReader r(b);
        EXPECT_EQ(r.U(1), (c.flags & COLORTRANSFORM_ADD) ? 1u : 0u);
        EXPECT_EQ(r.U(1), (c.flags & COLORTRANSFORM_MULTIPLY) ? 1u : 0u);
        const int n = int(r.U(4));
        EXPECT_EQ(n, c.nbits);
        for (int32_t f : c.fields) EXPECT_EQ(r.S(n), f);
        // The 6 header bits are HasAdd, HasMult and 4 bits of Nbits; the fields follow, padded to
        // a whole byte.
        EXPECT_EQ(b.size(), (6 + c.fields.size() * size_t(n) + 7) / 8);
    }
}

TEST(FlashWriterRecords, ColoursAndStrings)
{
    FlashWriterClass w;
    Ready(w);
    w.WriteRGB(0x80112233);
    w.WriteRGBA(0x80112233);
    w.WriteString("ab");
    w.WriteString(nullptr);
    w.WriteStringUTF8(u"a\u00e9\u20ac");
    // RGB takes bytes from bits 16-23, 8-15 and 0-7; RGBA appends the top byte. A null string
    // writes just its 00 terminator.
    EXPECT_EQ(Hex(Bytes(w)), "11 22 33 11 22 33 80 61 62 00 00 61 c3 a9 e2 82 ac 00");

    // A surrogate pair is its character's 4 bytes; a half alone U+FFFD.
    FlashWriterClass pairs;
    Ready(pairs);
    pairs.WriteStringUTF8(u"\xD83D\xDE00\xD83Dx\xDE00");
    // D83D DE00 combine into one character (f0 9f 98 80); the lone D83D before 'x' and the
    // trailing DE00 each become ef bf bd.
    EXPECT_EQ(Hex(Bytes(pairs)), "f0 9f 98 80 ef bf bd 78 ef bf bd 00");
}

TEST(FlashWriterRecords, FontCodePageText)
{
    struct Case {
        int codePage;
        const char16_t* text;
        char16_t defaultChar;
        const char* expected;
    } cases[] = {
        {0, u"a\u00e9", u'?', "61 c3 a9 00"},
        {1, u"a\u00e9\u20ac\u3042", u'?', "61 e9 80 3f 00"},
        {1, u"\u3042", 0, "20 00"},
        {2, u"a\u3042", u'?', "61 82 a0 00"},
    };
    for (const Case& c : cases) {
        FlashWriterClass w;
        Ready(w, 5);
        w.WriteStringCodePage(c.text, c.codePage, c.defaultChar);
        EXPECT_EQ(Hex(Bytes(w)), c.expected) << c.codePage;
    }
}

TEST(FlashWriterFrames, MoveToFront)
{
    FlashWriterClass w;
    Ready(w);
    w.WriteBytes("bodyHEAD", 8);
    // The bytes from offset 4 to 8 are moved ahead of the bytes before them, and nothing is lost
    // or duplicated.
    w.MoveToFront(4, 8);
    std::vector<uint8_t> b = Bytes(w);
    EXPECT_EQ(std::string(b.begin(), b.end()), "HEADbody");
}

TEST(FlashWriterFrames, CompressOnlyWhenSmaller)
{
    std::vector<uint8_t> movie = {'F', 'W', 'S', 5, 0, 0, 0, 0};
    for (int i = 0; i < 400; ++i) movie.push_back(uint8_t(i % 3));
    std::vector<uint8_t> packed = movie;
    // The 8-byte header stays in place apart from its first byte becoming 'C'; only the bytes
    // after it are deflated, and the returned size counts the header.
    const int32_t size = FlashWriterClass::CompressMovie(packed.data(), uint32_t(packed.size()), 9);
    ASSERT_GT(size, 8);
    ASSERT_LT(size_t(size), movie.size());
    EXPECT_EQ(packed[0], 'C');
    EXPECT_EQ(packed[3], 5);
    std::vector<uint8_t> out(400);
    uint32_t in = uint32_t(size) - 8, space = 400;
    ASSERT_EQ(llInflateBuffer(packed.data() + 8, &in, out.data(), &space), 1);
    // space falling to 0 shows the inflated data fills exactly the 400 bytes that were deflated.
    EXPECT_EQ(space, 0u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), movie.begin() + 8));

    // Bytes deflate cannot shrink stay as they are.
    std::vector<uint8_t> tiny = {'F', 'W', 'S', 5, 10, 0, 0, 0, 0x40, 0x00};
    std::vector<uint8_t> copy = tiny;
    // A result of 0 means the output was not smaller, and the buffer must then be left byte for
    // byte as it was.
    EXPECT_EQ(FlashWriterClass::CompressMovie(copy.data(), uint32_t(copy.size()), 9), 0);
    EXPECT_EQ(copy, tiny);
}

TEST(FlashWriterFrames, InitClearsEverything)
{
    FlashWriterClass w;
    Ready(w);
    w.ShowFrame();
    w.BeginSprite(3);
    w.SetPen(5, 5);
    // Init on a writer already in use must reset frame count, sprite nesting, pen, output position
    // and the JPEG table quality.
    ASSERT_EQ(w.Init(16, 16, 1.0f), 1);
    EXPECT_EQ(w.movieFrames, 0);
    EXPECT_EQ(w.InSprite(), 0);
    EXPECT_EQ(w.penX, 0);
    EXPECT_EQ(w.Position(), 0u);
    EXPECT_EQ(w.jpegTablesQuality, 255);
    EXPECT_FALSE(w.Failed());
}

TEST(FlashWriterFrames, GrowthPastManySteps)
{
    FlashWriterClass w;
    // Init alone is enough to make the writer ready for BeginTag, without Ready.
    ASSERT_EQ(w.Init(8, 8, 1.0f), 1);
    w.BeginTag(SWF_DO_ACTION);
    for (int i = 0; i < 5000; ++i) w.FlushByte(uint32_t(i));
    w.EndTag();
    std::vector<uint8_t> b = Bytes(w);
    // 5000 body bytes force a long header, so 6 + 5000 bytes; the buffer has to grow many times
    // without losing earlier bytes.
    ASSERT_EQ(b.size(), 5006u);
    EXPECT_EQ(b[6 + 4999], uint8_t(4999 & 0xff));
    EXPECT_FALSE(w.Failed());
}
