// BitmapSettings: what a template asks of one bitmap, beside its picture:
// the encodings and quality, the resize and its method, the key colour and
// its tolerance, the black-white threshold, gray and smoothing. The <Image>
// tag, the video import and the writer hand it on whole.
//
// The fields are listed once, in BITMAP_SETTINGS_FIELDS: the record's
// members, its hash (part of the bitmap's content key), its comparison, its
// dump and the setting of a field by name are all made from that list, so a
// new field is one line of it. The effects that read the fields run from
// their own table (bitmap_effects.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

class EnvStoreClass;

// The dump's line a field is shown on: encode settings, resize, effects.
enum BitmapSettingsLine : uint8_t { BITMAP_LINE_ENCODE, BITMAP_LINE_RESIZE, BITMAP_LINE_EFFECTS, BITMAP_LINE_COUNT };
// How the dump shows a field's value: as unsigned, as signed, as #rrggbb.
enum BitmapSettingsShow : uint8_t { BITMAP_SHOW_UNSIGNED, BITMAP_SHOW_SIGNED, BITMAP_SHOW_COLOUR };
// When a field counts in the hash and the comparison: always, or only with
// a key colour (it then hashes as 0 and is not compared without one).
enum BitmapSettingsCount : uint8_t { BITMAP_COUNT_ALWAYS, BITMAP_COUNT_WITH_KEY };

// The fields in the order of the hash and of the dump, one a line:
//   FIELD(type, name, default, dump line, dump form, counts)
// the last three naming BITMAP_LINE_*, BITMAP_SHOW_* and BITMAP_COUNT_*.
// Every value is hashed as 32 bits.
#define BITMAP_SETTINGS_FIELDS(FIELD)                                                                            \
    FIELD(uint32_t, encodeFlags, 0, ENCODE, UNSIGNED, ALWAYS)    /* ImageEncodeFlags */                          \
    FIELD(uint8_t, encodeQuality, 0, ENCODE, UNSIGNED, ALWAYS)   /* JPEG quality (0..100; above: none) */        \
    FIELD(uint32_t, fxResizeWidth, 0, RESIZE, UNSIGNED, ALWAYS)  /* 0: the picture's own */                      \
    FIELD(uint32_t, fxResizeHeight, 0, RESIZE, UNSIGNED, ALWAYS) /* 0: the picture's own */                      \
    FIELD(uint32_t, fxResizeMethod, 0, RESIZE, SIGNED, ALWAYS)   /* BitmapResizeMethod in the low byte */        \
    FIELD(int32_t, fxHasAlphaColor, -1, EFFECTS, SIGNED, ALWAYS) /* -1: no key colour; else the alpha it gets */ \
    FIELD(uint32_t, fxAlphaColor, 0, EFFECTS, COLOUR, WITH_KEY)  /* the key colour, 0xRRGGBB */                  \
    FIELD(uint8_t, fxBlackWhite, 0, EFFECTS, SIGNED, ALWAYS)     /* black-white threshold; 0: off */             \
    FIELD(uint32_t, fxGrayScale, 0, EFFECTS, SIGNED, ALWAYS)     /* 1: gray */                                   \
    FIELD(uint32_t, fxSmooth, 0, EFFECTS, UNSIGNED, ALWAYS)      /* smoothing strength; 0: off */

struct BitmapSettings {
#define BITMAP_SETTINGS_MEMBER(type, name, initial, line, show, counts) type name = initial;
    BITMAP_SETTINGS_FIELDS(BITMAP_SETTINGS_MEMBER)
#undef BITMAP_SETTINGS_MEMBER

    bool HasKey() const { return fxHasAlphaColor >= 0; }
    // Whether an effect of the effect table asks to run (bitmap_effects.cpp).
    bool HasEffect() const;
    // The CRC-32 of the settings, on from crc.
    uint32_t Hash(uint32_t crc) const;
    // The dump's three lines: encode settings, resize, effects.
    void Dump(FILE* stream) const;
};

bool operator==(const BitmapSettings& a, const BitmapSettings& b);
inline bool operator!=(const BitmapSettings& a, const BitmapSettings& b) { return !(a == b); }

// The fields by name, for a reader that sets one by what it read.
enum class BitmapSettingsField : uint8_t {
#define BITMAP_SETTINGS_NAME(type, name, initial, line, show, counts) name,
    BITMAP_SETTINGS_FIELDS(BITMAP_SETTINGS_NAME)
#undef BITMAP_SETTINGS_NAME
};
#define BITMAP_SETTINGS_ONE(type, name, initial, line, show, counts) +1
constexpr unsigned kBitmapSettingsFieldCount = 0 BITMAP_SETTINGS_FIELDS(BITMAP_SETTINGS_ONE);
#undef BITMAP_SETTINGS_ONE
// Sets the field to the value, converted to the field's type.
void SetBitmapSetting(BitmapSettings* settings, BitmapSettingsField field, int64_t value);

// The system's JPEG quality (system.imageencodequality, 80 when unset), as
// the variable holds it.
uint32_t SystemImageQuality(EnvStoreClass* env);
// The settings every picture starts from: JPEG encoding at the system's
// quality (its low byte), the system's resize method and smoothing
// (system.imageresamplemethod, system.imagesmooth), nothing else.
BitmapSettings SystemBitmapSettings(EnvStoreClass* env);
