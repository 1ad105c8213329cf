// Small files whose headers claim huge sizes: every reader refuses them (or
// reads what is there) without allocating what the claim names. Each case
// runs in a child process whose peak resident memory is measured; the
// claims are of gigabytes, the bound a few tens of megabytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/child_peak.h"
#include "image_fixtures.h"
#include "media/audio.h"
#include "media/bitmap.h"
#include "media/image_readers.h"
#include "media/platform_video_sources.h"
#include "media_test_support.h"
#include "sound_fixtures.h"
#include "video_fixtures.h"

using namespace mediatest;

namespace {

// Far below every claim, far above what reading a file of a few hundred
// bytes takes (sanitizer builds included).
constexpr double kMostGrowth = 64.0 * 1024 * 1024;

void PutBE32At(Bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (24 - 8 * k));
}

// A PNG of one gray pixel with a chunk after IHDR whose length field
// claims `length` bytes while the file ends a few bytes later.
Bytes PngClaiming(const char* type, uint32_t length)
{
    const Bytes good = fixtures::BuildPng(1, 1, 8, 0, {Bytes{7}});
    Bytes out(good.begin(), good.begin() + 33);  // signature and IHDR
    fixtures::Put32BE(out, length);
    out.insert(out.end(), type, type + 4);
    for (char c : std::string("Comment")) out.push_back(uint8_t(c));
    out.push_back(0);
    out.insert(out.end(), {'b', 'o', 'o', 'm'});
    return out;
}

// A 1 x 1 RGB TIFF with one more directory entry (tag, type, count) whose
// values are said to start at offset 8.
Bytes TiffWithEntry(uint16_t tag, uint16_t type, uint32_t count)
{
    Bytes t = fixtures::BuildTiff(1, 1, 3, Bytes{1, 2, 3});
    const size_t entries = t[8] | size_t(t[9]) << 8;
    Bytes entry;
    fixtures::Put16(entry, tag);
    fixtures::Put16(entry, type);
    fixtures::Put32(entry, count);
    fixtures::Put32(entry, 8);
    // Entries are sorted by tag: the new one goes last (its tag is the
    // largest), and every offset behind the directory moves by 12 bytes.
    const size_t end = 10 + 12 * entries;
    for (size_t e = 0; e < entries; ++e) {
        const size_t at = 10 + 12 * e;
        const uint32_t kind = t[at + 2] | uint32_t(t[at + 3]) << 8;
        const uint32_t n = t[at + 4] | uint32_t(t[at + 5]) << 8 | uint32_t(t[at + 6]) << 16 | uint32_t(t[at + 7]) << 24;
        const uint32_t size = n * (kind == 3 ? 2 : kind == 4 ? 4 : 1);
        const uint16_t entryTag = uint16_t(t[at] | t[at + 1] << 8);
        if (size > 4 || entryTag == 273) {  // an offset (the one strip's is inline)
            uint32_t v = t[at + 8] | uint32_t(t[at + 9]) << 8 | uint32_t(t[at + 10]) << 16 | uint32_t(t[at + 11]) << 24;
            if (v >= end) v += 12;
            for (int k = 0; k < 4; ++k) t[at + 8 + k] = uint8_t(v >> (8 * k));
        }
    }
    t.insert(t.begin() + long(end), entry.begin(), entry.end());
    t[8] = uint8_t(entries + 1);
    return t;
}

struct Claim {
    const char* name;
    std::function<Bytes(const TempDir&)> file;
    // Reads the file at the path; true when the result is the expected one.
    std::function<bool(const std::u16string&)> read;
    // Growth allowed beyond kMostGrowth: what a library keeps of what the
    // file really holds (0 for most).
    double libraryBytes = 0;
};

int LoadResult(const std::u16string& path)
{
    BitmapClass bitmap;
    int result = bitmap.Load(path.c_str(), 2);
    if (result == MEDIA_READ_OK) result = bitmap.EnsurePixels();
    return result;
}

bool ProbesAs(const std::u16string& path, int expected)
{
    uint32_t w = 0, h = 0, bits = 0, space = 0, native = 0, quality = 0, flags = 0;
    int32_t alpha = -1, media = 0;
    return ProbeImageFile(path.c_str(), &w, &h, &bits, &space, &alpha, &media, &native, &quality, &flags) == expected;
}

bool RefusedImage(const std::u16string& path) { return LoadResult(path) == MEDIA_READ_BAD_DATA; }

const std::vector<Claim>& Claims()
{
    static const std::vector<Claim> claims = {
        // A text chunk of 2 GiB in a 60-byte file: the library would
        // allocate (and clear) it before reading; probe and load refuse.
        {"png_text_chunk", [](const TempDir&) { return PngClaiming("tEXt", 0x7FFFFFF0u); },
         [](const std::u16string& p) { return RefusedImage(p) && ProbesAs(p, MEDIA_READ_BAD_DATA); }},
        {"png_compressed_text_chunk", [](const TempDir&) { return PngClaiming("zTXt", 0x7FFFFFF0u); }, RefusedImage},
        {"png_profile_chunk", [](const TempDir&) { return PngClaiming("iCCP", 0x7FFFFFF0u); }, RefusedImage},
        {"png_unknown_chunk", [](const TempDir&) { return PngClaiming("prVt", 0x7FFFFFF0u); }, RefusedImage},
        // 8192 x 8192 pixels of 24 bits (192 MiB) with no pixel data.
        {"bmp_rows",
         [](const TempDir&) {
             fixtures::Bmp b;
             b.width = 8192;
             b.height = 8192;
             b.pixels = Bytes(12, 0);
             return fixtures::BuildBmp(b);
         },
         RefusedImage},
        // A GIF frame of 65535 x 65535 on a screen of the same size.
        {"gif_frame",
         [](const TempDir&) {
             fixtures::GifFrame f;
             f.width = 65535;
             f.height = 65535;
             f.indices = {0, 1, 0, 1};
             return fixtures::BuildGif(65535, 65535, {0, 0, 0, 255, 255, 255}, {f});
         },
         RefusedImage},
        // A chunk of the own container that claims 4 GiB.
        {"bag_chunk",
         [](const TempDir&) {
             Bytes b = fixtures::BagHeader();
             fixtures::Append(b, fixtures::BagChunk(4, 1, Bytes(12, 9), 0xFFFFFFF0u));
             return b;
         },
         RefusedImage},
        // A JPEG whose frame header claims 65500 x 65500 pixels.
        {"jpeg_frame",
         [](const TempDir& dir) {
             Bytes j = Cjpeg(dir, 8, 8, "-quality 80");
             for (size_t i = 2; i + 9 < j.size(); ++i)
                 if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
                     j[i + 5] = 0xFF, j[i + 6] = 0xDC, j[i + 7] = 0xFF, j[i + 8] = 0xDC;
                     break;
                 }
             return j;
         },
         RefusedImage},
        // A TIFF of 1 x 1 pixels whose strip claims 2 GiB.
        {"tiff_strip",
         [](const TempDir&) {
             Bytes t = fixtures::BuildTiff(1, 1, 3, Bytes{1, 2, 3});
             // The strip byte count entry (tag 279) of the first directory.
             const size_t count = t[8] | size_t(t[9]) << 8;
             for (size_t e = 0; e < count; ++e) {
                 const size_t at = 10 + 12 * e;
                 if ((t[at] | t[at + 1] << 8) == 279) {
                     const uint32_t v = 0x7FFFFFF0u;
                     for (int k = 0; k < 4; ++k) t[at + 8 + k] = uint8_t(v >> (8 * k));
                 }
             }
             return t;
         },
         [](const std::u16string& p) {
             const int result = LoadResult(p);
             return result == MEDIA_READ_OK || result == MEDIA_READ_BAD_DATA;
         }},
        // A WAV data chunk that claims 4 GiB of samples and holds 16 bytes.
        {"wav_data",
         [](const TempDir&) {
             Bytes w = ::WavFile(22050, 16, 1, Bytes(16, 3));
             PutBE32At(w, 40, 0xF0FFFFFFu);  // little-endian 0xFFFFFFF0
             return w;
         },
         [](const std::u16string& p) {
             AudioClass sound;
             return sound.LoadFile(p.c_str()) == AUDIO_LOAD_BAD_DATA;
         }},
        // 15,000 samples at 1 Hz: stored at 5512 Hz they would be 79 MiB.
        {"wav_rate_1hz", [](const TempDir&) { return ::WavFile(1, 8, 1, Bytes(15000, 0x80)); },
         [](const std::u16string& p) {
             AudioClass sound;
             return sound.LoadFile(p.c_str()) == AUDIO_LOAD_UNSUPPORTED;
         }},
        // TIFF directories: an unknown tag of 2 GiB of values, an XMP packet
        // of 2 GiB, both pointing into a file of 150 bytes.
        {"tiff_tag_values", [](const TempDir&) { return TiffWithEntry(65000, 4, 0x20000000u); },
         [](const std::u16string& p) {
             const int result = LoadResult(p);
             return result == MEDIA_READ_OK || result == MEDIA_READ_BAD_DATA;
         }},
        {"tiff_xmp_packet", [](const TempDir&) { return TiffWithEntry(700, 1, 0x7FFFFFF0u); },
         [](const std::u16string& p) {
             const int result = LoadResult(p);
             return result == MEDIA_READ_OK || result == MEDIA_READ_BAD_DATA;
         }},
        // A QuickTime table naming a million pictures that all share the
        // same three bytes.
        {"mov_shared_chunks", [](const TempDir&) { return videofixtures::SharedChunksMov(1000, 1000); },
         [](const std::u16string& p) {
             QTVideoSourceClass source;
             return source.Open(p.c_str()) == 0;
         },
         // FFmpeg's index of the million pictures the tables do name (about
         // 24 bytes each, more under the sanitizers), made before a packet
         // is read.
         64.0 * 1024 * 1024},
        // 84 KB whose tables claim 20 million samples: FFmpeg's own index
        // of them would take 480 MB.
        {"mov_claimed_samples", [](const TempDir&) { return videofixtures::SharedChunksMov(20000, 1000); },
         [](const std::u16string& p) {
             QTVideoSourceClass source;
             return source.Open(p.c_str()) == 0;
         }},
    };
    return claims;
}

class ClaimedSizes : public ::testing::TestWithParam<size_t> {};

}  // namespace

TEST_P(ClaimedSizes, AreRefusedWithinBoundedMemory)
{
    const Claim& claim = Claims()[GetParam()];
    TempDir dir;
    const Bytes bytes = claim.file(dir);
    ASSERT_FALSE(bytes.empty()) << claim.name;
    ASSERT_LT(bytes.size(), 100000u) << claim.name;
    WriteFile(dir.file("claim"), bytes);
    const std::u16string path = dir.wide("claim");
    const double growth = ChildGrowthBytes([&] { return claim.read(path); });
    ASSERT_GE(growth, 0) << claim.name << ": the read did not end as expected";
    EXPECT_LT(growth, kMostGrowth + claim.libraryBytes) << claim.name;
}

INSTANTIATE_TEST_SUITE_P(Readers, ClaimedSizes, ::testing::Range(size_t(0), Claims().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Claims()[info.param].name);
                         });
