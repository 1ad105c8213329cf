// Thin wrappers over zlib's inflate and compress2.
#pragma once

#include <cstdint>

#include <zlib.h>

// Clears the stream's allocator and input fields, runs inflateInit_ and sets
// the input. 1 on success, 0 on failure (nothing to end then).
int llInflateInit(z_stream* stream, const void* input, uint32_t inputLength);

// One inflate call without flushing into `output`, whose free space is
// *outputSpace. 0 on an error (any negative result, including a buffer error
// when no progress was possible, and a stream that asks for a preset
// dictionary), else 1 with the space left written back.
int llInflate(z_stream* stream, void* output, uint32_t* outputSpace);

// Ends a stream started by llInflateInit.
void llInflateEnd(z_stream* stream);

// One-shot inflate of a complete buffer on a stream of its own (sync flush).
// The lengths left over are written back. 0 on an error (also a stream that
// asks for a preset dictionary), else 1.
int llInflateBuffer(const void* input, uint32_t* inputLength, void* output, uint32_t* outputLength);

// A new buffer (llMemAlloc, free with llMemFree) of at least n / 100 + n + 12
// bytes filled by compress2 at the level (0-9); the compressed size goes to
// *outSize. Null (nothing allocated) when memory runs out or compression
// fails.
void* llCompress(const void* data, uint32_t n, uint32_t* outSize, int level);
