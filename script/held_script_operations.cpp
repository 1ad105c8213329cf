// The operations the movie model uses on the scripts it holds
// (movie/held_script.h): scripts are characters, released and dumped
// through the character base class's operations.
#include "script/held_script_operations.h"

#include <new>

#include "movie/held_script.h"
#include "script/script.h"

namespace {

void DeleteScript(ScriptClass* script) { static_cast<MovieObjectClass*>(script)->Delete(1); }

void DumpScript(ScriptClass* script, FILE* stream, int level)
{
    static_cast<MovieObjectClass*>(script)->Dump(stream, level);
}

ScriptClass* CopyScript(ScriptClass* script)
{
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
    copy->neededVersion = script->neededVersion;
    copy->compiledStrings = script->compiledStrings;
    return copy;
}

const HeldScriptOperations kOperations = {&DeleteScript, &DumpScript, &CopyScript};

}  // namespace

void RegisterHeldScriptOperations()
{
    static const bool registered = (SetHeldScriptOperations(&kOperations), true);
    (void)registered;
}
