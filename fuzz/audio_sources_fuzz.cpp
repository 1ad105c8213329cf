// Fuzzes the audio sources over FFmpeg: whatever a file holds, opening it
// in either role gives an answer, reading gives whole frames, and nothing
// crashes, hangs or leaks in our code.
//
// Input: the first byte picks the role (even: AVI, odd: QuickTime) and, in
// its upper bits, a position to read from after the first pass; the rest is
// the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/fuzz_text.h"
#include "media/platform_audio_sources.h"

namespace {

using fuzz::Check;

// Frames read at the most per input: a small file may unpack into hours.
constexpr uint32_t kMaxFrames = 1 << 20;

void ReadAll(AudioSourceClass& source, uint32_t start)
{
    if (!source.SetPosition(start)) return;
    MFileClass piece;
    uint32_t total = 0;
    while (total < kMaxFrames) {
        piece.mclear();
        const int32_t got = source.ReadFrames(32768, &piece);
        if (got <= 0) break;
        Check(piece.size == uint32_t(got) * source.outputFrameBytes);
        total += uint32_t(got);
        if (got < 32768) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::u16string path = fuzz::WriteInputFile("/tmp/korvanix-audio-fuzz-XXXXXX", data + 1, size - 1);
    if (path.empty()) return 0;

    AVIAudioSourceClass avi;
    QTAudioSourceClass quickTime;
    AudioSourceClass& source = (data[0] & 1) ? static_cast<AudioSourceClass&>(quickTime) : avi;
    if (!source.Open(path.c_str())) {
        Check(source.OpenFailure() != AUDIO_SOURCE_OK);
        return 0;
    }
    Check(source.channels > 0 && source.sampleRate > 0 && source.outputFrameBytes > 0);
    ReadAll(source, 0);
    ReadAll(source, uint32_t(data[0] >> 1) * 997);
    source.Close();
    return 0;
}
