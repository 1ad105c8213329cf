// The sound character's format and feed: bytes come in pieces of any size
// and are cut into PCM runs, MP3 frames, Nellymoser blocks or one melody.
#include <cstring>
#include <new>

#include "media/audio.h"
#include "media/audio_internal.h"
#include "media/audio_resampler.h"
#include "media/mp3_frame.h"

namespace {

// Each Nellymoser block is cut as its own 64-byte frame counted as 256 sample frames; a tail
// shorter than a block waits in the work buffer for the next piece.
constexpr uint32_t kNellymoserBlockBytes = 64;
constexpr uint32_t kNellymoserBlockSamples = 256;

// Appends target frames [first, first + count) of a nearest-earlier
// resampling that gives target frame j the source frame floor(j * num / den);
// the piece holds the source frames [base, base + n) (n > 0). 1, 0 when
// memory runs out or the block would pass 4 GiB.
int AppendNearest(const uint8_t* data, uint32_t n, uint64_t base, uint64_t first, uint64_t count, uint64_t num,
                  uint64_t den, uint32_t frameBytes, MFileClass& out)
{
    // The byte count is formed in 64 bits so that count times frameBytes cannot wrap before the 4
    // GiB check.
    const uint64_t bytes = count * frameBytes;
    if (bytes > 0xffffffffu) return 0;
    uint8_t* at = AudioAppendRoom(out, static_cast<uint32_t>(bytes));
    if (!at) return 0;
    // q and r are the quotient and remainder of first * num / den; adding num / den and carrying
    // the remainder gives floor(j * num / den) for each following j with no multiply per frame.
    // With num 11025 and den 22050, stepQ is 0 and stepR 11025, so the source frames taken are 0,
    // 0, 1, 1, 2 and so on.
    uint64_t q = first * num / den;
    uint64_t r = first * num % den;
    const uint64_t stepQ = num / den;
    const uint64_t stepR = num % den;
    for (uint64_t k = 0; k < count; ++k) {
        // The source index is made relative to the piece and clamped: a target frame whose source
        // lies before the piece takes its first frame, one past its end takes its last.
        uint64_t source = q >= base ? q - base : 0;
        if (source >= n) source = n - 1;
        std::memcpy(at, data + source * frameBytes, frameBytes);
        at += frameBytes;
        q += stepQ;
        r += stepR;
        if (r >= den) {
            ++q;
            r -= den;
        }
    }
    return 1;
}

}  // namespace

// The whole block as one piece starting at frame 0: sourceFrames 3 and targetFrames 6 give source
// frames 0, 0, 1, 1, 2, 2.
int ResampleNearest(const uint8_t* data, uint32_t sourceFrames, MFileClass* out, uint32_t targetFrames,
                    uint32_t frameBytes)
{
    // An empty source or target appends nothing and still counts as success.
    if (!sourceFrames || !targetFrames) return 1;
    return AppendNearest(data, sourceFrames, 0, 0, targetFrames, sourceFrames, targetFrames, frameBytes, *out);
}

int AudioClass::SetFormat(uint32_t encoding, uint32_t rate, uint32_t bits, uint32_t channelCount)
{
    // Checked before anything is stored, so a refused format leaves every field as it was.
    if ((bits != 8 && bits != 16) || (channelCount != 1 && channelCount != 2)) return -1;
    int result = 0;
    if (rate != 5512 && rate != 11025 && rate != 22050 && rate != 44100) {
        // A rate that is not standard rounds up to the next standard one, and anything above 22050
        // becomes 44100: 8000 gives 11025, 32000 and 48000 give 44100, and 1000 gives 5512.
        rate = rate > 22050 ? 44100 : rate > 11025 ? 22050 : rate > 5512 ? 11025 : 5512;
        result = static_cast<int>(rate);
    }
    sourceEncoding = encoding;
    sampleRate = rate;
    sampleBits = bits;
    channels = channelCount;
    // A new format starts the running resampling counts and the resampler afresh; counts left from
    // an earlier feed would shift every later ceiling.
    resampledIn = 0;
    resampledOut = 0;
    resampledFrom = 0;
    DropResampler();
    return result;
}

int AudioClass::AppendResampled(const uint8_t* data, uint32_t size, uint32_t sourceRate)
{
    const uint32_t frameBytes = sampleBits / 8 * channels;
    // Only whole sample frames of the piece are resampled; the caller passes a multiple of
    // frameBytes.
    const uint32_t n = size / frameBytes;
    if (!n) return 1;
    // Over the whole sound: the sound ends with ceil(in x rate / sourceRate)
    // frames, and no piece gives more than its share of them.
    const uint64_t in = resampledIn + n;
    // The ceiling of all source frames so far scaled to the sound's rate: from 8000 Hz to 11025
    // Hz, one frame in gives ceil(11025 / 8000) = 2 and 8000 frames give 11025.
    const uint64_t targetEnd = (in * sampleRate + sourceRate - 1) / sourceRate;
    // Kept so that FinishFeed can compute the same ceiling.
    resampledFrom = sourceRate;
    // The resampler is made on the first resampled piece; if it cannot be opened, resampleNearest
    // stays set so that later pieces do not retry and the whole sound uses one method.
    if (!resampler && !resampleNearest) {
        resampler = new (std::nothrow) AudioResampler();
        if (!resampler) return 0;
        if (!resampler->Open(sourceRate, sampleRate, sampleBits, channels)) {
            delete resampler;
            resampler = nullptr;
            resampleNearest = 1;
        }
    }
    // The nearest-earlier path appends exactly the frames up to the ceiling, so resampledOut
    // always equals it afterwards.
    if (!resampler) {
        if (!AppendNearest(data, n, resampledIn, resampledOut, targetEnd - resampledOut, sourceRate, sampleRate,
                           frameBytes, work))
            return 0;
        resampledIn = in;
        resampledOut = targetEnd;
        return 1;
    }
    // Convert appends to the work buffer and reports sample frames; the count before it marks
    // where this piece's output starts.
    const uint32_t before = work.size;
    const int64_t got = resampler->Convert(data, n, work);
    if (got < 0) return 0;
    const uint64_t room = targetEnd - resampledOut;
    const uint64_t kept = uint64_t(got) < room ? uint64_t(got) : room;
    // Output past the ceiling is cut off by shrinking the buffer, so the sound never holds more
    // frames than its share.
    work.size = before + static_cast<uint32_t>(kept) * frameBytes;
    work.position = work.size;
    resampledIn = in;
    resampledOut += kept;
    return 1;
}

int AudioClass::FinishFeed()
{
    // Without a live resampler nothing is held back: the nearest-earlier path already reached the
    // ceiling with each piece.
    if (!resampler) return 1;
    const uint32_t frameBytes = sampleBits / 8 * channels;
    const uint64_t targetEnd = (resampledIn * sampleRate + resampledFrom - 1) / resampledFrom;
    const uint32_t before = work.size;
    const int64_t got = resampler->Finish(work);
    // Dropped before the result is checked, so a failing Finish also releases it.
    DropResampler();
    if (got < 0) return AUDIO_LOAD_NO_MEMORY;
    const uint64_t room = targetEnd - resampledOut;
    const uint64_t kept = uint64_t(got) < room ? uint64_t(got) : room;
    work.size = before + static_cast<uint32_t>(kept) * frameBytes;
    work.position = work.size;
    // A filter that gave fewer frames than the sound's length: silence.
    const uint64_t missing = room - kept;
    if (missing) {
        if (missing * frameBytes > 0xffffffffu) return AUDIO_LOAD_NO_MEMORY;
        uint8_t* at = AudioAppendRoom(work, static_cast<uint32_t>(missing * frameBytes));
        if (!at) return AUDIO_LOAD_NO_MEMORY;
        std::memset(at, sampleBits == 8 ? 0x80 : 0, size_t(missing) * frameBytes);
    }
    resampledOut = targetEnd;
    // The frames completed here are then moved from the work buffer into the samples.
    return FeedPcm() < 0 ? AUDIO_LOAD_NO_MEMORY : 1;
}

int AudioClass::Feed(const void* data, uint32_t size, int32_t sourceRate)
{
    // Null data only reserves the space; the bytes are cut into frames later by FeedPending.
    if (!data) return ReserveFeed(size) ? 1 : AUDIO_LOAD_NO_MEMORY;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (sourceEncoding == AUDIO_ENCODING_RAW) {
        const uint32_t frameBytes = sampleBits / 8 * channels;
        // Zero when no bits or channels are set yet.
        if (!frameBytes) return -1;
        if (sourceRate > 0 && static_cast<uint32_t>(sourceRate) != sampleRate) {
            if (!AppendResampled(bytes, size, static_cast<uint32_t>(sourceRate))) return AUDIO_LOAD_NO_MEMORY;
            return FeedPcm();
        }
        // Whole frames go straight to the samples when nothing waits.
        if (!work.size) {
            // With frameBytes 4 and size 10, 8 bytes become a frame entry of 2 samples and 2 bytes
            // wait in the work buffer; a piece smaller than one frame returns 0.
            const uint32_t whole = size / frameBytes * frameBytes;
            if (whole && AddFrame(bytes, whole, whole / frameBytes) < 0) return AUDIO_LOAD_NO_MEMORY;
            if (whole == size) return whole ? 1 : 0;
            work.mclear();
            if (work.mwrite(bytes + whole, size - whole) != size - whole) return AUDIO_LOAD_NO_MEMORY;
            return whole ? 1 : 0;
        }
    }
    // Every other encoding, and PCM with bytes already waiting, is appended to the work buffer so
    // that a partial frame joins the bytes that complete it.
    uint8_t* at = AudioAppendRoom(work, size);
    if (!at) return AUDIO_LOAD_NO_MEMORY;
    if (size) std::memcpy(at, bytes, size);
    return FeedPending(size);
}

uint8_t* AudioClass::ReserveFeed(uint32_t size) { return AudioAppendRoom(work, size); }

// size is used only for a melody, whose piece becomes one frame; ADPCM, SOURCE and unknown
// encodings give -1.
int AudioClass::FeedPending(uint32_t size)
{
    switch (sourceEncoding) {
    case AUDIO_ENCODING_RAW: return FeedPcm();
    case AUDIO_ENCODING_MP3: return FeedMp3();
    case AUDIO_ENCODING_NELLYMOSER: return FeedNellymoser();
    case AUDIO_ENCODING_FLASHLITE: return FeedDeviceSound(size);
    default: return -1;
    }
}

int AudioClass::FeedPcm()
{
    const uint32_t frameBytes = sampleBits / 8 * channels;
    if (!frameBytes) return -1;
    const uint32_t whole = work.size / frameBytes;
    if (!whole) return 0;
    // All whole frames go in as one frame-table call; the consumed bytes are then removed and the
    // position set to the end so the next append follows the tail.
    if (AddFrame(work.mgetstartpointer(), whole * frameBytes, whole) < 0) return AUDIO_LOAD_NO_MEMORY;
    work.mdelete(0, whole * frameBytes);
    work.mseek(work.size);
    return 1;
}

int AudioClass::FeedMp3()
{
    const uint8_t* bytes = work.mgetstartpointer();
    const uint32_t length = work.size;
    uint32_t at = 0;
    // Bytes of an ID3 tag that ran past the previous piece are skipped first.
    if (mp3Skip) {
        const uint32_t skip = mp3Skip < length ? mp3Skip : length;
        at = skip;
        mp3Skip -= skip;
    }
    // Fewer than 5 bytes cannot be tested for a tag or a frame header; they wait for the next
    // piece.
    while (length - at >= 5) {
        const uint8_t* p = bytes + at;
        if (Mp3IsId3(p)) {
            // An ID3v2 header is 10 bytes, all needed to read the tag's length.
            if (length - at < 10) break;
            const uint32_t tag = Mp3Id3Length(p);
            if (tag <= length - at) {
                at += tag;
            } else {
                // A tag longer than what is buffered: the rest is remembered and everything here
                // is consumed.
                mp3Skip = tag - (length - at);
                at = length;
            }
            continue;
        }
        if (Mp3HasSync(p)) {
            Mp3FrameHeader header;
            const int parsed = Mp3ParseHeader(p, &header);
            // While skipping junk, only a frame of the sound's own rate ends
            // the search: junk often holds a sync pattern.
            if (parsed == 1 && (!mp3Resync || header.sampleRate == sampleRate)) {
                if (header.length > length - at) break;  // the rest comes with the next piece
                if (AddFrame(p, header.length, header.samples) < 0) return AUDIO_LOAD_NO_MEMORY;
                at += header.length;
                mp3Resync = 0;
                continue;
            }
            // A broken or foreign header before any frame: the data is not
            // what this sound can carry.
            if (parsed < 0 && !frameCount && !mp3Resync) return parsed;
        }
        // Junk: skip to the next byte that may start a frame or a tag.
        mp3Resync = 1;
        // Stepping one byte first keeps the scan moving even on a sync or tag start that was
        // refused; it then stops at 0xff or 'I', the first bytes of a frame or a tag.
        ++at;
        while (at < length && bytes[at] != 0xff && bytes[at] != 'I') ++at;
    }
    // Nothing consumed: the bytes stay for the next piece and 0 is returned.
    if (!at) return 0;
    work.mdelete(0, at);
    work.mseek(work.size);
    return 1;
}

int AudioClass::FeedNellymoser()
{
    // 200 bytes give 3 blocks, and 8 bytes wait.
    const uint32_t blocks = work.size / kNellymoserBlockBytes;
    if (!blocks) return 0;
    const uint8_t* bytes = work.mgetstartpointer();
    for (uint32_t i = 0; i < blocks; ++i)
        if (AddFrame(bytes + i * kNellymoserBlockBytes, kNellymoserBlockBytes, kNellymoserBlockSamples) < 0)
            return AUDIO_LOAD_NO_MEMORY;
    work.mdelete(0, blocks * kNellymoserBlockBytes);
    work.mseek(work.size);
    return 1;
}

int AudioClass::FeedDeviceSound(uint32_t size)
{
    // Clamped to the buffered bytes; the melody is stored unchanged as one entry with no sample
    // count.
    if (size > work.size) size = work.size;
    if (AddFrame(work.mgetstartpointer(), size, 0) < 0) return AUDIO_LOAD_NO_MEMORY;
    work.mdelete(0, size);
    work.mseek(work.size);
    return 1;
}
