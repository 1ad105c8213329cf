// The output driver Generate runs by default: the Flash output over the root
// clip and the dictionary, made for this one generation.
#include <new>

#include "korvane/korvane.h"
#include "foundation/memory.h"
#include "swf/flash_output.h"

int KorvaneFlashOutput(DictionaryClass* dictionary, DictionaryEntry* root, EnvStoreClass* env, uint8_t** data,
                       uint32_t* size)
{
    *data = nullptr;
    *size = 0;
    FlashOutputClass* output = new (std::nothrow) FlashOutputClass();
    if (!output) return KORVANE_OUTPUT_REFUSED;
    output->SetDictionary(dictionary);
    int result = KORVANE_OUTPUT_OK;
    if (!output->SetEnvironment(root) || !output->ReadSettings(env)) {
        result = KORVANE_OUTPUT_REFUSED;
    } else if (!output->WriteAllFrames()) {
        // A movie cut short by memory is reported as memory.
        result = output->FailureCode() == kFlashErrorNoMemory ? KORVANE_OUTPUT_REFUSED : KORVANE_OUTPUT_WRITE_FAILED;
    } else {
        output->Finish();
        if (output->FailureCode() == kFlashErrorNoMemory) {
            result = KORVANE_OUTPUT_REFUSED;
        } else {
            *data = output->GetDataAndSize(size);
            if (!*data) result = KORVANE_OUTPUT_REFUSED;
        }
    }
    if (result != KORVANE_OUTPUT_OK) {
        llMemFree(*data);
        *data = nullptr;
        *size = 0;
    }
    output->Delete(1);
    return result;
}
