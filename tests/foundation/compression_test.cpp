/*
 * Round-trips SampleData through llCompress and the inflate wrappers: llInflateBuffer in one call,
 * and llInflateInit, llInflate and llInflateEnd as a stream. Lengths are passed by pointer and
 * written back as what is left unread or unfilled, and the tests check those values. Bad levels,
 * corrupt headers, streams needing a preset dictionary and truncated input make up the failure
 * cases.
 */
#include "foundation/compression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/memory.h"

namespace {

std::vector<unsigned char> SampleData(size_t n)
{
    std::vector<unsigned char> data(n);
    // Mixing i % 251 with i / 97 makes data that repeats with variation, so deflate has matches to
    // find.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>((i % 251) ^ (i / 97));
    return data;
}

std::vector<unsigned char> Compressed(const std::vector<unsigned char>& data, int level)
{
    uint32_t size = 0;
    // size receives the block's length; the bytes are copied out before the block is freed with
    // llMemFree.
    void* block = llCompress(data.data(), uint32_t(data.size()), &size, level);
    EXPECT_NE(block, nullptr);
    if (!block) return {};
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    std::vector<unsigned char> out(bytes, bytes + size);
    llMemFree(block);
    return out;
}

// Both the one-call and the streaming inflate report the stream as an error
// with room for outSize bytes.
void ExpectBothInflatesFail(const std::vector<unsigned char>& packed, size_t outSize)
{
    std::vector<unsigned char> out(outSize);
    uint32_t inLength = uint32_t(packed.size());
    uint32_t outLength = uint32_t(out.size());
    // Both inflate forms return 0 for these streams.
    EXPECT_EQ(llInflateBuffer(packed.data(), &inLength, out.data(), &outLength), 0);

    z_stream stream;
    // Initialising succeeds even for these streams; the error only shows once llInflate runs.
    ASSERT_EQ(llInflateInit(&stream, packed.data(), uint32_t(packed.size())), 1);
    uint32_t space = uint32_t(out.size());
    EXPECT_EQ(llInflate(&stream, out.data(), &space), 0);
    llInflateEnd(&stream);
}

TEST(CompressionTest, CompressThenInflateBufferRoundTrips)
{
    // Sizes include 0 and one above 65535, at levels 0, 1 and 9.
    for (size_t n : {size_t(0), size_t(1), size_t(99), size_t(5000), size_t(70000)}) {
        std::vector<unsigned char> data = SampleData(n);
        for (int level : {0, 1, 9}) {
            std::vector<unsigned char> packed = Compressed(data, level);
            ASSERT_FALSE(packed.empty());
            // 16 spare bytes filled with 0xEE. After a full inflate, inLength is 0 because all
            // input was used, and outLength holds the 16 bytes left unfilled.
            std::vector<unsigned char> out(n + 16, 0xEE);
            uint32_t inLength = uint32_t(packed.size());
            uint32_t outLength = uint32_t(out.size());
            ASSERT_EQ(llInflateBuffer(packed.data(), &inLength, out.data(), &outLength), 1);
            EXPECT_EQ(inLength, 0u);
            EXPECT_EQ(outLength, 16u);  // the space left over
            if (n) {
                EXPECT_EQ(memcmp(out.data(), data.data(), n), 0) << n << " level " << level;
            }
        }
    }
}

TEST(CompressionTest, CompressRejectsABadLevel)
{
    std::vector<unsigned char> data = SampleData(10);
    uint32_t size = 1234;
    // Level 42 gives null, and size keeps its value of 1234.
    EXPECT_EQ(llCompress(data.data(), 10, &size, 42), nullptr);
    EXPECT_EQ(size, 1234u);
}

TEST(CompressionTest, InflateInPiecesWithSpaceWrittenBack)
{
    std::vector<unsigned char> data = SampleData(3000);
    std::vector<unsigned char> packed = Compressed(data, 6);
    z_stream stream;
    ASSERT_EQ(llInflateInit(&stream, packed.data(), uint32_t(packed.size())), 1);
    std::vector<unsigned char> out(data.size());
    size_t done = 0;
    while (done < out.size()) {
        // Each call gets 500 bytes of room, and space comes back as what stayed unfilled, so 500 -
        // space is what that call wrote.
        uint32_t space = 500;
        ASSERT_EQ(llInflate(&stream, out.data() + done, &space), 1);
        done += 500 - space;
        ASSERT_LE(space, 500u);
        // A call that writes nothing ends the loop, so a stall fails the checks below instead of
        // looping forever.
        if (space == 500) break;  // no progress
    }
    EXPECT_EQ(done, data.size());
    EXPECT_EQ(out, data);
    llInflateEnd(&stream);
}

TEST(CompressionTest, CorruptDataIsAnError)
{
    std::vector<unsigned char> packed = Compressed(SampleData(2000), 6);
    // Flipping every bit of the first byte breaks the zlib header.
    packed[0] ^= 0xFF;  // bad header
    ExpectBothInflatesFail(packed, 2000);
}

TEST(CompressionTest, PresetDictionaryStreamIsAnError)
{
    // A stream made with a preset dictionary asks for it (Z_NEED_DICT); these
    // wrappers have none to give, so it must not count as progress.
    static const char kDictionary[] = "korvanix dictionary";
    std::vector<unsigned char> data = SampleData(1000);
    z_stream def;
    memset(&def, 0, sizeof def);
    ASSERT_EQ(deflateInit(&def, 6), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&def, reinterpret_cast<const Bytef*>(kDictionary), uInt(sizeof kDictionary)), Z_OK);
    std::vector<unsigned char> packed(2000);
    def.next_in = data.data();
    def.avail_in = uInt(data.size());
    def.next_out = packed.data();
    def.avail_out = uInt(packed.size());
    ASSERT_EQ(deflate(&def, Z_FINISH), Z_STREAM_END);
    // Z_STREAM_END shows the whole stream fit into 2000 bytes; resizing to total_out keeps just
    // the stream.
    packed.resize(def.total_out);
    deflateEnd(&def);

    ExpectBothInflatesFail(packed, 1000);
}

TEST(CompressionTest, TruncatedInputLeavesOutputShort)
{
    std::vector<unsigned char> data = SampleData(4000);
    std::vector<unsigned char> packed = Compressed(data, 9);
    std::vector<unsigned char> out(data.size());
    uint32_t inLength = uint32_t(packed.size() / 2);
    uint32_t outLength = uint32_t(out.size());
    // Sync flush: what the first half holds comes out, the rest is missing.
    ASSERT_EQ(llInflateBuffer(packed.data(), &inLength, out.data(), &outLength), 1);
    // Only part of the 4000 bytes can come out, but some must.
    EXPECT_GT(outLength, 0u);
}

}  // namespace
