// How the bytes of a text file a template names are read as characters.
//
// In this order:
// 1. a byte-order mark (UTF-8, UTF-16 little-endian, UTF-16 big-endian);
// 2. the encoding an XML declaration at the very start of the file names
//    ("UTF-8", "UTF-16", "ISO-8859-1", "windows-1252", "Shift_JIS", in any
//    case); a declaration written in UTF-16 without a mark is read as
//    UTF-16. Another name, or "UTF-16" in a declaration of 8-bit bytes, is
//    not followed: the reading records it and goes on with 3;
// 3. bytes that are valid UTF-8 (no zero byte, no overlong form, no
//    encoded surrogate, nothing above U+10FFFF) holding at least one
//    multi-byte sequence are UTF-8;
// 4. otherwise (plain ASCII, or bytes that are not valid UTF-8) each byte
//    is the character of the same value (Latin-1).
#pragma once

#include <cstdint>

enum TextEncoding : int {
    kTextLatin1 = 0,  // each byte the character of the same value
    kTextUtf8 = 1,
    kTextUtf16LE = 2,
    kTextUtf16BE = 3,
    kTextWindows1252 = 4,
    kTextShiftJIS = 5,
};

// What decided the reading.
enum TextReadingBasis : int {
    kTextByDefault = 0,      // rule 4
    kTextByMark = 1,         // rule 1
    kTextByDeclaration = 2,  // rule 2
    kTextByContent = 3,      // rule 3
};

struct TextReading {
    int encoding = kTextLatin1;
    int basis = kTextByDefault;
    uint32_t skip = 0;  // bytes of the mark in front of the text
    // The encoding a declaration names that was not followed (terminated,
    // cut to what fits, control characters as '?'); empty otherwise.
    char unfollowed[40] = {0};
};

// What the bytes of a file hold that no text holds, for a warning: a file
// read as text takes any bytes. UTF-16 (a mark in front, or a declaration
// written in UTF-16 without one) lets zero bytes through and nothing is
// looked at.
constexpr uint32_t kTextNoStrayByte = 0xffffffffu;
struct TextByteCheck {
    uint8_t utf16 = 0;                    // the bytes are UTF-16: a mark, or a declaration in UTF-16
    uint8_t blank = 1;                    // every byte after a UTF-8 mark a space, tab, CR or LF (or none)
    uint8_t stray = 0;                    // the first byte below 0x20 other than tab, CR, LF
    uint32_t strayAt = kTextNoStrayByte;  // its offset, else kTextNoStrayByte
};

// The check of the n bytes.
TextByteCheck llTextCheckBytes(const uint8_t* bytes, uint32_t n);

// The reading of the n bytes. With marksOnly, only rule 1 and rule 4.
TextReading llTextDecideReading(const uint8_t* bytes, uint32_t n, bool marksOnly = false);

// The name of an encoding for messages ("UTF-8", "Latin-1", ...).
const char* llTextEncodingName(int encoding);

// 1 when the n bytes are valid UTF-8 as rule 3 reads it and hold at least
// one multi-byte sequence, else 0.
int llTextIsMultiByteUtf8(const uint8_t* bytes, uint32_t n);
