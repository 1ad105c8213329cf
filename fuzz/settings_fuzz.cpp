// Fuzzes the settings-file reader: the bytes of a file decoded as the
// engine reads text files (byte-order marks for UTF-8 and UTF-16, else one
// character per byte), then read as name=value lines into a store. Every
// variable the reader stores must read back as text.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/data_store.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536) return 0;
    // The file reader takes a stream; a memory stream keeps the run off disk.
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream) return 0;
    uint32_t count = 0;
    char16_t* text = llTextLoad(stream, &count);
    std::fclose(stream);
    if (!text) return 0;
    fuzz::Check(text[count] == 0);

    DataStoreClass store;
    fuzz::Check(store.LoadSettings(text) == 1);

    // Read back what the lines set: the name of each line up to '='.
    const char16_t* p = text;
    while (*p) {
        const char16_t* line = p;
        while (*p && *p != u'\r' && *p != u'\n') ++p;
        const char16_t* equals = line;
        while (equals < p && *equals != u'=') ++equals;
        if (equals < p && equals - line <= DataStoreClass::kMaxNameLength) {
            char16_t name[DataStoreClass::kMaxNameLength + 1];
            size_t n = 0;
            bool plain = true;
            for (const char16_t* c = line; c < equals; ++c) {
                plain = plain && *c != u'{' && *c != u'}' && *c > u' ';
                name[n++] = *c;
            }
            name[n] = 0;
            if (plain && n > 0 && store.CheckName(name, 1)) fuzz::Check(store.GetVarString(name) != nullptr);
        }
        while (*p == u'\r' || *p == u'\n') ++p;
    }
    llMemFree(text);
    return 0;
}
