// Fuzzes the own bitmap container: probe, load, decode and Flash encoding of any
// input (see fuzz_image.h).
//
// Input: the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunImage(data, size, &BitmapClass::LoadBag);
    return 0;
}
