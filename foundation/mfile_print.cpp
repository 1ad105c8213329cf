// MFileClass: formatted text appended at the position through the system's
// own formatter. No terminator is written.
#include "foundation/formatter.h"
#include "foundation/mfile.h"

namespace {

int putNarrow(llFormatOutput* out, char16_t c)
{
    if (!static_cast<MFileClass*>(out->target)->mputc(c & 0xff)) return 0;
    out->count += 1;
    return 1;
}

int putWide(llFormatOutput* out, char16_t c)
{
    if (!static_cast<MFileClass*>(out->target)->mputwc(c)) return 0;
    out->count += 2;
    return 1;
}

struct Appender {
    llFormatOutput out;
    Appender(MFileClass* file, bool wide)
    {
        llFormatOutputInit(&out, wide ? putWide : putNarrow, file);
        out.count = 0;
    }
};

} // namespace

uint32_t MFileClass::mvprintf(const char* format, va_list arguments)
{
    if (!format) return 0;
    Appender a(this, false);
    llFormatVA(&a.out, format, arguments);
    return a.out.count;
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
    Appender a(this, true);
    llFormatVW(&a.out, format, arguments);
    return a.out.count;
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
    Appender a(this, false);
    llFormatStrA(&a.out, text, width, precision, flags);
    return a.out.count;
}

uint32_t MFileClass::mputsW(const char16_t* text, int32_t width, int32_t precision,
                            uint32_t flags)
{
    Appender a(this, false);
    llFormatStrAW(&a.out, text, width, precision, flags);
    return a.out.count;
}

uint32_t MFileClass::mputint(int64_t value, uint32_t radix, int32_t width, int32_t precision,
                             uint32_t flags)
{
    Appender a(this, false);
    llFormatIntA(&a.out, value, radix, width, precision, flags);
    return a.out.count;
}

uint32_t MFileClass::mputfloat(double value, int32_t width, int32_t precision, uint32_t flags)
{
    Appender a(this, false);
    llFormatFloatA(&a.out, value, width, precision, flags);
    return a.out.count;
}

uint32_t MFileClass::mwputsA(const char* text, int32_t width, int32_t precision,
                             uint32_t flags)
{
    Appender a(this, true);
    llFormatStrWA(&a.out, text, width, precision, flags);
    return a.out.count;
}

uint32_t MFileClass::mwputsW(const char16_t* text, int32_t width, int32_t precision,
                             uint32_t flags)
{
    Appender a(this, true);
    llFormatStrW(&a.out, text, width, precision, flags);
    return a.out.count;
}

uint32_t MFileClass::mwputint(int64_t value, uint32_t radix, int32_t width, int32_t precision,
                              uint32_t flags)
{
    Appender a(this, true);
    llFormatIntW(&a.out, value, radix, width, precision, flags);
    return a.out.count;
}

uint32_t MFileClass::mwputfloat(double value, int32_t width, int32_t precision, uint32_t flags)
{
    Appender a(this, true);
    llFormatFloatW(&a.out, value, width, precision, flags);
    return a.out.count;
}
