// Frame actions and init actions: DoAction and DoInitAction.
#include "swf/flash_writer.h"
#include "swf/script_bytes.h"
#include "script/script.h"

const uint8_t* SwfScriptBytes(ScriptClass* script, uint32_t* size)
{
    *size = 0;
    if (!script) return nullptr;
    uint32_t n = 0;
    const uint8_t* bytes = script->GetByteCode(&n);
    if (!bytes) return nullptr;
    *size = n;
    return bytes;
}

int FlashWriterClass::DoAction(ScriptClass* script, int32_t spriteId)
{
    uint32_t size = 0;
    const uint8_t* bytes = SwfScriptBytes(script, &size);
    if (!bytes) return 0;
    if (size == 0) return 1;
    if (spriteId < 0) {
        BeginTag(SWF_DO_ACTION);
    } else {
        BeginTag(SWF_DO_INIT_ACTION);
        WriteU16(SwfCapId(static_cast<uint32_t>(spriteId)));
    }
    WriteBytes(bytes, size);
    EndTag();
    return 1;
}
