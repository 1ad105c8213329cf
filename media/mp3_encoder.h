// MP3 encoding of a PCM sound, with LAME through FFmpeg's libmp3lame encoder
// (in Debian's libavcodec), for encoding="mp3".
#pragma once

#include <cstdint>

class AudioClass;

// The bit rate a PCM sound is encoded at, kbit/s: 16 a channel at 11025 Hz,
// 32 at 22050 Hz, 64 at 44100 Hz (about an eleventh of 16-bit PCM); 0 for
// a rate MP3 cannot carry in a Flash movie (5512 Hz).
uint32_t Mp3BitRate(uint32_t sampleRate, uint32_t channels);

// Encodes the PCM sound pcm into out (emptied first): MP3 frames at the same
// rate and channels, whose first decoded leadSamples samples come before the
// sound (the encoder's delay and the decoder's), and whose trailSamples
// after it. 1; 0 when the encoder cannot be loaded or refuses the sound
// (out is empty then); -4 when memory runs out.
int EncodeMp3Sound(const AudioClass& pcm, AudioClass* out);
