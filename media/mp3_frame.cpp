/*
 * Reads MPEG audio layer III frame headers and ID3v2 tag sizes. Bit rates come from one table for
 * MPEG-1 and another for MPEG-2 and 2.5, and sample rates from a base table shifted right by the
 * version.
 */
#include "media/mp3_frame.h"

namespace {

// Layer III bit rates (kbit/s) by index; 0 and 15 are not rates.
constexpr uint32_t kMpeg1Rates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint32_t kMpeg2Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr uint32_t kBaseSampleRates[3] = {44100, 48000, 32000};

}  // namespace

uint32_t Mp3Id3Length(const uint8_t* header)
{
    // Each size byte gives only its low 7 bits: size bytes 0, 0, 2, 1 give 2 << 7 | 1 = 257, so
    // the tag spans 267 bytes.
    return 10u + ((uint32_t(header[6] & 0x7f) << 21) | (uint32_t(header[7] & 0x7f) << 14) |
                  (uint32_t(header[8] & 0x7f) << 7) | uint32_t(header[9] & 0x7f));
}

int Mp3ParseHeader(const uint8_t* bytes, Mp3FrameHeader* header)
{
    header->length = 0;
    const uint32_t version = (bytes[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    if (version == 1) return -3;
    // The shift halves the base rate for MPEG-2 and quarters it for 2.5: 44100 becomes 22050 or
    // 11025.
    const int shift = version == 3 ? 0 : version == 2 ? 1 : 2;
    if (((bytes[1] >> 1) & 3) != 1) return -3;  // layer III
    const uint32_t rateIndex = (bytes[2] >> 2) & 3;
    if (rateIndex == 3) return -2;
    const uint32_t bitIndex = bytes[2] >> 4;
    if (bitIndex == 0 || bitIndex == 15) return -2;
    const uint32_t rate = kBaseSampleRates[rateIndex] >> shift;
    const int mpeg1 = version == 3;
    const uint32_t kbits = mpeg1 ? kMpeg1Rates[bitIndex] : kMpeg2Rates[bitIndex];
    header->sampleRate = rate;
    header->bitRate = kbits;
    // Example: MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, plus 1
    // when the padding bit is set.
    header->length = (mpeg1 ? 144u : 72u) * kbits * 1000u / rate + ((bytes[2] >> 1) & 1);
    header->samples = mpeg1 ? 1152 : 576;
    header->channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    // The header is filled before the rate check, so 48000 Hz returns -3 with a valid length.
    return rate == 11025 || rate == 22050 || rate == 44100 ? 1 : -3;
}
