// ScriptClass: the script character. One piece of code in the script
// language together with the Flash action bytes compiled from it (or bytes
// handed over ready-made by the Flash import).
//
// Compile runs the #include preprocessor, then the scanner and the parser
// with its code generation over the preprocessed text. All top-level
// function declarations come first in the compiled code, in source order,
// then all top-level statements, then the end action (0).
//
// Compile results: 0 compiled, -1 compile failed (messages logged, code 29;
// 1000 for memory), -2 preprocessing or conversion failed or no
// environment, -3 target version below 5 refused.
//
// A compile that succeeds raises the movie's media.flash.version to the
// version the compiled code needs (script_version.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/mfile.h"
#include "movie/movie_object.h"
#include "script/as_bytecode.h"

class EnvStoreClass;
class ScriptParseContext;

class ScriptClass : public MovieObjectClass {
public:
    // Kind 8, attachment 6 (not a frame script), version 5, no environment,
    // base line 0, no file name; then Clear.
    ScriptClass();
    ~ScriptClass() override;

    // Frees the export name, the text and the file name; state -2; empty
    // code. Environment and base line stay.
    void Clear() override;
    // "Version=...", the preprocessed source and a listing of the actions.
    void Dump(FILE* stream, int level) override;

    // Where messages go and #include paths are resolved, the template line
    // where inline text starts, and the source file named in messages (null
    // for inline scripts; copied).
    void SetContext(EnvStoreClass* environment, int32_t baseLine, const char16_t* fileName);
    // With 0, "#include" is not expanded (generated script text).
    void SetIncludeEnabled(int enabled) { includeEnabled = enabled; }

    // Compiles wide source text for a Flash version (-1 the default, 6).
    int Compile(const char16_t* source, int32_t flashVersion);
    // Compiles UTF-8 source text.
    int CompileSource(const char* source, int32_t flashVersion);

    // Clears the script and takes a copy of ready-made action bytes; state 0.
    // 1, or 0 when memory runs out (state stays -2).
    int SetByteCode(const uint8_t* bytes, uint32_t count);
    // The compiled bytes and their count; null while the state is negative.
    // The bytes stay owned by the script.
    const uint8_t* GetByteCode(uint32_t* size);

    // Logs one compile message (code 29, no frame): "%hs - Line %u: %hs"
    // with a #line file name other than "/", else "%ls - Line %u: %hs" with
    // the script's file name, else "Line %u: %hs" with base line + line.
    void ReportCompileError(int severity, uint32_t line, const char* lineFile, const char* message);
    // The line number such a message shows for a scanner line.
    uint32_t ShownLine(uint32_t line, const char* lineFile) const;

    // The #include preprocessor: the source with includes expanded, comments
    // removed and "#line" directives written, then a line feed and a NUL,
    // becomes the script's text. 1, or 0 after a logged failure.
    int RunPreprocessor(const char* source);
    // One level of it: copies text into output; name is the current file's
    // name for "#line" directives (UTF-8, "/" for the script itself), depth
    // the include nesting.
    int Preprocess(const char* source, MFileClass* output, const char* name, int depth);

    // The findings of a compile that succeeded (the fields below), and
    // their reset.
    void KeepCompileFindings(const ScriptParseContext& ctx);
    void ForgetCompileFindings();

    // --- fields, in order ------------------------------------------------
    char* text = nullptr;  // preprocessed UTF-8 source, owned
    EnvStoreClass* environment = nullptr;
    int32_t attachment = 6;  // 0: a frame script (DoAction)
    int32_t version = 5;     // target Flash version
    int32_t state = -2;      // -2 not compiled, -1 failed, 0 compiled
    ASByteCodeClass code;
    int32_t baseLine = 0;
    char16_t* fileName = nullptr;  // owned, null for inline scripts
    int includeEnabled = 1;
    // What the last compile found (cleared with the code): the Flash version
    // its actions need (0 for bytes set directly), and the first
    // event-handler member it assigns (the table's spelling, null for none)
    // with the line and "#line" file name (owned, null for the script
    // itself) where that member is named.
    int32_t neededVersion = 0;
    const char* handlerMember = nullptr;
    uint32_t handlerLine = 0;
    char* handlerFile = nullptr;
    // 1 when the code was compiled here: its strings are UTF-8, which the
    // writer recodes for movies below version 6. Bytes set directly (an
    // imported movie's, given byte code) are written as they are.
    int compiledStrings = 0;
};
