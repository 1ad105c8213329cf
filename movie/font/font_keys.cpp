// Keys of the font store's mappings and the values of its font-file map.
#include "movie/font/font_store.h"

#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

void AppendHex(char16_t* out, int* n, int chars, uint32_t value)
{
    char16_t digits[9];
    int count = 0;
    do {
        uint32_t d = value & 15u;
        digits[count++] = char16_t(d < 10 ? u'0' + d : u'a' + (d - 10));
        value >>= 4;
    } while (value && count < 8);
    while (count > 0 && *n < chars - 1) out[(*n)++] = digits[--count];
}

void AppendText(char16_t* out, int* n, int chars, const char16_t* text, int limit)
{
    // Copies at most limit characters and leaves room for the terminator in out.
    for (int i = 0; text && text[i] && i < limit && *n < chars - 1; ++i) out[(*n)++] = text[i];
}

}  // namespace

void FontKeyMake(char16_t* key, int chars, const char16_t* face, int32_t style, int32_t charset)
{
    // For "Arial", bold and italic, charset 0, the key is "Arial/BI/0". A regular face gives
    // "Arial//0", and charset -1 gives "ffffffff". chars must be at least 1 for the terminator.
    int n = 0;
    AppendText(key, &n, chars, face, kFontFaceChars);
    AppendText(key, &n, chars, u"/", 1);
    if (style & FONT_STYLE_BOLD) AppendText(key, &n, chars, u"B", 1);
    if (style & FONT_STYLE_ITALIC) AppendText(key, &n, chars, u"I", 1);
    AppendText(key, &n, chars, u"/", 1);
    AppendHex(key, &n, chars, uint32_t(charset));
    key[n] = 0;
}

void FontKeyParse(const char16_t* key, char16_t* face, int chars)
{
    // The face may hold a '/' of its own; the style and the character set
    // never do, so the face ends at the last '/' but one.
    int end = key ? llStrLenW(key) : 0;
    int slashes = 0;
    int cut = end;
    // The scan goes from the end. For "A/B//0" the slashes are found at 4 and 3, so cut is 3 and
    // the face is "A/B".
    for (int i = end; i-- > 0 && slashes < 2;) {
        if (key[i] == u'/') {
            slashes++;
            cut = i;
        }
    }
    // With fewer than two slashes, the face runs to the first slash, or to the end of the key when
    // there is none.
    if (slashes < 2) {
        cut = 0;
        while (cut < end && key[cut] != u'/') cut++;
    }
    int n = 0;
    while (n < cut && n < chars - 1) {
        face[n] = key[n];
        n++;
    }
    face[n] = 0;
}

char16_t* FontFileValueMake(const char16_t* path, int32_t faceIndex)
{
    int length = path ? llStrLenW(path) : 0;
    // The 11 extra characters hold the '*', up to 8 hex digits and the terminator. Path "/f.ttc"
    // with index 2 gives "/f.ttc*2"; a null path gives just the '*' and the index.
    char16_t* value = static_cast<char16_t*>(llMemAlloc(size_t(length + 11) * sizeof(char16_t)));
    if (!value) return nullptr;
    int n = 0;
    AppendText(value, &n, length + 11, path, length);
    AppendText(value, &n, length + 11, u"*", 1);
    AppendHex(value, &n, length + 11, uint32_t(faceIndex));
    value[n] = 0;
    return value;
}

void FontFileValueParse(const char16_t* value, char16_t* path, int chars, int32_t* faceIndex)
{
    int n = 0;
    *faceIndex = 0;
    // The path may hold a '*' of its own; the index follows the last one.
    const char16_t* star = value ? llStrRChrW(value, u'*') : nullptr;
    int end = star ? int(star - value) : (value ? llStrLenW(value) : 0);
    while (n < end && n < chars - 1) {
        path[n] = value[n];
        n++;
    }
    path[n] = 0;
    if (star) {
        uint32_t index = 0;
        for (const char16_t* p = star + 1; *p; ++p) {
            // Digits are read until the first character whose value is above 15, that is, not a
            // hex digit.
            int d = llHexDigitValue(*p);
            if (d > 15) break;
            index = (index << 4) | uint32_t(d);
        }
        *faceIndex = int32_t(index & 0x7fffffffu);
    }
}

// Accepts -1 as well as the byte range 0 to 255, so the charset of -1 that the constructor sets is
// valid.
int FontCharsetIsValid(int32_t charset) { return charset == -1 || (charset >= 0 && charset <= 255); }
