// The colour transform record of placements and buttons, and its application
// to 0xAARRGGBB colours.
#pragma once

#include <cstdint>

enum : uint32_t {
    COLORTRANSFORM_MULTIPLY = 1,  // the multiply terms are present
    COLORTRANSFORM_ADD = 2,       // the add terms are present
    COLORTRANSFORM_ALPHA = 4,     // the alpha terms take part
};

// One channel's terms: multiply in 1/256 (256 leaves the channel unchanged),
// add added to the 0-255 channel value.
struct ColorTransformTerms {
    int16_t multiply;
    int16_t add;
};

// Plain record: flags (COLORTRANSFORM_*), then red, green, blue, alpha.
struct ColorTransform {
    uint32_t flags;
    ColorTransformTerms red;
    ColorTransformTerms green;
    ColorTransformTerms blue;
    ColorTransformTerms alpha;
};

// Sets flags 0, multiply terms 256 and add terms 0.
void llColorTransformIdentity(ColorTransform* ct);

// 1 when applying the transform changes nothing (alpha terms are looked at
// only with COLORTRANSFORM_ALPHA), else 0.
int llColorTransformIsIdentity(const ColorTransform* ct);

// The transformed colour. Per channel: with the multiply flag
// c = (c * (uint16)m) >> 8, with the add flag c = c + k, each keeping the low
// 8 bits (channels wrap around, they do not saturate). Alpha only with the
// alpha flag.
uint32_t llColorTransformApply(const ColorTransform* ct, uint32_t color);
