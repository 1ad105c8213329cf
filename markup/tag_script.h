// <Script src type event>: script code compiled from the element's text or
// from a file, or hexadecimal byte code, attached to the current frame, to
// the button being defined, or (for the callers that pass one) compiled into
// a given script object such as a clip script of <Place>.
#pragma once

#include <cstdint>

class MMLMediaInputClass;
class ScriptClass;
class MFileClass;

// Flash version <Script> code is compiled for.
constexpr int32_t kMarkupScriptVersion = 5;

// The <Script> element at the reader's current position. Without a script
// object: in a document included for definitions only the element is
// skipped; otherwise the script becomes a button event action while a
// button is being defined ("event": mouse event words and "keypress <key>";
// press when missing), else a frame script referenced at the target clip's
// cursor. With a script object the code is only compiled into it (the caller
// keeps it; *compiled tells whether it holds code). The reader ends after the
// element's </Script>. 1, also after a logged error that dropped the script;
// 0 when memory, the dictionary or the button fails.
int ParseScript(MMLMediaInputClass& input, ScriptClass* script, int* compiled = nullptr);

// Hexadecimal byte code: numbers below 256 (an optional "0x" each) separated
// by blanks, appended as bytes, and a 0 byte after them unless the last one
// read is 0 (also when there is none). 1; 0 for a bad number, with its index
// (from 0) in *badIndex; -1 when memory runs out.
int ReadScriptByteCode(const char16_t* text, MFileClass* bytes, uint32_t* badIndex);
