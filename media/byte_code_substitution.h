// Variable references in the strings of imported action byte code. An
// imported Flash movie may act as a template: a string in its actions may
// hold "{name}", "{&name}" or "{= expression }" as MML text does. Before the
// code is stored, those references are expanded through the variable store
// and the action records are rebuilt around the changed strings: action
// lengths, the offsets of Jump and If, and the sizes of the code blocks of
// DefineFunction, DefineFunction2, With and Try follow the bytes gained or
// lost. Code without a reference costs one scan and is left as it is.
#pragma once

#include <cstdint>

class EnvStoreClass;

// 1 when the code was rewritten: *code and *length then describe a new
// block (llMemAlloc) that the caller frees. 0 when nothing changed: no
// reference, malformed actions (an action or string running past the
// block, a constant pool without strings), a rewritten action, jump or
// block size that no longer fits its field, or memory running out; nothing
// was allocated then.
//
// Strings are UTF-8 from movie version 6, Windows-1252 below (characters the
// code page lacks become blanks). A string without a reference, or one whose
// references all stay as written, keeps its bytes.
int SubstituteByteCode(const uint8_t** code, uint32_t* length, int32_t version, EnvStoreClass* environment);

// The quick scan alone: 1 when the block holds something that looks like a
// reference and would be rewritten.
int ByteCodeMayHoldReference(const uint8_t* code, uint32_t length);

// Strings in UTF-8 (the script compiler's) recoded for a movie below version
// 6: each character in Windows-1252, or in Shift-JIS, one that the code page
// lacks (also any above U+FFFF) as a blank, told to Missing. The strings of
// every action are recoded, function and parameter names included.
struct ByteCodeRecoding {
    int shiftJis = 0;
    virtual void Missing(uint32_t character) = 0;

protected:
    ~ByteCodeRecoding() = default;
};

// 1 when a string changed: *code and *length then describe a new block
// (llMemAlloc) that the caller frees. 0 when nothing changed (ASCII alone)
// or the actions are malformed, or memory ran out: the code stays as it is.
int RecodeByteCodeStrings(const uint8_t** code, uint32_t* length, ByteCodeRecoding* recoding);
