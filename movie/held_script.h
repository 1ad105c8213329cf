// The movie model holds scripts (clip actions, init scripts of clips,
// button event actions) without depending on the script compiler: it keeps
// ScriptClass pointers and releases, dumps and copies them through these
// functions. The script layer fills in the operations when it makes its
// first script (ScriptClass's constructor), so a held script always finds
// them.
#pragma once

#include <cstdio>

class ScriptClass;

// The operations on held scripts, given by the script layer.
struct HeldScriptOperations {
    void (*deleteScript)(ScriptClass* script);
    void (*dumpScript)(ScriptClass* script, FILE* stream, int level);
    ScriptClass* (*copyScript)(ScriptClass* script);
};

// Sets the operations (a table that lives as long as the process).
void SetHeldScriptOperations(const HeldScriptOperations* operations);

// Deletes a script owned by the movie model (slot 0 with flag 1); null is
// ignored.
void DeleteHeldScript(ScriptClass* script);

// Dumps a held script at the given level; null prints nothing.
void DumpHeldScript(ScriptClass* script, FILE* stream, int level);

// A new script with the same compiled bytes, attachment and version (an
// uncompiled script gives an uncompiled copy); null for null or when memory
// runs out.
ScriptClass* CopyHeldScript(ScriptClass* script);
