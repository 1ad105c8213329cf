// Sound files for the media tests: WAV, MP3 frames, Flash video and melodies
// built here byte by byte, test signals, and the Debian tools (Python's wave
// module, sox, ffmpeg) that make the others. A tool that is missing fails
// the test that needs it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/byte_writers.h"
#include "tests/foundation/temp_dir.h"

using Bytes = std::vector<uint8_t>;

inline void PutText(Bytes& b, const char* text)
{
    while (*text) b.push_back(uint8_t(*text++));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The test signal: 16-bit sample of frame k, channel c (the same formula as
// tests/media/data/make_wav.py).
inline int16_t Signal16(uint32_t k, uint32_t c) { return int16_t(((k * 37u + c * 1000u) % 65536u) - 32768); }
inline uint8_t Signal8(uint32_t k, uint32_t c) { return uint8_t((k * 7u + c * 100u) % 256u); }

inline Bytes SignalPcm(uint32_t frames, uint32_t bits, uint32_t channels)
{
    Bytes b;
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < channels; ++c) {
            if (bits == 8)
                b.push_back(Signal8(k, c));
            else
                Put16(b, uint16_t(Signal16(k, c)));
        }
    return b;
}

// The two-tone test signal (440 Hz and 1500 Hz, each at 0.45 of full
// scale; the second channel a quarter turn later) at time t seconds, as a
// fraction of full scale.
inline double TwoTone(double t, uint32_t c)
{
    const double pi = 3.14159265358979323846;
    const double shift = c * pi / 2;
    return 0.45 * std::sin(2 * pi * 440 * t + shift) + 0.45 * std::sin(2 * pi * 1500 * t + shift);
}
// frames of it at the rate, 16-bit interleaved.
inline Bytes TwoTonePcm(uint32_t rate, uint32_t frames, uint32_t channels)
{
    Bytes b;
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < channels; ++c)
            Put16(b, uint16_t(int16_t(std::lround(32767 * TwoTone(double(k) / rate, c)))));
    return b;
}
// SINAD in dB of 16-bit interleaved samples against the analytic two-tone
// signal at the rate, over the frames [first, end) (the rest of the signal
// and the error of every kind: noise, distortion, delay).
inline double TwoToneSinad(const uint8_t* pcm, uint32_t rate, uint32_t channels, uint32_t first, uint32_t end)
{
    double signal = 0, error = 0;
    for (uint32_t k = first; k < end; ++k)
        for (uint32_t c = 0; c < channels; ++c) {
            const uint8_t* at = pcm + (size_t(k) * channels + c) * 2;
            const double got = double(int16_t(uint16_t(at[0] | at[1] << 8)));
            const double want = 32767 * TwoTone(double(k) / rate, c);
            signal += want * want;
            error += (got - want) * (got - want);
        }
    return error > 0 ? 10 * std::log10(signal / error) : 200;
}

// A RIFF WAVE file: "fmt " (format tag, channels, rate, bits) and "data".
inline Bytes WavFile(uint32_t rate, uint32_t bits, uint32_t channels, const Bytes& data, uint32_t tag = 1)
{
    Bytes b;
    PutText(b, "RIFF");
    Put32(b, uint32_t(4 + 8 + 16 + 8 + data.size() + (data.size() & 1)));
    PutText(b, "WAVE");
    PutText(b, "fmt ");
    Put32(b, 16);
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    PutText(b, "data");
    Put32(b, uint32_t(data.size()));
    Append(b, data);
    if (data.size() & 1) b.push_back(0);
    return b;
}

// An MPEG audio frame header and zero bytes up to the frame's length (zero
// side information: a frame of silence any decoder takes). version: 3
// MPEG-1, 2 MPEG-2, 0 MPEG-2.5; layer bits 1 for layer III.
struct Mp3Spec {
    int version = 3;
    int layer = 1;
    int rateIndex = 0;  // 44100 / 22050 / 11025 by version
    int bitIndex = 9;   // 128 kbit/s (MPEG-1) or 80 (MPEG-2)
    int padding = 0;
    int mono = 0;
};
inline uint32_t Mp3Length(const Mp3Spec& s)
{
    static const uint32_t mpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const uint32_t mpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const uint32_t rates[3] = {44100, 48000, 32000};
    const uint32_t rate = rates[s.rateIndex] >> (s.version == 3 ? 0 : s.version == 2 ? 1 : 2);
    const uint32_t kbits = s.version == 3 ? mpeg1[s.bitIndex] : mpeg2[s.bitIndex];
    return (s.version == 3 ? 144u : 72u) * kbits * 1000u / rate + uint32_t(s.padding);
}
inline Bytes Mp3Frame(const Mp3Spec& s = Mp3Spec())
{
    Bytes b = {0xff, uint8_t(0xe0 | (s.version << 3) | (s.layer << 1) | 1),
               uint8_t((s.bitIndex << 4) | (s.rateIndex << 2) | (s.padding << 1)), uint8_t(s.mono ? 0xc0 : 0x00)};
    b.resize(Mp3Length(s), 0);
    return b;
}
inline Bytes Mp3Frames(int count, const Mp3Spec& s = Mp3Spec())
{
    Bytes b;
    for (int i = 0; i < count; ++i) Append(b, Mp3Frame(s));
    return b;
}
// An encoder's information frame as LAME and FFmpeg write it first in a
// file: a frame of no sound whose zero side information is followed by id
// ("Info" or "Xing"), the flags of its fields (frames, bytes, table of
// contents, quality) and those fields, and, with a vendor ("LAME3.100",
// "Lavc59.37"), the extension with the 12-bit delay and padding at its
// byte 21. crc: the header says a checksum follows it.
inline Bytes Mp3InfoFrame(const Mp3Spec& s, const char* id, uint32_t flags, const char* vendor, uint32_t delay,
                          uint32_t padding, bool crc = false)
{
    Bytes b = Mp3Frame(s);
    if (crc) b[1] &= 0xfe;
    const size_t side = s.version == 3 ? (s.mono ? 17 : 32) : (s.mono ? 9 : 17);
    size_t at = 4 + (crc ? 2 : 0) + side;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(id[i]);
    for (int i = 0; i < 4; ++i) b[at + 4 + i] = uint8_t(flags >> (24 - 8 * i));
    at += 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (vendor) {
        for (size_t i = 0; vendor[i] && i < 9; ++i) b[at + i] = uint8_t(vendor[i]);
        b[at + 21] = uint8_t(delay >> 4);
        b[at + 22] = uint8_t((delay & 0x0f) << 4 | (padding >> 8 & 0x0f));
        b[at + 23] = uint8_t(padding);
    }
    return b;
}

// An ID3v2 tag with a body of the given size (28-bit synch-safe size).
inline Bytes Id3Tag(uint32_t body)
{
    Bytes b;
    PutText(b, "ID3");
    b.push_back(3);
    b.push_back(0);
    b.push_back(0);
    b.push_back(uint8_t((body >> 21) & 0x7f));
    b.push_back(uint8_t((body >> 14) & 0x7f));
    b.push_back(uint8_t((body >> 7) & 0x7f));
    b.push_back(uint8_t(body & 0x7f));
    b.resize(10 + body, 0);
    return b;
}

// A Flash video file header (flags 4 with audio) and the size of the tag
// before the first; then tags from FlvTag.
inline Bytes FlvHeader(uint8_t flags)
{
    Bytes b;
    PutText(b, "FLV");
    b.push_back(1);
    b.push_back(flags);
    Put32BE(b, 9);
    Put32BE(b, 0);
    return b;
}
inline Bytes FlvTag(uint8_t type, const Bytes& data)
{
    Bytes b;
    b.push_back(type);
    Put24BE(b, uint32_t(data.size()));
    Put24BE(b, 0);
    b.push_back(0);
    Put24BE(b, 0);
    Append(b, data);
    Put32BE(b, uint32_t(11 + data.size()));
    return b;
}

inline void SaveFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline Bytes LoadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a command line of the Debian tools (output silenced); the test fails
// when it does not succeed, and names the package when the tool (the
// command's first word, a package of the same name) is missing.
inline ::testing::AssertionResult RunTool(const std::string& command)
{
    const std::string tool = command.substr(0, command.find(' '));
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0)
        return ::testing::AssertionFailure() << tool << " is not installed (scripts/install-deps.sh installs it)";
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "command failed (" << status << "): " << command;
}

// A WAV file of the test signal made by Python's wave module.
inline ::testing::AssertionResult PythonWav(const std::string& path, uint32_t rate, uint32_t bits, uint32_t channels,
                                            uint32_t frames)
{
    return RunTool("python3 " + std::string(KORVANIX_SOURCE_DIR) + "/tests/media/data/make_wav.py '" + path + "' " +
                   std::to_string(rate) + " " + std::to_string(bits) + " " + std::to_string(channels) + " " +
                   std::to_string(frames));
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
