// Video files for the tests, the player check and the benchmark: AVI files of
// uncompressed 24-bit frames written here byte by byte (exact pixels, and
// damaged or truncated on purpose), and the movies Debian's ffmpeg makes
// from them (MJPEG, MPEG-4 Part 2 with B-frames, QuickTime) with a sound
// track of its own. A missing ffmpeg fails the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/media/image_fixtures.h"

namespace videofixtures {

using fixtures::Bytes;
using fixtures::Put16;
using fixtures::Put32;

struct Rgb {
    uint8_t r, g, b;
};

// Colours of the seconds of a test video: second s shows kSecondColors[s % 6].
constexpr Rgb kSecondColors[6] = {{230, 30, 30},  {30, 200, 40},  {40, 60, 220},
                                  {240, 220, 20}, {20, 210, 220}, {220, 40, 200}};

inline void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A picture of w x h pixels, R, G, B, top row first.
struct Picture {
    uint32_t width = 0, height = 0;
    Bytes rgb;
    Rgb At(uint32_t x, uint32_t y) const
    {
        const size_t i = (size_t(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

inline Picture Filled(uint32_t w, uint32_t h, Rgb c)
{
    Picture p;
    p.width = w;
    p.height = h;
    for (uint32_t i = 0; i < w * h; ++i) {
        p.rgb.push_back(c.r);
        p.rgb.push_back(c.g);
        p.rgb.push_back(c.b);
    }
    return p;
}

// Four quarters that tell rows and colour channels apart: red top left,
// green top right, blue bottom left; the bottom right quarter carries the
// frame number k in its red channel (k, 255 - k, 128).
inline Picture Quarters(uint32_t w, uint32_t h, uint32_t k)
{
    Picture p = Filled(w, h, {0, 0, 0});
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            Rgb c = !bottom ? (!right ? Rgb{255, 0, 0} : Rgb{0, 255, 0})
                            : (!right ? Rgb{0, 0, 255} : Rgb{uint8_t(k), uint8_t(255 - k), 128});
            const size_t i = (size_t(y) * w + x) * 3;
            p.rgb[i] = c.r;
            p.rgb[i + 1] = c.g;
            p.rgb[i + 2] = c.b;
        }
    return p;
}

// The data of an uncompressed 24-bit AVI frame: rows bottom up, B, G, R,
// each row padded to 4 bytes.
inline Bytes DibRows(const Picture& p)
{
    const uint32_t pitch = (p.width * 3 + 3) & ~3u;
    Bytes b(size_t(pitch) * p.height, 0);
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t* row = b.data() + size_t(p.height - 1 - y) * pitch;
        for (uint32_t x = 0; x < p.width; ++x) {
            const Rgb c = p.At(x, y);
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    return b;
}

// An AVI file of one uncompressed 24-bit video stream of w x h pixels at
// rate / scale frames per second: one chunk per frame (given as stored,
// so a test may damage one), with an index.
inline Bytes BuildAvi(uint32_t w, uint32_t h, uint32_t rate, uint32_t scale, const std::vector<Bytes>& chunks)
{
    const uint32_t frameBytes = ((w * 3 + 3) & ~3u) * h;
    Bytes avih;
    Put32(avih, uint32_t(uint64_t(1000000) * scale / rate));
    Put32(avih, frameBytes * rate / scale);
    Put32(avih, 0);
    Put32(avih, 0x10);  // has an index
    Put32(avih, uint32_t(chunks.size()));
    Put32(avih, 0);
    Put32(avih, 1);
    Put32(avih, frameBytes);
    Put32(avih, w);
    Put32(avih, h);
    for (int i = 0; i < 4; ++i) Put32(avih, 0);

    Bytes strh;
    PutTag(strh, "vids");
    PutTag(strh, "DIB ");
    Put32(strh, 0);
    Put16(strh, 0);
    Put16(strh, 0);
    Put32(strh, 0);
    Put32(strh, scale);
    Put32(strh, rate);
    Put32(strh, 0);
    Put32(strh, uint32_t(chunks.size()));
    Put32(strh, frameBytes);
    Put32(strh, 0xffffffffu);
    Put32(strh, 0);
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, w);
    Put16(strh, h);

    Bytes strf;
    Put32(strf, 40);
    Put32(strf, w);
    Put32(strf, h);
    Put16(strf, 1);
    Put16(strf, 24);
    Put32(strf, 0);
    Put32(strf, frameBytes);
    for (int i = 0; i < 4; ++i) Put32(strf, 0);

    auto chunk = [](Bytes& out, const char* tag, const Bytes& body) {
        PutTag(out, tag);
        Put32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        if (body.size() & 1) out.push_back(0);
    };
    auto list = [&](Bytes& out, const char* type, const Bytes& body) {
        PutTag(out, "LIST");
        Put32(out, uint32_t(body.size() + 4));
        PutTag(out, type);
        out.insert(out.end(), body.begin(), body.end());
    };
    Bytes strl;
    chunk(strl, "strh", strh);
    chunk(strl, "strf", strf);
    Bytes hdrl;
    chunk(hdrl, "avih", avih);
    list(hdrl, "strl", strl);

    Bytes movi, idx1;
    for (const Bytes& c : chunks) {
        PutTag(idx1, "00db");
        Put32(idx1, 0x10);
        Put32(idx1, uint32_t(movi.size() + 4));
        Put32(idx1, uint32_t(c.size()));
        chunk(movi, "00db", c);
    }
    Bytes body;
    PutTag(body, "AVI ");
    list(body, "hdrl", hdrl);
    list(body, "movi", movi);
    chunk(body, "idx1", idx1);
    Bytes file;
    PutTag(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// An uncompressed AVI of the pictures.
inline Bytes RawAvi(const std::vector<Picture>& pictures, uint32_t rate, uint32_t scale = 1)
{
    std::vector<Bytes> chunks;
    for (const Picture& p : pictures) chunks.push_back(DibRows(p));
    return BuildAvi(pictures[0].width, pictures[0].height, rate, scale, chunks);
}

// n frames at fps whose colour is that of their second.
inline std::vector<Picture> SecondsPictures(uint32_t w, uint32_t h, uint32_t fps, uint32_t n)
{
    std::vector<Picture> out;
    for (uint32_t k = 0; k < n; ++k) out.push_back(Filled(w, h, kSecondColors[(k / fps) % 6]));
    return out;
}

// --- QuickTime files whose tables re-read the same bytes ------------------------------

inline void Box(Bytes& out, const char* type, const Bytes& body)
{
    fixtures::Put32BE(out, uint32_t(body.size() + 8));
    PutTag(out, type);
    out.insert(out.end(), body.begin(), body.end());
}

inline Bytes Zeros(size_t n) { return Bytes(n, 0); }

// A QuickTime movie of one uncompressed 1 x 1 video track at 25 frames a
// second whose sample tables name chunks x perChunk pictures of 3 bytes
// while the file holds perChunk of them: every chunk starts at the same
// offset. A small file that stands for a great many packets.
inline Bytes SharedChunksMov(uint32_t chunks, uint32_t perChunk)
{
    using fixtures::Put32BE;
    auto be16 = [](Bytes& b, uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    const uint32_t samples = chunks * perChunk;
    Bytes ftyp;
    PutTag(ftyp, "qt  ");
    Put32BE(ftyp, 0x200);
    PutTag(ftyp, "qt  ");
    Bytes out;
    Box(out, "ftyp", ftyp);
    Bytes pixels;
    for (uint32_t i = 0; i < perChunk; ++i) pixels.insert(pixels.end(), {uint8_t(i * 7), 90, 200});
    const uint32_t dataAt = uint32_t(out.size()) + 8;
    Box(out, "mdat", pixels);

    Bytes matrix;
    for (uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) Put32BE(matrix, v);
    Bytes mvhd = Zeros(12);
    Put32BE(mvhd, 25);       // time scale
    Put32BE(mvhd, samples);  // duration
    Put32BE(mvhd, 0x10000);
    be16(mvhd, 0x100);
    fixtures::Append(mvhd, Zeros(10));
    fixtures::Append(mvhd, matrix);
    fixtures::Append(mvhd, Zeros(24));
    Put32BE(mvhd, 2);
    Bytes tkhd;
    Put32BE(tkhd, 3);  // enabled, in the movie
    fixtures::Append(tkhd, Zeros(8));
    Put32BE(tkhd, 1);  // track id
    Put32BE(tkhd, 0);
    Put32BE(tkhd, samples);
    fixtures::Append(tkhd, Zeros(16));
    fixtures::Append(tkhd, matrix);
    Put32BE(tkhd, 1u << 16);
    Put32BE(tkhd, 1u << 16);
    Bytes mdhd = Zeros(12);
    Put32BE(mdhd, 25);
    Put32BE(mdhd, samples);
    Put32BE(mdhd, 0);
    Bytes hdlr = Zeros(4);
    PutTag(hdlr, "mhlr");
    PutTag(hdlr, "vide");
    fixtures::Append(hdlr, Zeros(13));
    Bytes vmhd;
    Put32BE(vmhd, 1);
    fixtures::Append(vmhd, Zeros(8));
    Bytes alis;
    Put32BE(alis, 1);  // the data is in this file
    Bytes dref = Zeros(4);
    Put32BE(dref, 1);
    Box(dref, "alis", alis);
    Bytes dinf;
    Box(dinf, "dref", dref);
    Bytes entry = Zeros(6);
    be16(entry, 1);  // data reference
    fixtures::Append(entry, Zeros(16));
    be16(entry, 1);  // width
    be16(entry, 1);  // height
    Put32BE(entry, 72u << 16);
    Put32BE(entry, 72u << 16);
    Put32BE(entry, 0);
    be16(entry, 1);
    fixtures::Append(entry, Zeros(32));
    be16(entry, 24);      // depth
    be16(entry, 0xFFFF);  // no colour table
    Bytes stsd = Zeros(4);
    Put32BE(stsd, 1);
    Box(stsd, "raw ", entry);
    Bytes stts = Zeros(4);
    for (uint32_t v : {1u, samples, 1u}) Put32BE(stts, v);
    Bytes stsc = Zeros(4);
    for (uint32_t v : {1u, 1u, perChunk, 1u}) Put32BE(stsc, v);
    Bytes stsz = Zeros(4);
    Put32BE(stsz, 3);
    Put32BE(stsz, samples);
    Bytes stco = Zeros(4);
    Put32BE(stco, chunks);
    for (uint32_t i = 0; i < chunks; ++i) Put32BE(stco, dataAt);
    Bytes stbl;
    Box(stbl, "stsd", stsd);
    Box(stbl, "stts", stts);
    Box(stbl, "stsc", stsc);
    Box(stbl, "stsz", stsz);
    Box(stbl, "stco", stco);
    Bytes minf;
    Box(minf, "vmhd", vmhd);
    Box(minf, "dinf", dinf);
    Box(minf, "stbl", stbl);
    Bytes mdia;
    Box(mdia, "mdhd", mdhd);
    Box(mdia, "hdlr", hdlr);
    Box(mdia, "minf", minf);
    Bytes trak;
    Box(trak, "tkhd", tkhd);
    Box(trak, "mdia", mdia);
    Bytes moov;
    Box(moov, "mvhd", mvhd);
    Box(moov, "trak", trak);
    Box(out, "moov", moov);
    return out;
}

inline bool SaveBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Runs ffmpeg quietly with the arguments; true when it succeeded.
inline bool Ffmpeg(const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -y -loglevel error " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The pictures of a raw AVI recoded by ffmpeg (video options such as
// "-c:v mjpeg -q:v 2"), with a sine tone of the given length as its sound
// track when audio options are given (such as "-c:a pcm_s16le"); audioDelay
// seconds of nothing come before the tone.
inline bool Recode(const std::string& rawAvi, const std::string& out, const std::string& videoOptions,
                   const std::string& audioOptions = "", double toneSeconds = 0, double audioDelay = 0)
{
    std::string args = "-i '" + rawAvi + "'";
    if (!audioOptions.empty()) {
        if (audioDelay > 0) args += " -itsoffset " + std::to_string(audioDelay);
        args += " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + std::to_string(toneSeconds);
        args += " -map 0:v -map 1:a " + audioOptions;
    }
    return Ffmpeg(args + " " + videoOptions + " '" + out + "'");
}

}  // namespace videofixtures
