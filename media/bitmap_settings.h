// BitmapSettings: what a template asks of one bitmap, beside its picture:
// the encodings and quality, the resize and its method, the key colour and
// its tolerance, the black-white threshold, gray and smoothing. The <Image>
// tag, the video import and the writer hand it on whole; its hash (part of
// the bitmap's content key), its comparison and its dump are here only.
#pragma once

#include <cstdint>
#include <cstdio>

class EnvStoreClass;

struct BitmapSettings {
    uint32_t encodeFlags = 0;      // ImageEncodeFlags
    uint8_t encodeQuality = 0;     // JPEG quality (0..100; above: none)
    uint32_t fxResizeWidth = 0;    // 0: the picture's own
    uint32_t fxResizeHeight = 0;   // 0: the picture's own
    uint32_t fxResizeMethod = 0;   // BitmapResizeMethod in the low byte
    int32_t fxHasAlphaColor = -1;  // -1: no key colour; else the alpha the key colour gets
    uint32_t fxAlphaColor = 0;     // the key colour, 0xRRGGBB; read only with a key
    uint8_t fxBlackWhite = 0;      // black-white threshold; 0: off
    uint32_t fxGrayScale = 0;      // 1: gray
    uint32_t fxSmooth = 0;         // smoothing strength; 0: off

    bool HasKey() const { return fxHasAlphaColor >= 0; }
    bool HasEffect() const
    {
        return HasKey() || fxResizeWidth || fxResizeHeight || fxGrayScale || fxBlackWhite || fxSmooth;
    }
    // The CRC-32 of the settings, on from crc (a key colour counts only
    // with a key).
    uint32_t Hash(uint32_t crc) const;
    // The dump's three lines: encode settings, resize, effects.
    void Dump(FILE* stream) const;
};

bool operator==(const BitmapSettings& a, const BitmapSettings& b);
inline bool operator!=(const BitmapSettings& a, const BitmapSettings& b) { return !(a == b); }

// The system's JPEG quality (system.imageencodequality, 80 when unset), as
// the variable holds it.
uint32_t SystemImageQuality(EnvStoreClass* env);
// The settings every picture starts from: JPEG encoding at the system's
// quality (its low byte), the system's resize method and smoothing
// (system.imageresamplemethod, system.imagesmooth), nothing else.
BitmapSettings SystemBitmapSettings(EnvStoreClass* env);
