// BitmapSettings: hash, comparison, dump and the system's defaults.
#include "media/bitmap_settings.h"

#include "foundation/file_stream.h"
#include "foundation/hashes.h"
#include "media/bitmap.h"
#include "movie/variable_numbers.h"

uint32_t BitmapSettings::Hash(uint32_t crc) const
{
    crc = llCRC32Value(crc, encodeFlags);
    crc = llCRC32Value(crc, encodeQuality);
    crc = llCRC32Value(crc, fxResizeWidth);
    crc = llCRC32Value(crc, fxResizeHeight);
    crc = llCRC32Value(crc, fxResizeMethod);
    crc = llCRC32Value(crc, uint32_t(fxHasAlphaColor));
    crc = llCRC32Value(crc, HasKey() ? fxAlphaColor : 0u);
    crc = llCRC32Value(crc, fxBlackWhite);
    crc = llCRC32Value(crc, fxGrayScale);
    crc = llCRC32Value(crc, fxSmooth);
    return crc;
}

bool operator==(const BitmapSettings& a, const BitmapSettings& b)
{
    return a.encodeFlags == b.encodeFlags && a.encodeQuality == b.encodeQuality && a.fxResizeWidth == b.fxResizeWidth &&
           a.fxResizeHeight == b.fxResizeHeight && a.fxResizeMethod == b.fxResizeMethod &&
           a.fxHasAlphaColor == b.fxHasAlphaColor && (!a.HasKey() || a.fxAlphaColor == b.fxAlphaColor) &&
           a.fxBlackWhite == b.fxBlackWhite && a.fxGrayScale == b.fxGrayScale && a.fxSmooth == b.fxSmooth;
}

void BitmapSettings::Dump(FILE* stream) const
{
    llFilePrintfA(stream, "encodeFlags=%u encodeQuality=%u\n", encodeFlags, unsigned(encodeQuality));
    llFilePrintfA(stream, "fxResizeWidth=%u fxResizeHeight=%u fxResizeMethod=%i\n", fxResizeWidth, fxResizeHeight,
                  int(fxResizeMethod));
    llFilePrintfA(stream, "fxHasAlphaColor=%i fxAlphaColor=#%.06x fxBlackWhite=%i fxGrayScale=%i fxSmooth=%u\n",
                  int(fxHasAlphaColor), fxAlphaColor, int(fxBlackWhite), int(fxGrayScale), fxSmooth);
}

uint32_t SystemImageQuality(EnvStoreClass* env)
{
    return NumberToU32(FlooredSystemNumber(env, setting::kImageEncodeQuality));
}

BitmapSettings SystemBitmapSettings(EnvStoreClass* env)
{
    BitmapSettings s;
    s.encodeFlags = IMAGE_ENCODE_JPEG;
    s.encodeQuality = uint8_t(SystemImageQuality(env));
    s.fxResizeMethod = NumberToU32(FlooredSystemNumber(env, setting::kImageResampleMethod));
    s.fxSmooth = NumberToU32(FlooredSystemNumber(env, setting::kImageSmooth));
    return s;
}
