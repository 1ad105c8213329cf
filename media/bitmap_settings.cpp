// BitmapSettings: hash, comparison, dump and setting by name, all made from
// the field list; the system's defaults.
#include "media/bitmap_settings.h"

#include "foundation/file_stream.h"
#include "foundation/hashes.h"
#include "media/bitmap.h"
#include "movie/variable_numbers.h"

namespace {

// A field's value as the hash and the dump take it: its 32 bits.
template <class T>
uint32_t Bits(T value)
{
    // For a signed field the cast keeps its two's-complement bits, so fxHasAlphaColor's default of
    // -1 hashes and dumps as 0xFFFFFFFF; a uint8_t field is widened with zeros.
    return uint32_t(value);
}

// Whether a field of the kind counts in settings with (or without) a key.
constexpr bool Counts(BitmapSettingsCount counts, bool key) { return counts == BITMAP_COUNT_ALWAYS || key; }

void ShowField(FILE* stream, const char* separator, const char* name, BitmapSettingsShow show, uint32_t value)
{
    switch (show) {
    // The signed form reinterprets those 32 bits, so 0xFFFFFFFF shows as -1 again.
    case BITMAP_SHOW_SIGNED: llFilePrintfA(stream, "%s%s=%i", separator, name, int(int32_t(value))); break;
    // Six zero-padded hex digits: a key colour of 0xFF shows as #0000ff.
    case BITMAP_SHOW_COLOUR: llFilePrintfA(stream, "%s%s=#%.06x", separator, name, value); break;
    default: llFilePrintfA(stream, "%s%s=%u", separator, name, value); break;
    }
}

}  // namespace

uint32_t BitmapSettings::Hash(uint32_t crc) const
{
// A field that counts only with a key hashes as 0 without one, so keyless settings differing only
// in fxAlphaColor hash alike, as operator== also treats them.
#define HASH_FIELD(type, name, initial, line, show, counts) \
    crc = llCRC32Value(crc, Counts(BITMAP_COUNT_##counts, HasKey()) ? Bits(name) : 0u);
    BITMAP_SETTINGS_FIELDS(HASH_FIELD)
#undef HASH_FIELD
    return crc;
}

bool operator==(const BitmapSettings& a, const BitmapSettings& b)
{
// Only a's key is tested, but fxHasAlphaColor is listed and compared before fxAlphaColor, so by
// then both sides have the same key state.
#define SAME_FIELD(type, name, initial, line, show, counts) \
    if (Counts(BITMAP_COUNT_##counts, a.HasKey()) && a.name != b.name) return false;
    BITMAP_SETTINGS_FIELDS(SAME_FIELD)
#undef SAME_FIELD
    return true;
}

void BitmapSettings::Dump(FILE* stream) const
{
    // Each pass walks the whole list and prints that line's fields in list order; a line without
    // fields prints just a newline.
    for (int line = 0; line < BITMAP_LINE_COUNT; ++line) {
        const char* separator = "";
#define SHOW_FIELD(type, name, initial, fieldLine, show, counts)             \
    if (BITMAP_LINE_##fieldLine == line) {                                   \
        ShowField(stream, separator, #name, BITMAP_SHOW_##show, Bits(name)); \
        separator = " ";                                                     \
    }
        BITMAP_SETTINGS_FIELDS(SHOW_FIELD)
#undef SHOW_FIELD
        llFilePrintfA(stream, "\n");
    }
}

void SetBitmapSetting(BitmapSettings* settings, BitmapSettingsField field, int64_t value)
{
    switch (field) {
#define SET_FIELD(type, name, initial, line, show, counts) \
    case BitmapSettingsField::name: settings->name = type(value); break;
        BITMAP_SETTINGS_FIELDS(SET_FIELD)
#undef SET_FIELD
    }
}

uint32_t SystemImageQuality(EnvStoreClass* env)
{
    return NumberToU32(FlooredSystemNumber(env, setting::kImageEncodeQuality));
}

BitmapSettings SystemBitmapSettings(EnvStoreClass* env)
{
    // Starts from the list's defaults: fxHasAlphaColor -1 (no key), resize sides 0.
    BitmapSettings s;
    s.encodeFlags = IMAGE_ENCODE_JPEG;
    s.encodeQuality = uint8_t(SystemImageQuality(env));
    s.fxResizeMethod = NumberToU32(FlooredSystemNumber(env, setting::kImageResampleMethod));
    s.fxSmooth = NumberToU32(FlooredSystemNumber(env, setting::kImageSmooth));
    return s;
}
