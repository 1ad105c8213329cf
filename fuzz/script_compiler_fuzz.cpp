// libFuzzer target: random text to the script compiler. The compiler must
// never crash and always end with one of its result codes; compiled code
// must be a well-formed action list ending with the end action.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    char* text = static_cast<char*>(llMemAlloc(size + 1));
    if (!text) return 0;
    std::memcpy(text, data, size);
    text[size] = 0;

    EnvStoreClass env;
    ScriptClass script;
    script.SetContext(&env, 0, nullptr);
    script.SetIncludeEnabled(0);  // random text must not read files
    int result = script.CompileSource(text, -1);
    llMemFree(text);
    if (result != 0 && result != -1 && result != -2 && result != -3) std::abort();

    uint32_t n = 0;
    const uint8_t* code = script.GetByteCode(&n);
    if (result == 0) {
        if (!code || n == 0 || code[n - 1] != 0) std::abort();
        uint32_t i = 0;
        while (i < n) {
            uint8_t action = code[i];
            if (action == 0xFE || action == 0xFF) std::abort();  // a placeholder left behind
            if (action < 0x80) {
                ++i;
                continue;
            }
            if (i + 3 > n) std::abort();
            i += 3 + static_cast<uint32_t>(code[i + 1] | (code[i + 2] << 8));
        }
        if (i != n) std::abort();
    } else if (code) {
        std::abort();
    }
    return 0;
}
