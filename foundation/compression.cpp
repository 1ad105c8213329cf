/*
 * Wraps zlib's inflate and compress2. StartInflate clears the allocator fields, so zlib uses its
 * defaults, and the buffer fields, starts inflate, and only then attaches the input; llInflateInit
 * and llInflateBuffer both rely on it. A streamed inflate is llInflateInit, then llInflate as
 * often as new output room is given, then llInflateEnd; llInflateBuffer does all three in one
 * call. llCompress sizes its output before compressing.
 */
#include "foundation/compression.h"

#include <cstddef>

#include "foundation/memory.h"

namespace {

// The interface version the streams are opened with; zlib accepts any 1.x.
const char kZlibInterfaceVersion[] = "1.1.4";

int StartInflate(z_stream* stream, const void* input, uint32_t inputLength)
{
    stream->zalloc = Z_NULL;
    stream->zfree = Z_NULL;
    stream->opaque = Z_NULL;
    stream->next_in = Z_NULL;
    stream->avail_in = 0;
    stream->next_out = Z_NULL;
    stream->avail_out = 0;
    // The struct size passed here lets zlib reject a z_stream of another layout; on failure
    // nothing was started, so nothing needs ending.
    if (inflateInit_(stream, kZlibInterfaceVersion, int(sizeof(z_stream))) != Z_OK) return 0;
    stream->next_in = static_cast<Bytef*>(const_cast<void*>(input));
    stream->avail_in = inputLength;
    return 1;
}

// A result that stops the stream: every negative code, and a request for a
// preset dictionary, which these streams never have.
bool IsInflateError(int result) { return result < 0 || result == Z_NEED_DICT; }

}  // namespace

int llInflateInit(z_stream* stream, const void* input, uint32_t inputLength)
{
    return StartInflate(stream, input, inputLength);
}

int llInflate(z_stream* stream, void* output, uint32_t* outputSpace)
{
    stream->next_out = static_cast<Bytef*>(output);
    stream->avail_out = *outputSpace;
    int result = inflate(stream, Z_NO_FLUSH);
    // On an error *outputSpace keeps the value the caller passed.
    if (IsInflateError(result)) return 0;
    *outputSpace = stream->avail_out;
    return 1;
}

void llInflateEnd(z_stream* stream) { inflateEnd(stream); }

int llInflateBuffer(const void* input, uint32_t* inputLength, void* output, uint32_t* outputLength)
{
    z_stream stream;
    if (!StartInflate(&stream, input, *inputLength)) return 0;
    stream.next_out = static_cast<Bytef*>(output);
    stream.avail_out = *outputLength;
    // A single call: when the output fills before the input is used up, inflate still succeeds,
    // and the lengths written back show what remains.
    int result = inflate(&stream, Z_SYNC_FLUSH);
    *inputLength = stream.avail_in;
    *outputLength = stream.avail_out;
    inflateEnd(&stream);
    return IsInflateError(result) ? 0 : 1;
}

void* llCompress(const void* data, uint32_t n, uint32_t* outSize, int level)
{
    // n / 100 + n + 12 bytes, or zlib's own bound when that is larger.
    uLong room = uLong(n) / 100u + uLong(n) + 12u;
    uLong bound = compressBound(n);
    if (bound > room) room = bound;
    // uLong can be wider than 32 bits; a size above that could not be reported in *outSize. For n
    // 1000 the room starts at 1022.
    if (room > 0xFFFFFFFFu) return nullptr;
    Bytef* out = static_cast<Bytef*>(llMemAlloc(room));
    if (!out) return nullptr;
    static const Bytef kNothing = 0;
    uLongf size = room;
    // With n 0 data may be null, so one static byte stands in as a non-null source.
    if (compress2(out, &size, n ? static_cast<const Bytef*>(data) : &kNothing, n, level) != Z_OK) {
        llMemFree(out);
        return nullptr;
    }
    *outSize = uint32_t(size);
    return out;
}
