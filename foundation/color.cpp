#include "foundation/color.h"

namespace {

uint32_t ApplyChannel(uint32_t c, const ColorTransformTerms& t, uint32_t flags)
{
    if (flags & COLORTRANSFORM_MULTIPLY) c = ((c * uint32_t(uint16_t(t.multiply))) >> 8) & 0xFFu;
    if (flags & COLORTRANSFORM_ADD) c = (c + uint32_t(uint16_t(t.add))) & 0xFFu;
    return c;
}

bool TermsNeutral(const ColorTransformTerms& t, uint32_t flags)
{
    if ((flags & COLORTRANSFORM_MULTIPLY) && t.multiply != 256) return false;
    if ((flags & COLORTRANSFORM_ADD) && t.add != 0) return false;
    return true;
}

}  // namespace

void llColorTransformIdentity(ColorTransform* ct)
{
    ct->flags = 0;
    ColorTransformTerms neutral = {256, 0};
    ct->red = ct->green = ct->blue = ct->alpha = neutral;
}

int llColorTransformIsIdentity(const ColorTransform* ct)
{
    uint32_t f = ct->flags;
    if (!TermsNeutral(ct->red, f) || !TermsNeutral(ct->green, f) || !TermsNeutral(ct->blue, f)) return 0;
    if ((f & COLORTRANSFORM_ALPHA) && !TermsNeutral(ct->alpha, f)) return 0;
    return 1;
}

uint32_t llColorTransformApply(const ColorTransform* ct, uint32_t color)
{
    uint32_t f = ct->flags;
    uint32_t a = (color >> 24) & 0xFFu;
    uint32_t r = ApplyChannel((color >> 16) & 0xFFu, ct->red, f);
    uint32_t g = ApplyChannel((color >> 8) & 0xFFu, ct->green, f);
    uint32_t b = ApplyChannel(color & 0xFFu, ct->blue, f);
    if (f & COLORTRANSFORM_ALPHA) a = ApplyChannel(a, ct->alpha, f);
    return (a << 24) | (r << 16) | (g << 8) | b;
}
