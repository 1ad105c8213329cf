// libtiff, opened on the first call (foundation/lazy_library.h): it brings
// six more libraries of its own (WebP, zstd, LZMA, LERC with the C++
// runtime, JBIG, libdeflate), which every process would otherwise map at its
// start. These are the functions the TIFF reader calls, each forwarding to
// the library's own; without the library no TIFF file opens.
#include <tiffio.h>

#include <cstdarg>

#include "foundation/lazy_library.h"

namespace {

LazyLibrary libtiff(KORVANIX_TIFF_SONAME);

}  // namespace

extern "C" {

TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler)
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFSetErrorHandler);
    return real ? real(handler) : nullptr;
}

TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler)
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFSetWarningHandler);
    return real ? real(handler) : nullptr;
}

TIFF* TIFFOpen(const char* name, const char* mode)
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFOpen);
    return real ? real(name, mode) : nullptr;
}

TIFF* TIFFFdOpen(int fd, const char* name, const char* mode)
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFFdOpen);
    return real ? real(fd, name, mode) : nullptr;
}

void TIFFClose(TIFF* tif)
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFClose);
    if (real) real(tif);
}

// A field function and its va_list twin: the twin forwards, the variadic
// one hands its arguments on to the twin.
#define KORVANIX_TIFF_FIELD_FUNCTIONS(name)              \
    int TIFFV##name(TIFF* tif, uint32_t tag, va_list ap) \
    {                                                    \
        KORVANIX_LAZY_FUNCTION(libtiff, TIFFV##name);    \
        return real ? real(tif, tag, ap) : 0;            \
    }                                                    \
    int TIFF##name(TIFF* tif, uint32_t tag, ...)         \
    {                                                    \
        va_list ap;                                      \
        va_start(ap, tag);                               \
        const int result = TIFFV##name(tif, tag, ap);    \
        va_end(ap);                                      \
        return result;                                   \
    }

KORVANIX_TIFF_FIELD_FUNCTIONS(GetField)
KORVANIX_TIFF_FIELD_FUNCTIONS(GetFieldDefaulted)
KORVANIX_TIFF_FIELD_FUNCTIONS(SetField)

int TIFFRGBAImageOK(TIFF* tif, char message[1024])
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFRGBAImageOK);
    return real ? real(tif, message) : 0;
}

int TIFFRGBAImageBegin(TIFFRGBAImage* image, TIFF* tif, int stop, char message[1024])
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFRGBAImageBegin);
    return real ? real(image, tif, stop, message) : 0;
}

int TIFFRGBAImageGet(TIFFRGBAImage* image, uint32_t* raster, uint32_t width, uint32_t height)
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFRGBAImageGet);
    return real ? real(image, raster, width, height) : 0;
}

void TIFFRGBAImageEnd(TIFFRGBAImage* image)
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFRGBAImageEnd);
    if (real) real(image);
}

int TIFFIsTiled(TIFF* tif)
{
    KORVANIX_LAZY_FUNCTION(libtiff, TIFFIsTiled);
    return real ? real(tif) : 0;
}

}  // extern "C"
