// fontconfig, opened on the first call (foundation/lazy_library.h): only
// the catalogue of installed faces lists through it, once per process and
// only when a text asks for a face. These are the functions the catalogue
// calls, each forwarding to the library's own; without the library nothing
// is listed (no configuration, empty sets).
#include <fontconfig/fontconfig.h>

#include <cstdarg>

#include "foundation/lazy_library.h"

namespace {

LazyLibrary fontconfig(KORVANIX_FONTCONFIG_SONAME);

}  // namespace

extern "C" {

FcConfig* FcInitLoadConfigAndFonts(void)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcInitLoadConfigAndFonts);
    return real ? real() : nullptr;
}

void FcConfigDestroy(FcConfig* config)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcConfigDestroy);
    if (real) real(config);
}

FcPattern* FcPatternCreate(void)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcPatternCreate);
    return real ? real() : nullptr;
}

void FcPatternDestroy(FcPattern* p)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcPatternDestroy);
    if (real) real(p);
}

FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcPatternGetString);
    return real ? real(p, object, n, s) : FcResultNoMatch;
}

FcResult FcPatternGetInteger(const FcPattern* p, const char* object, int n, int* i)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcPatternGetInteger);
    return real ? real(p, object, n, i) : FcResultNoMatch;
}

FcObjectSet* FcObjectSetVaBuild(const char* first, va_list va)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcObjectSetVaBuild);
    return real ? real(first, va) : nullptr;
}

FcObjectSet* FcObjectSetBuild(const char* first, ...)
{
    va_list va;
    va_start(va, first);
    FcObjectSet* set = FcObjectSetVaBuild(first, va);
    va_end(va);
    return set;
}

void FcObjectSetDestroy(FcObjectSet* os)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcObjectSetDestroy);
    if (real) real(os);
}

FcFontSet* FcFontList(FcConfig* config, FcPattern* p, FcObjectSet* os)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcFontList);
    return real ? real(config, p, os) : nullptr;
}

FcFontSet* FcFontSetCreate(void)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcFontSetCreate);
    return real ? real() : nullptr;
}

void FcFontSetDestroy(FcFontSet* s)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcFontSetDestroy);
    if (real) real(s);
}

unsigned int FcFreeTypeQueryAll(const FcChar8* file, unsigned int id, FcBlanks* blanks, int* count, FcFontSet* set)
{
    KORVANIX_LAZY_FUNCTION(fontconfig, FcFreeTypeQueryAll);
    if (real) return real(file, id, blanks, count, set);
    if (count) *count = 0;
    return 0;
}

}  // extern "C"
