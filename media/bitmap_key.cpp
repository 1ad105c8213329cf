// BitmapClass: the content key, the dump and the encode flags an image file
// gets.
#include "foundation/file_stream.h"
#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/text_encoding.h"
#include "foundation/media_type.h"
#include "foundation/formatter.h"
#include "media/bitmap.h"

namespace {

// CRC-32 of the text's UTF-16 little-endian bytes as they are: two paths
// that differ only in case name two files.
uint32_t ExactNameHash(const char16_t* text)
{
    // Each character feeds llCRC32 its low byte, then its high byte, so 'A' (0x0041) contributes
    // the bytes 0x41 and 0x00, and a lower-case letter gives different bytes from its capital.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char16_t* p = text; *p; ++p) {
        const uint8_t bytes[2] = {uint8_t(*p & 0xff), uint8_t(*p >> 8)};
        // Each two-byte step's result is inverted before it seeds the next step, and the final ~
        // at the return inverts the last one back.
        crc = ~llCRC32(crc, bytes, 2);
    }
    return ~crc;
}

// Wide text as UTF-8 (the dump's encoding).
void PrintWide(FILE* stream, const char16_t* text)
{
    // Nothing is printed when the UTF-8 copy cannot be made; the copy is freed once it has been
    // printed.
    char* utf8 = llStrDupU8W(text);
    if (utf8) llFilePrintfA(stream, "%s", utf8);
    llMemFree(utf8);
}

// Only the low 32 bits of the address, so that it fits the %x conversions Dump uses for its
// pointer fields.
uint32_t Low32(const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

// Seeds a chain with the exact name hash, feeds it width, height, the alpha flag and the colour
// space in that order, then lets the settings hash the result into the key's checksum. The return
// is always 1.
int BitmapClass::MakeKey(ObjectKey* key, const char16_t* name, const BitmapSettings& settings, uint32_t w, uint32_t h,
                         int32_t withAlpha, uint32_t space)
{
    uint32_t crc;
    if (name) {
        key->count = ExactNameHash(name);
        crc = key->count;
    } else {
        // Without a name, key->count is left as it is, and the seed depends only on whether it is
        // already 0 (seed 1) or not (seed 0).
        crc = key->count == 0 ? 1u : 0u;
    }
    // The order is part of the key: a 100x200 and a 200x100 bitmap feed different sequences into
    // the chain.
    crc = llCRC32Value(crc, w);
    crc = llCRC32Value(crc, h);
    crc = llCRC32Value(crc, uint32_t(withAlpha));
    crc = llCRC32Value(crc, space);
    key->tag = OBJECT_BITMAP;
    // The settings come last and take the chained value as their seed, so any change to the
    // settings changes what they hash.
    key->checksum = settings.Hash(crc);
    return 1;
}

// With a null sourceName, the key's existing count decides the seed, as in MakeKey.
int BitmapClass::ComputeKey() { return MakeKey(&key, sourceName, settings, width, height, hasAlphaPlane, colorSpace); }

// Writes a header line at the given indent and then the settings. A section about the stored data
// follows only when a native type is set; the JPEG, ZLIB and default cases indent their line
// again.
void BitmapClass::Dump(FILE* stream, int level)
{
    DumpIndent(stream, level);
    llFilePrintfA(stream, "Bitmap sourceName=\"");
    if (sourceName)
        PrintWide(stream, sourceName);
    else
        llFilePrintfA(stream, "(NULL)");
    llFilePrintfA(stream, "\" width=%u height=%u\n", width, height);
    settings.Dump(stream);
    if (nativeType == BITMAP_NATIVE_NONE) return;
    DumpIndent(stream, level);
    llFilePrintfA(stream, "Native type:\n");
    switch (nativeType) {
    case BITMAP_NATIVE_REMOTE:
        llFilePrintfA(stream, "REMOTE location=");
        if (location) PrintWide(stream, location);
        llFilePrintfA(stream, "\n");
        break;
    case BITMAP_NATIVE_BITMAP8: llFilePrintfA(stream, "BITMAP8\n"); break;
    case BITMAP_NATIVE_JPEG:
        // The buffer addresses print as their low 32 bits through Low32.
        DumpIndent(stream, level);
        llFilePrintfA(stream,
                      "JPEG jpegTablesExternal=%u jpegTablesQuality=%u jpegTables=0x%x jpegTablesSize=%u "
                      "jpegBits=0x%x jpegBitsSize=%u zlibAlphaBin=0x%x zlibAlphaBinSize=%u\n",
                      jpegTablesExternal, unsigned(jpegTablesQuality), Low32(jpegTables), jpegTablesSize,
                      Low32(jpegBits), jpegBitsSize, Low32(zlibAlphaBin), zlibAlphaBinSize);
        break;
    case BITMAP_NATIVE_ZLIB:
        DumpIndent(stream, level);
        llFilePrintfA(stream, "ZLIB format=%u palSize=%u hasAlpha=%u zlibBits=0x%x zlibBitsSize=%u\n", unsigned(format),
                      unsigned(palSize), hasAlpha, Low32(zlibBits), zlibBitsSize);
        break;
    // Any nativeType value other than the four handled above lands here.
    default:
        DumpIndent(stream, level);
        llFilePrintfA(stream, "Not Native\n");
        break;
    }
}

// The path is ignored and 0 comes back for every path, so OR-ing this into ResolveImageEncodeFlags
// adds no bits.
uint32_t DefaultImageEncodeFlags(const char16_t* /*path*/) { return 0; }

// Returns 0 and leaves everything unchanged unless IMAGE_ENCODE_NATIVE is set. Example: flags
// NATIVE, quality 80, fileQuality 90, own data, a stored JPEG and no effects: if no quality was
// asked for, the quality becomes 90 and 0 comes back. If the quality was asked for, the NATIVE
// flag is cleared, the reason names 80 and 90, and 1 comes back.
int SettleOwnImageData(uint32_t* flags, uint32_t* quality, uint32_t nativeType, uint32_t fileQuality, bool own,
                       bool qualityAsked, bool effects, char16_t* why, uint32_t whyBytes)
{
    if (!(*flags & IMAGE_ENCODE_NATIVE)) return 0;
    // A fileQuality of 255 marks a file with no quality of its own, which never counts as
    // different.
    const bool otherQuality = fileQuality != 255 && *quality != fileQuality;
    if (own && nativeType != BITMAP_NATIVE_NONE && !effects && !(qualityAsked && otherQuality)) {
        // Only the system's quality differs: the file's data at its own.
        if (otherQuality) *quality = fileQuality;
        return 0;
    }
    // Keeping the file's own data means keeping its quality too (a file
    // without a quality of its own has nothing to compare).
    if (otherQuality) *flags &= ~uint32_t(IMAGE_ENCODE_NATIVE);
    // A reason is written only for the file's own data; otherwise the caller gets 0, possibly with
    // the NATIVE flag cleared.
    if (!own) return 0;
    if (nativeType == BITMAP_NATIVE_NONE) {
        // The reasons are tried in order: no stored data first, then an asked quality that
        // differs, and otherwise an effect.
        llStrFormatW(why, whyBytes,
                     u"encoding 'nat' keeps only the data of a baseline colour JPEG or of a palette image; "
                     u"this file is encoded again");
    } else if (qualityAsked && otherQuality) {
        llStrFormatW(why, whyBytes,
                     u"encodingQuality %u is not the file's own JPEG quality %u: the file is encoded again",
                     unsigned(*quality), unsigned(fileQuality));
    } else {
        llStrFormatW(why, whyBytes, u"an effect changes the pixels, so the file's own data is not kept");
    }
    return 1;
}

// Both output pointers are optional. A flags value of 0 stays 0, because the defaults are OR-ed in
// only when some flag was given.
void ResolveImageEncodeFlags(const char16_t* path, int32_t mediaType, uint32_t flags, uint32_t quality,
                             uint32_t nativeType, uint32_t /*jpegQuality*/, uint32_t* outFlags, uint32_t* outQuality)
{
    uint32_t result = flags;
    // NATIVE is dropped from the result when nothing is stored, but keepQuality below still tests
    // the flags as passed in.
    if (nativeType == BITMAP_NATIVE_NONE) result &= ~uint32_t(IMAGE_ENCODE_NATIVE);
    if (flags) result |= DefaultImageEncodeFlags(path);
    if (outFlags) *outFlags = result;
    // The quality is kept when NATIVE is asked for on a JPEG, or when NATIVE is the only flag for
    // any media type. In that case *outQuality is not written at all.
    const bool keepQuality =
        ((flags & IMAGE_ENCODE_NATIVE) && mediaType == MediaTypeJPEG) || flags == IMAGE_ENCODE_NATIVE;
    if (outQuality && !keepQuality) *outQuality = quality;
}
