// Sounds: StartSound with its SOUNDINFO, DefineSound, SoundStreamHead2 and
// SoundStreamBlock.
#include "movie/sound_info.h"
#include "movie/swf_flags.h"
#include "swf/flash_writer.h"

namespace {

// Format nibble by output encoding (0 PCM, 1 ADPCM, 2 MP3, 3 Nellymoser,
// 5 device sound).
uint32_t FormatNibble(int encoding)
{
    // Encodings other than 0, 1, 2, 3 and 5 fall to 0, so an unknown encoding still yields a
    // format nibble rather than failing.
    switch (encoding) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 2;
    case 3: return 6;
    case 5: return 15;
    default: return 0;
    }
}

// Groups each rate into one of three 2-bit classes by its family; a rate not listed, such as 7000,
// gives 0.
uint32_t RateBits(int sampleRate)
{
    switch (sampleRate) {
    case 8000:
    case 11025:
    case 12000: return 1;
    case 16000:
    case 22050:
    case 24000: return 2;
    case 32000:
    case 44100:
    case 48000: return 3;
    default: return 0;
    }
}

}  // namespace

// Packs bits 7-4 format, 3-2 rate, bit 1 for any sample size but 8, bit 0 for any channel count
// but 1. Example: encoding 2, 44100 Hz, 16 bits, stereo gives (2<<4)|(3<<2)|2|1 = 47, 0x2F.
uint8_t FlashWriterClass::SoundFormatByte(int encoding, int sampleRate, int sampleBits, int channels)
{
    return static_cast<uint8_t>((FormatNibble(encoding) << 4) | (RateBits(sampleRate) << 2) |
                                (sampleBits != 8 ? 2u : 0u) | (channels != 1 ? 1u : 0u));
}

void FlashWriterClass::WriteSoundInfo(const SoundInfo& info)
{
    // The envelope count is clamped to kSwfMaxEnvelopePoints; a null envelope or a count of zero
    // or less gives no envelope at all.
    const int points = info.envelope && info.envelopeCount > 0
                           ? (info.envelopeCount > kSwfMaxEnvelopePoints ? kSwfMaxEnvelopePoints : info.envelopeCount)
                           : 0;
    // The warning fires only when points are actually dropped; the kept points are the first ones
    // of the array.
    if (info.envelope && info.envelopeCount > kSwfMaxEnvelopePoints)
        Warn(u"Sound envelope of %i points cut to %i", static_cast<int>(info.envelopeCount), kSwfMaxEnvelopePoints);
    uint32_t flags = 0;
    // The stop style wins over any other bit; otherwise an odd style alone asks for no multiple
    // instances.
    if (info.style == AUDIO_INFO_STOP)
        flags |= SOUND_INFO_STOP;
    else if (info.style & 1)
        flags |= SOUND_INFO_NO_MULTIPLE;
    if (points > 0) flags |= SOUND_INFO_HAS_ENVELOPE;
    // A negative loop count, out point or in point means the field is absent; its flag and its
    // bytes are both left out.
    if (info.loopCount >= 0) flags |= SOUND_INFO_HAS_LOOPS;
    if (info.outPoint >= 0) flags |= SOUND_INFO_HAS_OUT_POINT;
    if (info.inPoint >= 0) flags |= SOUND_INFO_HAS_IN_POINT;
    // The optional fields follow the flags byte in a fixed order: in point, out point, loop count,
    // then the envelope. A reader relies on that order, so it must match the flag bits set above.
    FlushByte(flags);
    if (info.inPoint >= 0) WriteU32(static_cast<uint32_t>(info.inPoint));
    if (info.outPoint >= 0) WriteU32(static_cast<uint32_t>(info.outPoint));
    // The 16-bit field saturates rather than wraps, so 70000 loops are written as 65535.
    if (info.loopCount >= 0) WriteU16(info.loopCount >= 65535 ? 65535u : static_cast<uint32_t>(info.loopCount));
    if (points > 0) {
        // A count byte, then for each point a 32-bit position and 16-bit left and right levels.
        FlushByte(static_cast<uint32_t>(points));
        for (int i = 0; i < points; ++i) {
            WriteU32(info.envelope[i].position);
            WriteU16(info.envelope[i].left);
            WriteU16(info.envelope[i].right);
        }
    }
}

void FlashWriterClass::StartSound(uint32_t id, const SoundInfo& info)
{
    BeginTag(SWF_START_SOUND);
    WriteU16(SwfCapId(id));
    WriteSoundInfo(info);
    EndTag();
}

void FlashWriterClass::DefineSound(uint32_t id, int encoding, int sampleRate, int sampleBits, int channels,
                                   uint32_t sampleCount, int32_t seek, const uint8_t* data, uint32_t size)
{
    BeginTag(SWF_DEFINE_SOUND);
    WriteU16(SwfCapId(id));
    FlushByte(SoundFormatByte(encoding, sampleRate, sampleBits, channels));
    WriteU32(sampleCount);
    // Only encoding 2, MP3 by the table above, carries the 16-bit seek field; for the other
    // encodings seek is ignored.
    if (encoding == 2) WriteU16(static_cast<uint32_t>(seek));
    WriteBytes(data, size);
    EndTag();
}

void FlashWriterClass::SoundStreamHead(int encoding, int sampleRate, int sampleBits, int channels,
                                       uint32_t samplesPerFrame, int32_t latencySeek)
{
    // A device sound has no streaming form: its stream is announced as raw
    // PCM of the same rate, size and channels.
    const int streamEncoding = encoding == 5 ? 0 : encoding;
    const uint8_t format = SoundFormatByte(streamEncoding, sampleRate, sampleBits, channels);
    BeginTag(SWF_SOUND_STREAM_HEAD2);
    // The first byte keeps only the low nibble of the format byte (rate, size and channels); the
    // second byte is the full format with the codec.
    FlushByte(format & 0x0f);
    FlushByte(format);
    WriteU16(samplesPerFrame);
    // The latency seek follows only for MP3; the stream's codec is checked after the device-sound
    // substitution.
    if (streamEncoding == 2) WriteU16(static_cast<uint32_t>(latencySeek));
    EndTag();
}

void FlashWriterClass::SoundStreamBlock(int32_t sampleCount, int32_t seek, const uint8_t* data, uint32_t size)
{
    BeginTag(SWF_SOUND_STREAM_BLOCK);
    // A negative sample count or seek leaves its 16-bit field out, so the block body can be the
    // raw data alone.
    if (sampleCount >= 0) WriteU16(static_cast<uint32_t>(sampleCount));
    if (seek >= 0) WriteU16(static_cast<uint32_t>(seek));
    WriteBytes(data, size);
    EndTag();
}
