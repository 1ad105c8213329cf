// llSPrintfA / llSPrintfW: the C runtime's printf conventions, bounded.
//
// The format is walked here and each numeric conversion is handed to the C
// library's snprintf with its own value, so the numbers come out exactly as
// the runtime prints them ("%.16g" and so on). Strings and characters are
// handled here (the wide form has no runtime of its own: text is UTF-16),
// and %n never stores anything.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/format_fields.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"

namespace {

using format_fields::boundedLength;
using format_fields::kMaxField;
using format_fields::readNumber;
using format_fields::widenByte;

// Fixed-buffer writer for runtimeFormat; room counts characters including the terminator, so at
// most room - 1 characters are ever stored.
template <typename CharT>
struct Bounded {
    CharT* buffer;
    uint32_t room;  // characters, terminator included
    uint32_t count;

    // Full as soon as only the terminator slot is left; for room 4, three characters are stored
    // (count 3, 3 + 1 >= 4). With room 0 it is full from the start.
    bool full() const { return count + 1 >= room; }
    void put(char16_t c)
    {
        if (full()) {
            return;
        }
        // For a char buffer the cast keeps only the low byte of c, so callers narrow wide units
        // before calling put.
        buffer[count++] = static_cast<CharT>(c);
    }
    void terminate()
    {
        if (room > 0) {
            // Puts the terminator right after the stored text, or in the last slot if count ever
            // reached room.
            buffer[count < room ? count : room - 1] = 0;
        }
    }
};

// A wide unit shown in 8-bit output: its byte when it has one, else '?'.
inline char16_t narrowUnit(char16_t c) { return c <= 0xFF ? c : u'?'; }

template <typename CharT, typename TextT>
void putText(Bounded<CharT>& out, const TextT* text, int width, int precision, bool left)
{
    // A null text is printed as the 8-bit text "(null)" through the same routine, under the
    // caller's width and precision.
    static const char kNull[] = "(null)";
    if (text == nullptr) {
        putText(out, kNull, width, precision, left);
        return;
    }
    const int length = boundedLength(text, precision);
    // With no width, or text already as long as the width, no padding is written.
    const int padding = width > length ? width - length : 0;
    if (!left) {
        // Padding loops stop once the buffer is full, so a large width costs nothing beyond the
        // buffer.
        for (int i = 0; i < padding && !out.full(); ++i) out.put(u' ');
    }
    for (int i = 0; i < length && !out.full(); ++i) {
        char16_t c;
        // The sizeof tests are constant per instantiation. 8-bit text is widened with widenByte
        // for wide output and copied unchanged for 8-bit output.
        if (sizeof(TextT) == 1) {
            const uint8_t b = static_cast<uint8_t>(text[i]);
            c = sizeof(CharT) == 2 ? widenByte(b) : char16_t(b);
        } else {
            const char16_t unit = static_cast<char16_t>(text[i]);
            // Wide text in 8-bit output keeps units up to 0xFF and shows any other unit as '?'.
            c = sizeof(CharT) == 1 ? narrowUnit(unit) : unit;
        }
        out.put(c);
    }
    if (left) {
        for (int i = 0; i < padding && !out.full(); ++i) out.put(u' ');
    }
}

// One numeric conversion through the C library.
template <typename CharT, typename V>
void putNumber(Bounded<CharT>& out, const char* spec, V value)
{
    // snprintf returns the full length the conversion needs, even when the 512-byte local copy was
    // cut.
    char local[512];
    const int n = std::snprintf(local, sizeof local, spec, value);
    // A negative return means the C library rejected the conversion; nothing is printed for it.
    if (n < 0) {
        return;
    }
    const char* text = local;
    char* large = nullptr;
    // A heap copy is made only if the text was cut and the output can still take more than local
    // holds. Otherwise local's first 511 characters already cover everything that fits. If
    // allocation fails, the cut local text is printed.
    if (size_t(n) >= sizeof local && out.room - out.count > sizeof local) {
        large = static_cast<char*>(llMemAlloc(size_t(n) + 1));
        if (large != nullptr) {
            std::snprintf(large, size_t(n) + 1, spec, value);
            text = large;
        }
    }
    for (size_t i = 0; text[i] != 0 && !out.full(); ++i) {
        out.put(char16_t(static_cast<uint8_t>(text[i])));
    }
    llMemFree(large);
}

// Walks the format, copies plain characters, rebuilds each conversion as an 8-bit spec for
// snprintf, and reads exactly one argument per conversion, with the type its length modifier
// names.
template <typename CharT>
uint32_t runtimeFormat(CharT* buffer, uint32_t room, const CharT* format, va_list args)
{
    constexpr bool wide = sizeof(CharT) == 2;
    Bounded<CharT> out{buffer, room, 0};
    // A null buffer or zero room returns 0 without reading the format or any argument.
    if (buffer == nullptr || room == 0) {
        return 0;
    }
    const CharT* f = format;
    // The walk also stops when the buffer fills, so later arguments are never read.
    while (f != nullptr && *f != 0 && !out.full()) {
        if (*f != '%') {
            out.put(static_cast<char16_t>(*f++));
            continue;
        }
        ++f;
        // The specification handed to snprintf: at most a few flags, two
        // numbers, a modifier and the letter.
        char spec[64];
        int s = 0;
        spec[s++] = '%';
        bool left = false;
        // Flags are always consumed, but at most seven are copied into spec. A '-' also marks left
        // justification for the text conversions done here.
        while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0') {
            if (*f == '-') left = true;
            if (s < 8) spec[s++] = char(*f);
            ++f;
        }
        int width = 0;
        if (*f == '*') {
            ++f;
            // A '*' width is read from the arguments. A negative value left-justifies with its
            // magnitude: -5 adds '-' and width 5. INT32_MIN is handled before negating so the
            // negation cannot overflow.
            const int w = va_arg(args, int);
            if (w < 0) {
                left = true;
                if (s < 9) spec[s++] = '-';
                width = w == INT32_MIN ? kMaxField : (-w > kMaxField ? kMaxField : -w);
            } else {
                width = w > kMaxField ? kMaxField : w;
            }
        } else {
            width = readNumber(f);
        }
        // The width is written as digits, never as '*', so snprintf takes only the single value
        // passed to it.
        if (width > 0) {
            s += std::snprintf(spec + s, sizeof spec - size_t(s), "%d", width);
        }
        int precision = -1;
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                ++f;
                const int p = va_arg(args, int);
                // A negative '*' precision means no precision, as in C; larger values are capped
                // at kMaxField.
                precision = p < 0 ? -1 : (p > kMaxField ? kMaxField : p);
            } else {
                precision = readNumber(f);
            }
            if (precision >= 0) {
                s += std::snprintf(spec + s, sizeof spec - size_t(s), ".%d", precision);
            }
        }
        // Length modifier: hh h l ll L j z t.
        char modifier[3] = {0, 0, 0};
        // 'h' and 'l' may be doubled into hh and ll. The modifier is copied into spec so snprintf
        // reads the same type that va_arg takes here.
        if (*f == 'h' || *f == 'l') {
            modifier[0] = char(*f++);
            if (*f == modifier[0]) {
                modifier[1] = char(*f++);
            }
        } else if (*f == 'L' || *f == 'j' || *f == 'z' || *f == 't') {
            modifier[0] = char(*f++);
        }
        const CharT letter = *f;
        // A format that ends inside a conversion stops the walk without printing that conversion.
        if (letter == 0) {
            break;
        }
        ++f;
        for (int i = 0; modifier[i] != 0; ++i) {
            spec[s++] = modifier[i];
        }
        spec[s++] = char(letter);
        spec[s] = 0;
        const char m0 = modifier[0];
        const bool doubled = modifier[1] != 0;
        switch (letter) {
        case 'd':
        case 'i':
            // hh, h, L and no modifier all read an int, the promoted type, and snprintf narrows by
            // the modifier kept in spec. z and t read ptrdiff_t.
            if (m0 == 'l' && doubled) {
                putNumber(out, spec, va_arg(args, long long));
            } else if (m0 == 'l') {
                putNumber(out, spec, va_arg(args, long));
            } else if (m0 == 'j') {
                putNumber(out, spec, va_arg(args, intmax_t));
            } else if (m0 == 'z' || m0 == 't') {
                putNumber(out, spec, va_arg(args, ptrdiff_t));
            } else {
                putNumber(out, spec, va_arg(args, int));
            }
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            // The unsigned letters use the same modifier mapping, with z and t reading size_t.
            if (m0 == 'l' && doubled) {
                putNumber(out, spec, va_arg(args, unsigned long long));
            } else if (m0 == 'l') {
                putNumber(out, spec, va_arg(args, unsigned long));
            } else if (m0 == 'j') {
                putNumber(out, spec, va_arg(args, uintmax_t));
            } else if (m0 == 'z' || m0 == 't') {
                putNumber(out, spec, va_arg(args, size_t));
            } else {
                putNumber(out, spec, va_arg(args, unsigned));
            }
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // Only L reads a long double; a float argument arrives promoted to double.
            if (m0 == 'L') {
                putNumber(out, spec, va_arg(args, long double));
            } else {
                putNumber(out, spec, va_arg(args, double));
            }
            break;
        // %p always uses a bare "%p", so flags, width and precision given with it are dropped.
        case 'p': putNumber(out, "%p", va_arg(args, void*)); break;
        case 'c': {
            const int v = va_arg(args, int);
            char16_t c;
            // A character is wide in the wide form unless 'h' is given, and in the 8-bit form only
            // with 'l'. It is printed through putText so width and '-' apply.
            const bool wideChar = wide ? m0 != 'h' : m0 == 'l';
            if (wideChar) {
                c = wide ? char16_t(v) : narrowUnit(char16_t(v));
            } else {
                c = wide ? widenByte(uint8_t(v)) : char16_t(uint8_t(v));
            }
            const char16_t one[2] = {c, 0};
            putText(out, one, width, -1, left);
            break;
        }
        case 's': {
            // %s picks wide or 8-bit text by the same rule as %c.
            const bool wideText = wide ? m0 != 'h' : m0 == 'l';
            if (wideText) {
                putText(out, va_arg(args, const char16_t*), width, precision, left);
            } else {
                putText(out, va_arg(args, const char*), width, precision, left);
            }
            break;
        }
        // %n reads its pointer so that the following arguments stay aligned, but stores nothing.
        case 'n': (void)va_arg(args, void*); break;
        // Flags and width given with %% are parsed and ignored.
        case '%': out.put(u'%'); break;
        // An unknown letter prints nothing and reads no argument.
        default: break;
        }
    }
    out.terminate();
    // The count excludes the terminator.
    return out.count;
}

}  // namespace

uint32_t llVSPrintfA(char* buffer, uint32_t sizeBytes, const char* format, va_list args)
{
    // In the 8-bit form bytes and characters are the same, so the size is passed through
    // unchanged.
    return runtimeFormat(buffer, sizeBytes, format, args);
}

uint32_t llSPrintfA(char* buffer, uint32_t sizeBytes, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t n = runtimeFormat(buffer, sizeBytes, format, args);
    va_end(args);
    return n;
}

uint32_t llVSPrintfW(char16_t* buffer, uint32_t sizeBytes, const char16_t* format, va_list args)
{
    // The byte size becomes a character count; an odd size drops its last byte, so 7 bytes give
    // room for 3 units.
    return runtimeFormat(buffer, sizeBytes / 2, format, args);
}

uint32_t llSPrintfW(char16_t* buffer, uint32_t sizeBytes, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t n = runtimeFormat(buffer, sizeBytes / 2, format, args);
    va_end(args);
    return n;
}
