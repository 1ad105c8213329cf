// MPEG audio frame headers as the sound character takes them: layer III at
// 11025, 22050 or 44100 Hz (the rates a Flash movie can carry), and the
// ID3v2 tags that may stand before or between the frames.
#pragma once

#include <cstdint>

struct Mp3FrameHeader {
    uint32_t sampleRate;  // Hz
    uint32_t bitRate;     // kbit/s
    uint32_t length;      // bytes of the whole frame, header and padding included
    uint32_t samples;     // sample frames: 1152 for MPEG-1, 576 for MPEG-2 and 2.5
    uint32_t channels;    // 1 for single channel, else 2
};

// 1 when the four bytes start with the sync pattern (0xFF and a byte above 0xDF).
inline int Mp3HasSync(const uint8_t* bytes) { return bytes[0] == 0xff && bytes[1] > 0xdf; }
// 1 when the bytes start an ID3v2 tag ("ID3").
inline int Mp3IsId3(const uint8_t* bytes) { return bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3'; }
// Bytes of an ID3v2 tag from its 10-byte header: 10 + the 28-bit size.
uint32_t Mp3Id3Length(const uint8_t* header);

// Reads the four header bytes (which start with the sync pattern): 1 and the
// header; -3 for a reserved version, a layer other than III or a rate a
// movie cannot carry (for such a rate the header is filled all the same, so
// that a reader can tell a real frame from junk); -2 for a reserved rate or
// bit-rate index. The length is 0 unless the header was filled.
int Mp3ParseHeader(const uint8_t* bytes, Mp3FrameHeader* header);
