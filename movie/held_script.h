// The movie model holds scripts (clip actions, init scripts of clips,
// button event actions) without depending on the script compiler: it keeps
// ScriptClass pointers and releases and dumps them through these two
// functions.
#pragma once

#include <cstdio>

class ScriptClass;

// Deletes a script owned by the movie model (slot 0 with flag 1); null is
// ignored.
void DeleteHeldScript(ScriptClass* script);

// Dumps a held script at the given level; null prints nothing.
void DumpHeldScript(ScriptClass* script, FILE* stream, int level);

// A new script with the same compiled bytes, attachment and version (an
// uncompiled script gives an uncompiled copy); null for null or when memory
// runs out.
ScriptClass* CopyHeldScript(ScriptClass* script);
