/*
 * Gives the AudioSourceClass base its state and buffered reading. Subclasses supply Decode, which
 * appends decoded frames. ReadFrames serves frames from the decoded buffer, dropping frames before
 * position and decoding only what is missing. Read wraps SetPosition, ReadFrames and EndRead.
 * RestartBuffer empties the buffer when a subclass moves to a new frame.
 */
#include "media/audio_source.h"

AudioSourceClass::AudioSourceClass()
    : firstSample(0),
      firstFrame(0),
      startTime(0),
      streamSamples(0),
      totalFrames(0),
      duration(0),
      position(0),
      bufferStart(0),
      buffered(0),
      decoded(65536, 65536, 1.5f),
      encoding(AUDIO_SOURCE_PCM),
      channels(0),
      sampleRate(0),
      inputFrameBytes(0),
      outputFrameBytes(0),
      inputSampleBytes(0),
      outputSampleBytes(0),
      microsecondsPerFrame(0.0),
      open(0),
      failure(AUDIO_SOURCE_OK)
{
}

AudioSourceClass::~AudioSourceClass() = default;

// Leaves no frames buffered, so the next ReadFrames decodes from this frame.
void AudioSourceClass::RestartBuffer(uint32_t frame)
{
    decoded.mclear();
    position = frame;
    bufferStart = frame;
    buffered = 0;
}

int32_t AudioSourceClass::Read(uint32_t start, uint32_t count, MFileClass* out)
{
    if (!SetPosition(start)) return -1;
    const int32_t frames = ReadFrames(count, out);
    EndRead();
    return frames;
}

int AudioSourceClass::EndRead() { return 1; }

int32_t AudioSourceClass::ReadFrames(uint32_t count, MFileClass* out)
{
    const uint32_t f = outputFrameBytes;
    if (!open || !f || !out) return -1;
    // Caps count so the bytes written fit an int32, e.g. with 4-byte frames, 536870911 frames.
    if (count > 0x7fffffffu / f) count = 0x7fffffffu / f;
    const uint64_t wanted = uint64_t(position) + count;
    // For example, bufferStart 100, buffered 50, position 120 and count 100: 120 + 100 > 150, so
    // 20 frames are dropped and 70 frames' bytes are decoded.
    if (uint64_t(bufferStart) + buffered < wanted) {
        if (bufferStart < position) {
            // The drop never exceeds the frames held, even when position is past the buffer's end.
            const uint32_t drop = position - bufferStart < buffered ? position - bufferStart : buffered;
            decoded.mdelete(0, drop * f);
            buffered -= drop;
            bufferStart += drop;
        }
        const uint64_t missing = wanted - (uint64_t(bufferStart) + buffered);
        // Cutting back to whole frames discards any partial frame, so the newly decoded bytes
        // follow the last whole frame.
        decoded.mseek(buffered * f);
        decoded.mtruncate(buffered * f);
        const int64_t got = Decode(static_cast<uint32_t>(missing * f), &decoded);
        if (got < 0) return -1;
        buffered = decoded.size / f;
    }
    // A position before the buffer, or at or past its end after decoding, gives 0 frames: the end
    // of the sound.
    if (position < bufferStart) return 0;
    const uint32_t skip = position - bufferStart;
    if (skip >= buffered) return 0;
    const uint32_t k = buffered - skip < count ? buffered - skip : count;
    if (out->mwrite(decoded.mgetstartpointer() + uint64_t(skip) * f, k * f) != k * f) return -1;
    position += k;
    return static_cast<int32_t>(k);
}

void AudioSourceClass::GetInfo(uint32_t* frames, uint32_t* durationMs, uint32_t* encodingOut, uint32_t* channelCount,
                               uint32_t* rate, uint32_t* bits, double* perFrame) const
{
    if (frames) *frames = totalFrames;
    if (durationMs) *durationMs = duration;
    if (encodingOut) *encodingOut = encoding;
    if (channelCount) *channelCount = channels;
    if (rate) *rate = sampleRate;
    // Bits come from the output sample width, not the input width.
    if (bits) *bits = uint32_t(outputSampleBytes) * 8;
    if (perFrame) *perFrame = microsecondsPerFrame;
}
