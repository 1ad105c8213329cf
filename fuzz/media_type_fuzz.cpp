// Fuzzes the media-type sniffer: the header form and the stream form must
// agree, and a code always lies in a requested group.
//
// Input: the first two bytes are the group mask (little-endian); the rest is
// the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/media_type.h"

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int32_t mask = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;

    const int32_t code = llMediaTypeFromHeader(data, static_cast<int32_t>(size), mask);
    const int32_t groups = mask == 0 ? MediaGroupAll : (mask & MediaGroupAll);
    Check(code == MediaTypeUnknown || (code > 0 && (code & groups) != 0));

    if (size > 0) {
        // fmemopen needs a writable buffer of at least one byte.
        uint8_t copy[64] = {};
        const size_t n = size < sizeof copy ? size : sizeof copy;
        for (size_t i = 0; i < n; ++i) copy[i] = data[i];
        if (FILE* stream = fmemopen(copy, n, "rb")) {
            fgetc(stream);  // the sniffer reads from the start anyway
            Check(llMediaTypeFromFile(stream, mask) == llMediaTypeFromHeader(copy, static_cast<int32_t>(n), mask));
            fclose(stream);
        }
    }
    return 0;
}
