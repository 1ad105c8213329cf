// MFileClass: formatted text appended at the position through the system's
// own formatter. No terminator is written.
#include "foundation/formatter.h"
#include "foundation/mfile.h"

namespace {

// Formatter sink for 8-bit output: it keeps only the low 8 bits of each unit, so wide characters
// above 0xFF lose their high byte. The count rises only after mputc stored the byte, so a failed
// growth is never counted.
int putNarrow(llFormatOutput* out, char16_t c)
{
    if (!static_cast<MFileClass*>(out->target)->mputc(c & 0xff)) return 0;
    out->count += 1;
    return 1;
}

// Wide sink: mputwc stores each unit as two little-endian bytes, and the count rises by 2 only
// when both were stored.
int putWide(llFormatOutput* out, char16_t c)
{
    if (!static_cast<MFileClass*>(out->target)->mputwc(c)) return 0;
    out->count += 2;
    return 1;
}

// Runs one of the formatter's routines into the file at its position, as
// 8-bit or as wide text; returns the bytes it stored.
template <typename Routine, typename... Arguments>
uint32_t append(MFileClass* file, bool wide, Routine routine, Arguments&&... arguments)
{
    // The sink chosen here decides the width of the output, not the routine, so wide text can be
    // written as 8-bit output and 8-bit text as wide output.
    llFormatOutput out;
    llFormatOutputInit(&out, wide ? putWide : putNarrow, file);
    // Set to 0 so that the result is only this call's bytes. Example: two emitted characters
    // return 2 through putNarrow and 4 through putWide.
    out.count = 0;
    routine(&out, arguments...);
    return out.count;
}

}  // namespace

uint32_t MFileClass::mvprintf(const char* format, va_list arguments)
{
    // A null format writes nothing and returns 0 before the formatter is reached.
    if (!format) return 0;
    return append(this, false, llFormatVA, format, arguments);
}

uint32_t MFileClass::mprintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    uint32_t n = mvprintf(format, arguments);
    va_end(arguments);
    return n;
}

uint32_t MFileClass::mvwprintf(const char16_t* format, va_list arguments)
{
    if (!format) return 0;
    return append(this, true, llFormatVW, format, arguments);
}

uint32_t MFileClass::mwprintf(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    uint32_t n = mvwprintf(format, arguments);
    va_end(arguments);
    return n;
}

uint32_t MFileClass::mputsA(const char* text, int32_t width, int32_t precision, uint32_t flags)
{
    return append(this, false, llFormatStrA, text, width, precision, flags);
}

uint32_t MFileClass::mputsW(const char16_t* text, int32_t width, int32_t precision, uint32_t flags)
{
    // Wide text goes through the 8-bit sink, so each unit is cut to its low byte.
    return append(this, false, llFormatStrAW, text, width, precision, flags);
}

uint32_t MFileClass::mputint(int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags)
{
    return append(this, false, llFormatIntA, value, radix, width, precision, flags);
}

uint32_t MFileClass::mputfloat(double value, int32_t width, int32_t precision, uint32_t flags)
{
    return append(this, false, llFormatFloatA, value, width, precision, flags);
}

uint32_t MFileClass::mwputsA(const char* text, int32_t width, int32_t precision, uint32_t flags)
{
    // 8-bit text goes through the wide sink, so each character takes 2 bytes.
    return append(this, true, llFormatStrWA, text, width, precision, flags);
}

uint32_t MFileClass::mwputsW(const char16_t* text, int32_t width, int32_t precision, uint32_t flags)
{
    return append(this, true, llFormatStrW, text, width, precision, flags);
}

uint32_t MFileClass::mwputint(int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags)
{
    return append(this, true, llFormatIntW, value, radix, width, precision, flags);
}

uint32_t MFileClass::mwputfloat(double value, int32_t width, int32_t precision, uint32_t flags)
{
    return append(this, true, llFormatFloatW, value, width, precision, flags);
}
