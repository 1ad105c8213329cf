// ScriptClass: the script character and the compile driver (see script.h).
#include "script/script.h"

#include <cstring>
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "engine/out_of_memory.h"
#include "movie/swf_actions.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "script/held_script_operations.h"
#include "script/script_grammar.h"
#include "script/script_lexer.h"
#include "script/script_parse_context.h"
#include "script/script_version.h"

// Clear runs last, so a new script starts in the same state as a cleared one: state -2, no text or
// file name, and no compile findings.
ScriptClass::ScriptClass() : code(128)
{
    RegisterHeldScriptOperations();
    kind = OBJECT_SCRIPT;
    Clear();
}

// Frees the three owned buffers (text, fileName, handlerFile). Clear does not free handlerFile
// itself but leaves it to ForgetCompileFindings.
ScriptClass::~ScriptClass()
{
    llMemFree(text);
    text = nullptr;
    llMemFree(fileName);
    fileName = nullptr;
    llMemFree(handlerFile);
    handlerFile = nullptr;
}

void ScriptClass::Clear()
{
    MovieObjectClass::Clear();
    llMemFree(text);
    text = nullptr;
    llMemFree(fileName);
    fileName = nullptr;
    // With state -2, GetByteCode returns null until a compile or SetByteCode succeeds.
    state = -2;
    code.Empty();
    ForgetCompileFindings();
}

// Resetting compiledStrings to 0 makes the writer take the bytes as they are. This is how bytes
// given through SetByteCode, which runs Clear, are treated.
void ScriptClass::ForgetCompileFindings()
{
    neededVersion = 0;
    handlerMember = nullptr;
    handlerLine = 0;
    llMemFree(handlerFile);
    handlerFile = nullptr;
    compiledStrings = 0;
}

// The old name is freed before the copy is made. If the copy fails, fileName stays null and
// messages fall back to the "Line %u" form.
void ScriptClass::SetContext(EnvStoreClass* env, int32_t line, const char16_t* name)
{
    environment = env;
    baseLine = line;
    llMemFree(fileName);
    fileName = name ? llStrDupW(name) : nullptr;
}

// Works on a UTF-8 copy of the source and frees it afterwards; the script keeps only the
// preprocessed text. If conversion fails, it returns -2 without touching state.
int ScriptClass::Compile(const char16_t* source, int32_t flashVersion)
{
    char* utf8 = llStrDupU8W(source);
    if (!utf8) return -2;
    int result = CompileSource(utf8, flashVersion);
    llMemFree(utf8);
    return result;
}

int ScriptClass::CompileSource(const char* source, int32_t flashVersion)
{
    // Without an environment there is nowhere to log, so it returns -2 and leaves state unchanged.
    if (!environment) return -2;
    if (!RunPreprocessor(source ? source : "")) {
        state = -1;
        return -2;
    }
    // Any negative version means 6. For example, -1 compiles for 6, while 4 returns -3 with state
    // -1.
    if (flashVersion < 0) flashVersion = 6;
    if (flashVersion < 5) {
        state = -1;
        return -3;
    }
    version = flashVersion;

    // If allocation or Init fails, result stays -1 and outOfMemory stays 1, so a memory message is
    // logged.
    ScriptParseContext* ctx = new (std::nothrow) ScriptParseContext(this, text);
    int result = -1;
    int outOfMemory = 1;
    if (ctx && ctx->Init()) {
        int parsed = ScriptParser(ctx);
        // Placeholders left at the top level: a break leaves its buffer.
        int resolved = 1;
        // Placeholders still open at the top level are resolved against the end of their buffer. A
        // break can use that target, but a continue has no loop target and makes ResolveJumps
        // report failure.
        if (ctx->functions) {
            resolved &= ctx->functions->ResolveJumps(AS_NO_CONTINUE_TARGET,
                                                     static_cast<int32_t>(ctx->functions->GetSize()), 0, 1) == 1;
        }
        if (ctx->statements) {
            resolved &= ctx->statements->ResolveJumps(AS_NO_CONTINUE_TARGET,
                                                      static_cast<int32_t>(ctx->statements->GetSize()), 0, 1) == 1;
        }
        // The continue error is reported only when nothing else failed, so an earlier error is not
        // followed by this one.
        if (!resolved && !ctx->Failed() && ctx->syntaxErrors == 0) {
            ctx->compileError = 1;
            ctx->ReportError("continue outside of a loop");
        }
        outOfMemory = ctx->outOfMemory || ctx->scanner->failed;
        // Code is assembled only from a clean parse: functions first, then statements, then
        // AS_END.
        if (parsed == 0 && ctx->syntaxErrors == 0 && !ctx->Failed() && !ctx->scanner->failed) {
            code.Empty();
            code.Append(ctx->functions);
            code.Append(ctx->statements);
            code.EmitU8(AS_END);
            if (code.failed) {
                code.Empty();
                outOfMemory = 1;
            } else {
                result = 0;
                KeepCompileFindings(*ctx);
            }
        }
    }
    delete ctx;
    // The memory message is logged only for a failed compile.
    if (result != 0 && outOfMemory) LogOutOfMemory(environment, nullptr);
    state = result == 0 ? 0 : -1;
    if (result == 0) RaiseMovieVersion(*this);
    return result;
}

// Findings start from a reset, so a handler member from an earlier compile never survives. A
// handler member raises neededVersion to at least kHandlerMemberVersion.
void ScriptClass::KeepCompileFindings(const ScriptParseContext& ctx)
{
    ForgetCompileFindings();
    compiledStrings = 1;
    uint32_t size = 0;
    const uint8_t* bytes = code.GetData(&size);
    neededVersion = SwfActionsVersion(bytes, size);
    if (ctx.handlerMember) {
        handlerMember = ctx.handlerMember;
        handlerLine = ctx.handlerLine;
        // An empty #line name means the script itself, so it is kept as null.
        handlerFile = ctx.handlerFile[0] ? llStrDupA(ctx.handlerFile) : nullptr;
        if (neededVersion < kHandlerMemberVersion) neededVersion = kHandlerMemberVersion;
    }
}

// Clear resets the findings, so neededVersion and compiledStrings are both 0. A count of 0 gives
// state 0 with empty code.
int ScriptClass::SetByteCode(const uint8_t* bytes, uint32_t count)
{
    Clear();
    if (count > 0 && !code.EmitBytes(bytes, count)) {
        code.Empty();
        return 0;
    }
    state = 0;
    return 1;
}

const uint8_t* ScriptClass::GetByteCode(uint32_t* size)
{
    if (state < 0) {
        if (size) *size = 0;
        return nullptr;
    }
    uint32_t n = 0;
    const uint8_t* data = code.GetData(&n);
    if (size) *size = n;
    // A compiled but empty script still gets a non-null pointer, with size 0, so callers can tell
    // it apart from one that is not compiled.
    static const uint8_t kNothing = 0;
    return data ? data : &kNothing;
}

void ScriptClass::ReportCompileError(int severity, uint32_t line, const char* lineFile, const char* message)
{
    if (!environment) return;
    // "/" stands for the script itself. If the wide conversion fails, the narrow name is logged
    // with %hs instead.
    if (lineFile && std::strcmp(lineFile, "/") != 0) {
        char16_t* wide = llStrDupWU8(lineFile);
        if (wide) {
            environment->Log(severity, -1, kCompileMessageCode, u"%ls - Line %u: %hs", wide, line, message);
            llMemFree(wide);
        } else {
            environment->Log(severity, -1, kCompileMessageCode, u"%hs - Line %u: %hs", lineFile, line, message);
        }
    } else if (fileName) {
        environment->Log(severity, -1, kCompileMessageCode, u"%ls - Line %u: %hs", fileName, line, message);
    } else {
        environment->Log(severity, -1, kCompileMessageCode, u"Line %u: %hs", ShownLine(line, lineFile), message);
    }
}

uint32_t ScriptClass::ShownLine(uint32_t line, const char* lineFile) const
{
    bool ownLines = !(lineFile && std::strcmp(lineFile, "/") != 0) && !fileName;
    return ownLines ? static_cast<uint32_t>(baseLine) + line : line;
}

void ScriptClass::Dump(FILE* stream, int level)
{
    for (int i = 0; i < level; ++i) std::fputs("  ", stream);
    std::fprintf(stream, "Version=%u\n", static_cast<unsigned>(version));
    if (text) {
        std::fputs("= Preprocessed Source =\n", stream);
        std::fputs(text, stream);
        std::fputs("=======================\n", stream);
    }
    uint32_t size = 0;
    const uint8_t* data = code.GetData(&size);
    if (size == 0 || !data) {
        std::fputs("Empty\n", stream);
        return;
    }
    std::fprintf(stream, "Size=%u\n", size);
    std::fputs("= Compiled Byte Codes ===========\n", stream);
    uint32_t i = 0;
    while (i < size) {
        unsigned action = data[i];
        std::fprintf(stream, "-> 0x%.02x (%u)", action, action);
        ++i;
        // Actions 0x80 and above carry a 16-bit little-endian length. For example, 0x96 0x05 0x00
        // is followed by 5 bytes. A length that runs past the data is cut to the bytes that
        // remain.
        if (action >= 0x80) {
            uint32_t length = 0;
            if (i + 2 <= size) length = static_cast<uint32_t>(data[i] | (data[i + 1] << 8));
            i += 2;
            if (i > size) i = size;
            if (length > size - i) length = size - i;
            std::fprintf(stream, " size=%u:\n", length);
            std::fputs("x:", stream);
            for (uint32_t k = 0; k < length; ++k) std::fprintf(stream, " %.02x", data[i + k]);
            std::fputs("\n", stream);
            std::fputs("c:", stream);
            for (uint32_t k = 0; k < length; ++k) {
                char c = static_cast<char>(data[i + k]);
                // NUL bytes are printed as '.'.
                std::fprintf(stream, " %c ", c == 0 ? '.' : c);
            }
            i += length;
        }
        std::fputs("\n", stream);
    }
    std::fputs("\n", stream);
}
