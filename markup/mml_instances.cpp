// Names of depths: <Place depth="name"> records the depth it chose under the
// name, <Move> and <Remove> find it again. Names are matched by their hash.
#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "markup/mml_media_input.h"

int MMLMediaInputClass::AddInstance(const char* name, int32_t value)
{
    MMLInstanceRecord record{value, llHashStrInsensitiveA(name)};
    instances.mseek(instancecount * uint32_t(sizeof(record)));
    if (instances.mwrite(&record, sizeof(record)) != sizeof(record)) return 0;
    instancecount++;
    return 1;
}

int MMLMediaInputClass::FindInstance(const char* name, int32_t* value)
{
    const uint32_t hash = llHashStrInsensitiveA(name);
    const uint8_t* base = instances.mgetstartpointer();
    for (uint32_t i = instancecount; i-- > 0;) {
        MMLInstanceRecord record;
        llMemCopy(&record, base + i * sizeof(record), sizeof(record));
        if (record.hash == hash) {
            if (value) *value = record.value;
            return 1;
        }
    }
    return 0;
}

void MMLMediaInputClass::ClearInstances()
{
    instances.mclear();
    instancecount = 0;
}
