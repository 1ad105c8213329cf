// ScriptLexer: the scanner of the script language. Turns the preprocessed
// UTF-8 text of a script into the parser's tokens, reads the "#line"
// directives the preprocessor writes and counts lines.
//
// Matching is longest-match; between matches of equal length the earlier
// pattern wins (so keywords beat identifiers). Keywords, "true", "false" and
// the "line" of a directive are matched in any case. Characters that start
// no token are skipped without a message; the parser reports what follows.
//
// A region of data between data marks (data_marks.h: a value from outside
// that a template put into script text) is string data wherever it stands:
// inside a string literal its text joins the string as it is (quotes,
// backslashes and line ends included), elsewhere it is a string literal of
// its own. So such a value can never become code.
//
// String and identifier values are heap copies owned by the scanner: the
// grammar actions release each copy (ReleaseText) once they have written it
// into code; destroying the scanner frees every copy still held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/script_semantic.h"

class ScriptLexer {
public:
    // Over a NUL-terminated text (not copied; it must outlive the scanner).
    explicit ScriptLexer(const char* text);
    ~ScriptLexer();

    ScriptLexer(const ScriptLexer&) = delete;
    ScriptLexer& operator=(const ScriptLexer&) = delete;

    // The next token code (0 at the end of the text); its value is stored
    // through value (which may be null when the value is not wanted).
    int Lex(ScriptSemantic* value);

    // Tells the line for messages where the token before the last one Lex
    // returned ended, when both are of the same file (a message may then
    // name both lines): 1 and *endLine set, else 0.
    int PreviousTokenLine(uint32_t* endLine) const;

    // Frees a string or identifier copy handed out by Lex (null ignored).
    void ReleaseText(char* copy);

    // Line for messages: the last directive's line plus the lines passed
    // since it, or the scanner's own line when no directive was seen.
    uint32_t MessageLine() const;
    // File name of the last directive ("" when none was seen).
    const char* DirectiveFile() const { return directiveFile; }

    // Decodes a string body of n bytes into out (room for n + 1 bytes);
    // returns the bytes written, without the terminator that follows them.
    static uint32_t UnescapeString(const char* body, size_t n, char* out);
    // Decodes the escape whose backslash is at body[0] (n bytes available,
    // n >= 2). Writes its bytes to out and returns how many were written;
    // *used receives how many input bytes the escape took.
    static uint32_t ReadEscape(const char* body, size_t n, char* out, size_t* used);

    // Reads a matched "#line" directive of n bytes (the '#' at text[0]).
    void LineDirective(const char* text, size_t n);

    // The scanner's own line (1 at the start, one more per line feed).
    uint32_t line = 1;
    // Line given by the last directive (0 before any).
    uint32_t directiveLine = 0;
    // The scanner's line when that directive was read (0 before any).
    uint32_t directiveCount = 0;
    // Set when a copy could not be allocated; Lex then reports the end.
    int failed = 0;

private:
    int NextToken(ScriptSemantic* value);

    // MessageLine() and the count of file changes when the last Lex began.
    uint32_t previousEndLine = 0;
    uint32_t previousFileChanges = 0;
    // Directives that named another file than the one before them.
    uint32_t fileChanges = 0;
    int tokensRead = 0;

    struct TextCopy {
        TextCopy* previous;
        TextCopy* next;
    };

    // How NewCopy takes its text.
    enum CopyMode { kVerbatim, kUnescapeString, kDataOnly };
    char* NewCopy(const char* text, size_t n, int mode);
    // The token with a copy of the text as its value (0 when memory fails).
    int TextToken(const char* text, size_t n, int mode, int token, ScriptSemantic* value);
    size_t MatchDirective(const char* p, int* withName, size_t* nameStart, size_t* nameLength) const;
    int Number(const char* p, size_t* length, ScriptSemantic* value);

    const char* start;
    const char* cursor;
    TextCopy* copies = nullptr;
    char directiveFile[260];
};
