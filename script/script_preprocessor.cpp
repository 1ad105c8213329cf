// The #include preprocessor of ScriptClass: expands "#include" directives,
// removes comments and writes "#line" directives so that later lines keep
// their numbers in messages.
#include <cstring>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "engine/out_of_memory.h"
#include "foundation/data_marks.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/text_encoding.h"
#include "script/script.h"

namespace {

constexpr int kMaxIncludeDepth = 16;
constexpr int kIncludeNameChars = 260;

// Line ends in [from, to): CR, LF, CR LF and LF CR each count once. Those
// in marked data are no line ends of the script.
uint32_t CountLineEnds(const char* from, const char* to)
{
    uint32_t n = 0;
    const char* p = from;
    while (p < to) {
        if (size_t data = llDataRegionBytesU8(p)) {
            p += data;
            continue;
        }
        char c = *p;
        if (c == '\r' || c == '\n') {
            ++n;
            char pair = c == '\r' ? '\n' : '\r';
            if (p + 1 < to && p[1] == pair) ++p;
        }
        ++p;
    }
    return n;
}

// Copies [from, to) to the output; 0 when memory runs out.
int CopyText(MFileClass* output, const char* from, const char* to)
{
    uint32_t n = static_cast<uint32_t>(to - from);
    if (n == 0) return 1;
    return output->mwrite(from, n) == n;
}

int WriteText(MFileClass* output, const char* text) { return CopyText(output, text, text + std::strlen(text)); }

// The first place at or after p, outside marked data, where matches holds,
// or null when there is none.
template <typename Matches>
const char* FindOutsideDataWhere(const char* p, Matches matches)
{
    while (*p) {
        if (size_t data = llDataRegionBytesU8(p)) {
            p += data;
        } else if (matches(p)) {
            return p;
        } else {
            ++p;
        }
    }
    return nullptr;
}

// The first of the characters at or after p that stands outside marked data
// (a quote, a comment end), or null when none does.
const char* FindOutsideData(const char* p, const char* wanted)
{
    const size_t n = std::strlen(wanted);
    return FindOutsideDataWhere(p, [wanted, n](const char* at) { return std::strncmp(at, wanted, n) == 0; });
}

// The first line end (CR or LF) at or after p that stands outside marked
// data, or null when none does.
const char* FindLineEnd(const char* p)
{
    return FindOutsideDataWhere(p, [](const char* at) { return *at == '\r' || *at == '\n'; });
}

// "\n#line <line> \"<name>\"\n" (leading line feed optional).
int WriteLine(MFileClass* output, int leadingLineFeed, uint32_t line, const char* name)
{
    char number[16];
    int n = 0;
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + line % 10);
        line /= 10;
    } while (line > 0 && d < 11);
    while (d > 0) number[n++] = digits[--d];
    number[n] = 0;
    int ok = 1;
    if (leadingLineFeed) ok &= WriteText(output, "\n");
    ok &= WriteText(output, "#line ");
    ok &= WriteText(output, number);
    ok &= WriteText(output, " \"");
    ok &= WriteText(output, name);
    ok &= WriteText(output, "\"\n");
    return ok;
}

}  // namespace

int ScriptClass::RunPreprocessor(const char* source)
{
    MFileClass output(8192, 8192, 2.0f);
    int ok = Preprocess(source ? source : "", &output, "/", 0);
    int ended = output.mwrite("\n", 2) == 2;  // a line feed and the NUL
    if (!ended && environment) LogOutOfMemory(environment, nullptr);
    llMemFree(text);
    text = reinterpret_cast<char*>(output.mdetach());
    if (!text || !ended) {
        llMemFree(text);
        text = nullptr;
        return 0;
    }
    return ok;
}

int ScriptClass::Preprocess(const char* source, MFileClass* output, const char* name, int depth)
{
    if (depth >= kMaxIncludeDepth) {
        environment->Log(kLogError, -1, kIncludeLoopCode, u"Found an #include infinite loop");
        return 0;
    }
    uint32_t lines = 0;
    const char* cursor = source;
    const char* p = source;
    for (;;) {
        // The next special position; marked data holds none (it is copied
        // as it is, for the scanner to read as a string).
        while (*p && *p != '"' && *p != '\'' && !(p[0] == '/' && (p[1] == '*' || p[1] == '/')) &&
               !(p[0] == '#' && std::strncmp(p + 1, "include", 7) == 0)) {
            size_t data = llDataRegionBytesU8(p);
            p += data ? data : 1;
        }
        if (*p == 0) {
            if (!CopyText(output, cursor, p)) break;
            return 1;
        }

        if (*p == '"' || *p == '\'') {
            char quote = *p;
            const char* q = p + 1;
            while (*q && *q != quote) {
                if (size_t data = llDataRegionBytesU8(q)) {
                    q += data;
                    continue;
                }
                if (*q == '\\' && q[1] && !llIsDataMarkU8(q + 1)) ++q;
                ++q;
            }
            if (*q == 0) {
                lines += CountLineEnds(cursor, p);
                environment->Log(kLogError, -1, kUnterminatedStringCode,
                                 u"Line %u: A string starting on this or on a previous line was not terminated",
                                 lines + 1);
                return 0;
            }
            ++q;
            lines += CountLineEnds(cursor, q);
            if (!CopyText(output, cursor, q)) break;
            cursor = p = q;
            continue;
        }

        if (p[0] == '/' && p[1] == '*') {
            const char* end = FindOutsideData(p + 2, "*/");
            if (!end) {
                lines += CountLineEnds(cursor, p);
                environment->Log(kLogError, -1, kUnterminatedCommentCode,
                                 u"Line %u: The comment starting on this line was not terminated", lines + 1);
                return 0;
            }
            end += 2;
            if (!CopyText(output, cursor, p)) break;
            lines += CountLineEnds(cursor, end);
            if (!WriteLine(output, 1, lines + 1, name)) break;
            cursor = p = end;
            continue;
        }

        if (p[0] == '/' && p[1] == '/') {
            if (!CopyText(output, cursor, p)) break;
            lines += CountLineEnds(cursor, p);
            // The comment ends at the line's end, which stays.
            const char* next = FindLineEnd(p);
            cursor = p = next ? next : p + std::strlen(p);
            continue;
        }

        // "#include": a directive only at the start of a line, followed by a
        // quoted name.
        const char* after = p + 8;
        bool lineStart = p == source || p[-1] == '\r' || p[-1] == '\n';
        const char* open = nullptr;
        const char* close = nullptr;
        if (includeEnabled && lineStart && *after) {
            const char* q = after + 1;
            while (*q >= 1 && *q <= 32) ++q;
            if (*q == '"') {
                const char* c = FindOutsideData(q + 1, "\"");
                if (c) {
                    open = q;
                    close = c;
                }
            }
        }
        // A value from outside never names a file to include.
        for (const char* m = open; m && m < close; m++) {
            if (llIsDataMarkU8(m)) {
                lines += CountLineEnds(cursor, p);
                environment->Log(kLogError, -1, kIncludeNotAccessibleCode,
                                 u"Line %u: a request value cannot name an #include file (publish it with "
                                 u"<PublishVar> instead)",
                                 lines + 1);
                return 0;
            }
        }
        if (!open) {
            p = *after ? after + 1 : after;
            continue;
        }

        // The name as written, and its wide form for the environment.
        char written[kIncludeNameChars * 3];
        size_t nameBytes = static_cast<size_t>(close - open - 1);
        if (nameBytes > sizeof written - 1) nameBytes = sizeof written - 1;
        std::memcpy(written, open + 1, nameBytes);
        written[nameBytes] = 0;
        char16_t wideName[kIncludeNameChars];
        if (llStrConvertWU8(wideName, written, static_cast<int>(sizeof wideName)) < 0) wideName[0] = 0;
        char16_t resolved[EnvStoreClass::kPathChars];
        if (!environment->ResolvePath(wideName, resolved, nullptr)) {
            environment->Log(kLogError, -1, kIncludeNotAccessibleCode, u"Could not access '%ls' for #include",
                             wideName);
            return 0;
        }
        uint32_t count = 0;
        char16_t* loaded = LoadInputText(environment, resolved, &count);
        if (!loaded) {
            environment->Log(kLogError, -1, kIncludeNotReadCode, u"Could not #include file '%ls'", wideName);
            return 0;
        }
        char* included = llStrDupU8W(loaded);
        llMemFree(loaded);
        if (!included) {
            LogOutOfMemory(environment, nullptr);
            return 0;
        }

        lines += CountLineEnds(cursor, p);
        // Behind the name: blanks, then the directive's own line end, which
        // counts once.
        const char* resume = close + 1;
        while (*resume == ' ') ++resume;
        if (*resume == '\r' || *resume == '\n') {
            char pair = *resume == '\r' ? '\n' : '\r';
            ++resume;
            if (*resume == pair) ++resume;
            ++lines;
        }

        int ok = CopyText(output, cursor, p) && WriteLine(output, 0, 1, written);
        int inner = ok ? Preprocess(included, output, written, depth + 1) : 0;
        llMemFree(included);
        if (!ok) break;
        if (!inner) return 0;
        if (!WriteLine(output, 1, lines + 1, name)) break;
        cursor = p = resume;
    }
    LogOutOfMemory(environment, nullptr);
    return 0;
}
