// The script scanner (see script_lexer.h).
#include "script/script_lexer.h"

#include <charconv>
#include <cstring>

#include "foundation/data_marks.h"
#include "foundation/memory.h"
#include "foundation/text_encoding.h"
#include "script/script_grammar.h"

namespace {

// A word of the language and the token code Lex returns for it.
struct Keyword {
    const char* word;
    int token;
};

// Every word of the language; matched without regard to case.
const Keyword kKeywords[] = {
    {"true", TOK_BOOLEAN},
    {"false", TOK_BOOLEAN},
    {"null", TOK_NULL},
    {"break", TOK_BREAK},
    {"continue", TOK_CONTINUE},
    {"function", TOK_FUNCTION},
    {"else", TOK_ELSE},
    {"switch", TOK_SWITCH},
    {"case", TOK_CASE},
    {"default", TOK_DEFAULT},
    {"for", TOK_FOR},
    {"in", TOK_IN},
    {"if", TOK_IF},
    {"while", TOK_WHILE},
    {"do", TOK_DO},
    {"var", TOK_VAR},
    {"new", TOK_NEW},
    {"delete", TOK_DELETE},
    {"return", TOK_RETURN},
    {"with", TOK_WITH},
    {"typeof", TOK_TYPEOF},
    {"instanceof", TOK_INSTANCEOF},
    {"void", TOK_VOID},
    {"eval", TOK_EVAL},
    {"trace", TOK_TRACE},
    {"set", TOK_SET},
    {"random", TOK_RANDOM},
    {"getTimer", TOK_GETTIMER},
    {"concat", TOK_CONCAT},
    {"int", TOK_INT},
    {"getURL", TOK_GETURL},
    {"nextFrame", TOK_NEXTFRAME},
    {"prevFrame", TOK_PREVFRAME},
    {"play", TOK_PLAY},
    {"stop", TOK_STOP},
    {"toggleQuality", TOK_TOGGLEQUALITY},
    {"stopSounds", TOK_STOPSOUNDS},
    {"subString", TOK_SUBSTRING},
    {"length", TOK_LENGTH},
    {"ord", TOK_ORD},
    {"chr", TOK_CHR},
    {"mbSubString", TOK_MBSUBSTRING},
    {"mbLength", TOK_MBLENGTH},
    {"mbOrd", TOK_MBORD},
    {"mbChr", TOK_MBCHR},
    {"loadVariables", TOK_LOADVARIABLES},
    {"loadVariablesNum", TOK_LOADVARIABLESNUM},
    {"loadMovie", TOK_LOADMOVIE},
    {"loadMovieNum", TOK_LOADMOVIENUM},
    {"callFrame", TOK_CALLFRAME},
    {"startDrag", TOK_STARTDRAG},
    {"stopDrag", TOK_STOPDRAG},
    {"gotoAndPlay", TOK_GOTOANDPLAY},
    {"gotoAndStop", TOK_GOTOANDSTOP},
    {"setTarget", TOK_SETTARGET},
    {"duplicateMovieClip", TOK_DUPLICATEMOVIECLIP},
    {"removeMovieClip", TOK_REMOVEMOVIECLIP},
    {"getVersion", TOK_GETVERSION},
    {"print", TOK_PRINT},
    {"printNum", TOK_PRINTNUM},
    {"printAsBitmap", TOK_PRINTASBITMAP},
    {"printAsBitmapNum", TOK_PRINTASBITMAPNUM},
    {"unloadMovie", TOK_UNLOADMOVIE},
    {"unloadMovieNum", TOK_UNLOADMOVIENUM},
    {"fsCommand", TOK_FSCOMMAND},
};

// An operator's text and the token code Lex returns for it.
struct Operator {
    const char* text;
    int token;
};

// Longest first, so the first prefix found is the longest match.
const Operator kOperators[] = {
    {">>>=", TOK_USHR_ASSIGN},
    {">>>", TOK_USHR},
    {"<<=", TOK_SHL_ASSIGN},
    {">>=", TOK_SHR_ASSIGN},
    {"===", TOK_STRICT_EQ},
    {"++", TOK_INC},
    {"--", TOK_DEC},
    {"<=", TOK_LE},
    {">=", TOK_GE},
    {"==", TOK_EQ},
    {"!=", TOK_NE},
    {"&&", TOK_LAND},
    {"||", TOK_LOR},
    {"*=", TOK_MUL_ASSIGN},
    {"/=", TOK_DIV_ASSIGN},
    {"+=", TOK_ADD_ASSIGN},
    {"-=", TOK_SUB_ASSIGN},
    {"&=", TOK_AND_ASSIGN},
    {"|=", TOK_OR_ASSIGN},
    {"%=", TOK_MOD_ASSIGN},
    {"^=", TOK_XOR_ASSIGN},
    {"<<", TOK_SHL},
    {">>", TOK_SHR},
};

// Characters that are each a token by themselves; NextToken returns the character's own byte value
// as the token code, so the parser's codes for these are the characters. c is never 0 when this is
// searched, because NextToken has already returned at the end of the text.
const char kSingleOperators[] = ";<>=+-&|^*/%!()[]{},.?:~";

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsOctal(char c) { return c >= '0' && c <= '7'; }
// Returns the digit's value, or -1 for any other byte; callers test for >= 0. SaturatingValue also
// uses it for radix 8 and 10, which works because '0' to '9' map to themselves.
inline int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsWordStart(char c) { return IsLetter(c) || c == '_' || c == '$'; }
inline bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }
// ASCII only: bytes of 0x80 and above pass unchanged, so UTF-8 sequences never equal a letter of
// the keyword table.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-blind match of exactly n bytes against the whole NUL-terminated word. "IF" with n 2 matches
// "if". "iff" with n 3 fails when word[2] is 0, and "i" with n 1 fails because word[1] is 'f', not
// 0.
bool WordEquals(const char* p, size_t n, const char* word)
{
    for (size_t i = 0; i < n; ++i) {
        if (word[i] == 0 || LowerAscii(p[i]) != LowerAscii(word[i])) return false;
    }
    return word[n] == 0;
}

// Length of the string body matched from p (just after the opening quote),
// or -1 when the string is not complete on its line. A marked region of data
// is part of the body whatever it holds (quotes, backslashes, line ends),
// and a backslash before it escapes nothing.
long MatchStringBody(const char* p, char quote)
{
    long j = 0;
    for (;;) {
        char c = p[j];
        // The data region is tested before the line-end test, so a line feed inside data does not
        // end the string.
        if (size_t data = llDataRegionBytesU8(p + j)) {
            j += long(data);
            continue;
        }
        if (c == 0 || c == '\r' || c == '\n') return -1;
        if (c == quote) return j;
        // A backslash before a data mark is taken as a plain byte, and the region is consumed on
        // the next pass. Example with quote '"' and body a\"b": 'a' gives j=1, the escape moves to
        // j=3, 'b' to j=4, and the quote returns 4.
        if (c == '\\' && !llIsDataMarkU8(p + j + 1)) {
            // An escaped line feed or an escape at the end of the text leaves the string
            // incomplete.
            if (p[j + 1] == 0 || p[j + 1] == '\n') return -1;
            j += 2;
        } else {
            ++j;
        }
    }
}

// Copies the data of marked regions (and text between them) without the
// marks; returns the bytes written.
uint32_t CopyWithoutMarks(const char* text, size_t n, char* out)
{
    uint32_t w = 0;
    for (size_t i = 0; i < n;) {
        // Only a whole mark of kDataMarkU8Bytes is dropped; a partial mark at the end is copied as
        // plain bytes. The output is never longer than n.
        if (i + kDataMarkU8Bytes <= n && llIsDataMarkU8(text + i)) {
            i += kDataMarkU8Bytes;
        } else {
            out[w++] = text[i++];
        }
    }
    return w;
}

// Unsigned 32-bit conversion that stops at 2^32 - 1.
uint32_t SaturatingValue(const char* p, size_t n, uint32_t radix)
{
    // A 64-bit accumulator checked after each digit cannot overflow, since v is at most 2^32 - 1
    // before the next multiply. Callers pass only digits already checked against the radix. A
    // nine-digit hex run such as "100000000" saturates.
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v = v * radix + static_cast<uint64_t>(HexValue(p[i]));
        if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(v);
}

// Whether a decimal number text is 1 or more: the power of ten of its first
// significant digit, from the digits before the point (or the zeros after
// it) and the exponent, decides. Only asked of numbers beyond a double's
// range, so the digits themselves never matter.
bool AtLeastOne(const char* p, size_t n)
{
    // Example "0.001e3": the zeros before the first significant digit, after the point, bring
    // power to -2. The exponent adds 3, giving 1 > 0, so the result is true. For "0.5", power is 0
    // and the result is false.
    int64_t power = 0;  // of the first significant digit, plus one
    bool significant = false, fraction = false;
    size_t i = 0;
    for (; i < n && p[i] != 'e' && p[i] != 'E'; ++i) {
        if (p[i] == '.') {
            fraction = true;
        } else if (!significant && p[i] == '0') {
            if (fraction) --power;
        } else {
            significant = true;
            if (!fraction) ++power;
        }
    }
    int64_t exponent = 0;
    bool negative = false;
    if (i < n) {
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
        // The exponent stops growing near 10^8, which keeps the int64 sum far from overflow; later
        // digits are not read.
        for (; i < n && exponent < 100000000; ++i) exponent = exponent * 10 + (p[i] - '0');
    }
    return power + (negative ? -exponent : exponent) > 0;
}

// Copies the bits unchanged, so a saturated 0xFFFFFFFF becomes -1 and anything above 2147483647
// becomes negative.
int32_t AsInt32(uint32_t v)
{
    int32_t r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}

}  // namespace

// A null text is scanned as empty. directiveFile starts empty, so DirectiveFile() gives "" until a
// directive names a file.
ScriptLexer::ScriptLexer(const char* text) : start(text ? text : ""), cursor(start) { directiveFile[0] = 0; }

ScriptLexer::~ScriptLexer()
{
    // Frees every copy still in the list; copies passed to ReleaseText were already unlinked.
    while (copies) {
        TextCopy* next = copies->next;
        llMemFree(copies);
        copies = next;
    }
}

char* ScriptLexer::NewCopy(const char* text, size_t n, int mode)
{
    // One allocation holds a TextCopy header followed by n + 1 text bytes. The pointer handed out
    // is just past the header, which is how ReleaseText finds the node. When the allocation fails,
    // failed makes NextToken return 0 from then on.
    TextCopy* node = static_cast<TextCopy*>(llMemAlloc(sizeof(TextCopy) + n + 1));
    if (!node) {
        failed = 1;
        return nullptr;
    }
    char* copy = reinterpret_cast<char*>(node + 1);
    // The n + 1 bytes of room rely on UnescapeString and CopyWithoutMarks writing no more than n
    // bytes before the terminator.
    size_t written = n;
    if (mode == kUnescapeString) {
        written = UnescapeString(text, n, copy);
    } else if (mode == kDataOnly) {
        written = CopyWithoutMarks(text, n, copy);
    } else {
        llMemCopy(copy, text, n);
    }
    copy[written] = 0;
    // Pushed at the head of a doubly linked list so that ReleaseText can unlink any copy without
    // searching.
    node->previous = nullptr;
    node->next = copies;
    if (copies) copies->previous = node;
    copies = node;
    return copy;
}

int ScriptLexer::TextToken(const char* text, size_t n, int mode, int token, ScriptSemantic* value)
{
    // A 0 return, after an allocation failure, reaches the parser as the end of the text.
    char* copy = NewCopy(text, n, mode);
    if (!copy) return 0;
    if (value) {
        value->text = copy;
    } else {
        // With no value to receive the copy, nobody would own it, so it is freed at once while the
        // token is still returned.
        ReleaseText(copy);
    }
    return token;
}

void ScriptLexer::ReleaseText(char* copy)
{
    if (!copy) return;
    // Steps back over the header. This is valid only for pointers that NewCopy handed out.
    TextCopy* node = reinterpret_cast<TextCopy*>(copy) - 1;
    if (node->previous) {
        node->previous->next = node->next;
    } else {
        copies = node->next;
    }
    if (node->next) node->next->previous = node->previous;
    llMemFree(node);
}

uint32_t ScriptLexer::MessageLine() const
{
    if (directiveLine == 0 && directiveCount == 0) return line;
    return directiveLine + (line - directiveCount);
}

uint32_t ScriptLexer::ReadEscape(const char* body, size_t n, char* out, size_t* used)
{
    // body[1] is the escape character; callers guarantee n >= 2.
    char c = body[1];
    switch (c) {
    case '"':
    case '\'':
    case '\\':
        out[0] = c;
        *used = 2;
        return 1;
    case 'b':
        out[0] = 8;
        *used = 2;
        return 1;
    case 'f':
        out[0] = 12;
        *used = 2;
        return 1;
    case 'n':
        out[0] = 10;
        *used = 2;
        return 1;
    case 'r':
        out[0] = 13;
        *used = 2;
        return 1;
    case 't':
        out[0] = 9;
        *used = 2;
        return 1;
    case 'v':
        out[0] = 11;
        *used = 2;
        return 1;
    default: break;
    }
    // Up to three octal digits after the backslash, since i stops at 4. "\101" gives code point
    // 65, 'A', with used 4. The bytes come from llCodePointToU8, whose count is returned.
    if (IsOctal(c)) {
        uint32_t cp = 0;
        size_t i = 1;
        while (i < n && i <= 3 && IsOctal(body[i])) {
            cp = cp * 8 + static_cast<uint32_t>(body[i] - '0');
            ++i;
        }
        *used = i;
        return uint32_t(llCodePointToU8(cp, out));
    }
    if (c == 'x' || c == 'X' || c == 'u' || c == 'U') {
        size_t maxDigits = (c == 'x' || c == 'X') ? 2 : 4;
        size_t i = 2;
        // An optional "0x" before the digits (taken only when digits follow).
        if (i + 2 < n && body[i] == '0' && (body[i + 1] == 'x' || body[i + 1] == 'X') && HexValue(body[i + 2]) >= 0) {
            i += 2;
        }
        uint32_t cp = 0;
        size_t digits = 0;
        while (i < n && digits < maxDigits && HexValue(body[i]) >= 0) {
            cp = cp * 16 + static_cast<uint32_t>(HexValue(body[i]));
            ++i;
            ++digits;
        }
        if (digits > 0) {
            // A high surrogate followed by the escape of a low one: the two
            // halves of one character.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= n && body[i] == '\\' &&
                (body[i + 1] == 'u' || body[i + 1] == 'U')) {
                uint32_t low = 0;
                size_t k = 0;
                while (k < 4 && HexValue(body[i + 2 + k]) >= 0) {
                    low = low * 16 + static_cast<uint32_t>(HexValue(body[i + 2 + k]));
                    ++k;
                }
                if (k == 4 && low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            *used = i;
            return uint32_t(llCodePointToU8(cp, out));
        }
    }
    // Any other escape keeps the backslash and the character.
    out[0] = '\\';
    out[1] = c;
    *used = 2;
    return 2;
}

uint32_t ScriptLexer::UnescapeString(const char* body, size_t n, char* out)
{
    uint32_t w = 0;
    size_t i = 0;
    while (i < n) {
        // Data joins the string as it is.
        if (size_t data = llDataRegionBytesU8(body + i)) {
            // Clipped to the bytes left in the body, so a region reaching past the body's end is
            // not copied beyond n.
            if (data > n - i) data = n - i;
            w += CopyWithoutMarks(body + i, data, out + w);
            i += data;
            continue;
        }
        // A backslash that ends the body, or that stands before a data mark, is copied as a plain
        // byte.
        if (body[i] == '\\' && i + 1 < n && !llIsDataMarkU8(body + i + 1)) {
            size_t used = 0;
            w += ReadEscape(body + i, n - i, out + w, &used);
            i += used;
        } else {
            out[w++] = body[i++];
        }
    }
    return w;
}

size_t ScriptLexer::MatchDirective(const char* p, int* withName, size_t* nameStart, size_t* nameLength) const
{
    // p[0] is '#'.
    if (!WordEquals(p + 1, 4, "line")) return 0;
    // "#line" in any case, then at least one blank, then digits. The returned length includes the
    // final line feed; 0 means no directive.
    size_t i = 5;
    size_t blanks = i;
    while (p[i] == ' ' || p[i] == '\t') ++i;
    if (i == blanks || !IsDigit(p[i])) return 0;
    while (IsDigit(p[i])) ++i;
    // Without a name: optional CR, then LF.
    size_t plain = 0;
    {
        // The plain form needs a line end right after the digits and the named form needs a blank
        // there, so at most one of the two can match.
        size_t j = i;
        if (p[j] == '\r') ++j;
        if (p[j] == '\n') plain = j + 1;
    }
    // With a name: blanks, a quoted name, blanks, optional CR, LF.
    size_t named = 0;
    {
        size_t j = i;
        while (p[j] == ' ' || p[j] == '\t') ++j;
        if (j > i && p[j] == '"') {
            long body = MatchStringBody(p + j + 1, '"');
            if (body >= 0) {
                size_t k = j + 1 + static_cast<size_t>(body) + 1;
                while (p[k] == ' ' || p[k] == '\t') ++k;
                if (p[k] == '\r') ++k;
                if (p[k] == '\n') {
                    named = k + 1;
                    *nameStart = j + 1;
                    *nameLength = static_cast<size_t>(body);
                }
            }
        }
    }
    if (named > plain) {
        *withName = 1;
        return named;
    }
    *withName = 0;
    return plain;
}

void ScriptLexer::LineDirective(const char* text, size_t n)
{
    // Skips the 5 bytes of "#line". The line number saturates at 2^32 - 1.
    size_t i = 5;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint64_t v = 0;
    while (i < n && IsDigit(text[i])) {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
        ++i;
    }
    directiveLine = static_cast<uint32_t>(v);
    // NextToken has already counted the directive's line feed, so the line after the directive
    // shows directiveLine.
    directiveCount = line;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < n && text[i] == '"') {
        long body = MatchStringBody(text + i + 1, '"');
        if (body >= 0) {
            size_t k = static_cast<size_t>(body);
            // The name is clipped to the 259 bytes that directiveFile holds before its terminator.
            if (k > sizeof directiveFile - 1) k = sizeof directiveFile - 1;
            // "/" names the script itself, as no name at all does.
            const char* name = text + i + 1;
            bool same = std::strlen(directiveFile) == k && std::memcmp(directiveFile, name, k) == 0;
            // Counts directives whose name differs from the one before. "/" given while no name is
            // held is not a change. A directive without a name leaves both directiveFile and
            // fileChanges as they are.
            if (!same && !(directiveFile[0] == 0 && k == 1 && name[0] == '/')) ++fileChanges;
            llMemCopy(directiveFile, text + i + 1, k);
            directiveFile[k] = 0;
        }
    }
}

int ScriptLexer::Number(const char* p, size_t* length, ScriptSemantic* value)
{
    // Hexadecimal.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexValue(p[2]) >= 0) {
        size_t n = 2;
        while (HexValue(p[n]) >= 0) ++n;
        *length = n;
        if (value) value->number = AsInt32(SaturatingValue(p + 2, n - 2, 16));
        return TOK_INTEGER;
    }
    // Decimal: digits, fraction, exponent.
    size_t digits = 0;
    while (IsDigit(p[digits])) ++digits;
    size_t n = digits;
    bool plain = true;
    // The point is taken when a digit stands on either side of it: "5." and ".5" are both doubles.
    if (p[n] == '.' && (digits > 0 || IsDigit(p[n + 1]))) {
        ++n;
        while (IsDigit(p[n])) ++n;
        plain = false;
    }
    // An exponent is taken only when digits follow: "1e" is integer 1 followed by the identifier
    // e.
    if (p[n] == 'e' || p[n] == 'E') {
        size_t j = n + 1;
        if (p[j] == '+' || p[j] == '-') ++j;
        if (IsDigit(p[j])) {
            while (IsDigit(p[j])) ++j;
            n = j;
            plain = false;
        }
    }
    // Octal wins a tie with the decimal match.
    if (plain && p[0] == '0' && digits >= 2) {
        bool octal = true;
        for (size_t i = 1; i < digits; ++i) {
            if (!IsOctal(p[i])) octal = false;
        }
        if (octal) {
            *length = digits;
            if (value) value->number = AsInt32(SaturatingValue(p + 1, digits - 1, 8));
            return TOK_INTEGER;
        }
    }
    *length = n;
    // Both texts are 10 digits, so memcmp orders them as numbers: "2147483647" is an integer,
    // while "2147483648" and any 11-digit run become doubles.
    if (plain && (digits <= 9 || (digits == 10 && std::memcmp(p, "2147483647", 10) <= 0))) {
        if (value) value->number = AsInt32(SaturatingValue(p, digits, 10));
        return TOK_INTEGER;
    }
    if (value) {
        double d = 0.0;
        std::from_chars_result r = std::from_chars(p, p + n, d, std::chars_format::general);
        // Too large gives infinity, too small zero (as strtod does).
        if (r.ec == std::errc::result_out_of_range) d = AtLeastOne(p, n) ? __builtin_inf() : 0.0;
        value->real = d;
    }
    return TOK_DOUBLE;
}

int ScriptLexer::Lex(ScriptSemantic* value)
{
    // Saved before skipping the blanks and lines that come before the next token, so these
    // describe where the previous token ended. tokensRead stops at 2.
    previousEndLine = MessageLine();
    previousFileChanges = fileChanges;
    if (tokensRead < 2) ++tokensRead;
    return NextToken(value);
}

int ScriptLexer::PreviousTokenLine(uint32_t* endLine) const
{
    // Needs two tokens read so that there is a previous token. A file change between the two
    // tokens makes their lines incomparable.
    if (tokensRead < 2 || previousFileChanges != fileChanges) return 0;
    *endLine = previousEndLine;
    return 1;
}

int ScriptLexer::NextToken(ScriptSemantic* value)
{
    // Skipped input loops back; each return is one token.
    for (;;) {
        if (failed) return 0;
        const char* p = cursor;
        char c = *p;
        if (c == 0) return 0;

        // Blanks and tabs; runs of LF or CR LF.
        if (c == ' ' || c == '\t') {
            while (*p == ' ' || *p == '\t') ++p;
            cursor = p;
            continue;
        }
        // A CR without an LF is no line end; it falls through and is skipped as an unknown
        // character. CR LF counts as one line.
        if (c == '\n' || (c == '\r' && p[1] == '\n')) {
            for (;;) {
                if (*p == '\n') {
                    ++p;
                } else if (*p == '\r' && p[1] == '\n') {
                    p += 2;
                } else {
                    break;
                }
                ++line;
            }
            cursor = p;
            continue;
        }

        // Words: true, false, keywords, identifiers.
        if (IsWordStart(c)) {
            size_t n = 1;
            while (IsWordChar(p[n])) ++n;
            cursor = p + n;
            // Linear search for the first case-blind full match, so "TRUE" is TOK_BOOLEAN with
            // number 1. Words matching no keyword become identifiers, copied verbatim.
            for (const Keyword& k : kKeywords) {
                if (WordEquals(p, n, k.word)) {
                    if (value && k.token == TOK_BOOLEAN) value->number = (LowerAscii(p[0]) == 't') ? 1 : 0;
                    return k.token;
                }
            }
            return TextToken(p, n, kVerbatim, TOK_IDENTIFIER, value);
        }

        // Data from outside is a string, never code.
        if (size_t data = llDataRegionBytesU8(p)) {
            cursor = p + data;
            return TextToken(p, data, kDataOnly, TOK_STRING, value);
        }

        // Numbers.
        if (IsDigit(c) || (c == '.' && IsDigit(p[1]))) {
            size_t n = 0;
            int token = Number(p, &n, value);
            cursor = p + n;
            return token;
        }

        // Strings.
        if (c == '"' || c == '\'') {
            long body = MatchStringBody(p + 1, c);
            if (body < 0) {
                // For an unterminated string such as 'abc followed by a line end, only the quote
                // is dropped and abc is scanned as code.
                cursor = p + 1;  // no string: the quote is skipped
                continue;
            }
            cursor = p + 1 + body + 1;
            return TextToken(p + 1, static_cast<size_t>(body), kUnescapeString, TOK_STRING, value);
        }

        // Line directives.
        if (c == '#') {
            int withName = 0;
            size_t nameStart = 0, nameLength = 0;
            size_t n = MatchDirective(p, &withName, &nameStart, &nameLength);
            // Text that is no directive drops only its '#', like any unknown character.
            if (n == 0) {
                cursor = p + 1;
                continue;
            }
            cursor = p + n;
            // The directive's length includes its line feed. It must be counted before
            // LineDirective, which copies line into directiveCount.
            ++line;  // the directive's own line feed
            LineDirective(p, n);
            continue;
        }

        // Operators.
        for (const Operator& o : kOperators) {
            size_t n = std::strlen(o.text);
            if (std::strncmp(p, o.text, n) == 0) {
                cursor = p + n;
                return o.token;
            }
        }
        if (std::strchr(kSingleOperators, c)) {
            cursor = p + 1;
            return static_cast<unsigned char>(c);
        }

        // Anything else is skipped.
        cursor = p + 1;
    }
}
