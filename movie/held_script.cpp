#include "movie/held_script.h"

#include <new>

#include "script/script.h"

// Scripts are characters: they are released and dumped through the
// character base class's operations.
void DeleteHeldScript(ScriptClass* script)
{
    if (script) static_cast<MovieObjectClass*>(script)->Delete(1);
}

void DumpHeldScript(ScriptClass* script, FILE* stream, int level)
{
    if (script) static_cast<MovieObjectClass*>(script)->Dump(stream, level);
}

ScriptClass* CopyHeldScript(ScriptClass* script)
{
    if (!script) return nullptr;
    ScriptClass* copy = new (std::nothrow) ScriptClass();
    if (!copy) return nullptr;
    uint32_t size = 0;
    const uint8_t* bytes = script->GetByteCode(&size);
    if (bytes && !copy->SetByteCode(bytes, size)) {
        copy->Delete(1);
        return nullptr;
    }
    copy->attachment = script->attachment;
    copy->version = script->version;
    return copy;
}
