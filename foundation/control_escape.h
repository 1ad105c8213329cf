// Text quoted in one-line records (log lines): control characters written as
// escapes, so that quoted text can never start a line of its own.
#pragma once

// A new copy (llMemAlloc) of the text with line ends at its end dropped and
// every other control character escaped: CR "\r", LF "\n", tab "\t", the
// others of 0-31 and 127 "\x%02x", and the line and paragraph separators
// U+0085, U+2028 and U+2029 "\u%04x"; with c1Controls, every C1 control
// (U+0080 to U+009F, which a terminal acts on as on ESC sequences) "\u%04x"
// too. Null when memory runs out.
char16_t* llStrEscapeControlsDupW(const char16_t* text, bool c1Controls = false);
