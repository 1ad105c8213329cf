// The compiled action bytes of a script, as the encoders read them.
#pragma once

#include <cstdint>

class ScriptClass;

// The script's compiled byte code and its size; null when there is no script
// or it is not compiled.
const uint8_t* SwfScriptBytes(ScriptClass* script, uint32_t* size);
