#include "movie/held_script.h"

#include <atomic>

namespace {

std::atomic<const HeldScriptOperations*> gOperations{nullptr};

}  // namespace

void SetHeldScriptOperations(const HeldScriptOperations* operations)
{
    gOperations.store(operations, std::memory_order_release);
}

// A script exists only once the script layer has set the operations, so a
// non-null script always finds them.
void DeleteHeldScript(ScriptClass* script)
{
    if (script) gOperations.load(std::memory_order_acquire)->deleteScript(script);
}

void DumpHeldScript(ScriptClass* script, FILE* stream, int level)
{
    if (script) gOperations.load(std::memory_order_acquire)->dumpScript(script, stream, level);
}

ScriptClass* CopyHeldScript(ScriptClass* script)
{
    if (!script) return nullptr;
    return gOperations.load(std::memory_order_acquire)->copyScript(script);
}
