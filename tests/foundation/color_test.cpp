/*
 * Checks llColorTransformApply and llColorTransformIsIdentity on ColorTransform values whose flags
 * select multiply, add and whether alpha takes part. Make gives all four channels the same terms,
 * and the cases then change single fields. Colours read as 0xAARRGGBB.
 */
#include "foundation/color.h"

#include <gtest/gtest.h>

namespace {

ColorTransform Make(uint32_t flags, int16_t m, int16_t k)
{
    ColorTransform ct;
    ct.flags = flags;
    ct.red = ct.green = ct.blue = ct.alpha = ColorTransformTerms{m, k};
    return ct;
}

struct ApplyCase {
    ColorTransform ct;
    uint32_t in;
    uint32_t out;
};

TEST(ColorTransformTest, Apply)
{
    // Only add is flagged, so Make's multiply of 256 is never applied. Red 0xC8 is 200, and 200 +
    // 100 = 300 wraps to 44, which is 0x2C.
    ColorTransform redAdd = Make(COLORTRANSFORM_ADD, 256, 0);
    redAdd.red.add = 100;
    // Alpha 0xFF × 128 / 256 = 127.5 rounds down to 0x7F. Red, green and blue are multiplied by
    // 256 and stay.
    ColorTransform alphaOnly = Make(COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ALPHA, 256, 0);
    alphaOnly.alpha.multiply = 128;
    // Worked for the first case: 0xFF × 128 / 256 gives 0x7F, 0x7F gives 0x3F, and 0x01 gives 0,
    // while alpha 0x80 is left alone.
    const ApplyCase cases[] = {
        // Multiply 128 halves red, green and blue (rounding down); alpha stays.
        {Make(COLORTRANSFORM_MULTIPLY, 128, 0), 0x80FF7F01u, 0x807F3F00u},
        // Channels wrap around instead of saturating.
        {redAdd, 0xFFC81010u, 0xFF2C1010u},
        // -256 acts as 65280: with add 255 every channel v becomes 255 - v.
        {Make(COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ADD | COLORTRANSFORM_ALPHA, -256, 255), 0x10203040u,
         0xEFDFCFBFu},
        {alphaOnly, 0xFF112233u, 0x7F112233u},
        {Make(COLORTRANSFORM_ADD | COLORTRANSFORM_ALPHA, 256, -1), 0x00000000u, 0xFFFFFFFFu},
        {Make(0, 0, 99), 0x12345678u, 0x12345678u},  // no flags: no change
    };
    for (const ApplyCase& c : cases) EXPECT_EQ(llColorTransformApply(&c.ct, c.in), c.out) << std::hex << c.in;
}

TEST(ColorTransformTest, IsIdentity)
{
    ColorTransform ct;
    llColorTransformIdentity(&ct);
    EXPECT_EQ(llColorTransformIsIdentity(&ct), 1);
    EXPECT_EQ(llColorTransformApply(&ct, 0x12345678u), 0x12345678u);

    // Without the alpha flag, the alpha terms are never looked at, so 7 and 9 still leave it an
    // identity.
    ColorTransform alphaIgnored = Make(COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ADD, 256, 0);
    alphaIgnored.alpha = ColorTransformTerms{7, 9};
    EXPECT_EQ(llColorTransformIsIdentity(&alphaIgnored), 1);
    alphaIgnored.flags |= COLORTRANSFORM_ALPHA;
    EXPECT_EQ(llColorTransformIsIdentity(&alphaIgnored), 0);

    // With only add flagged, a multiply of 3 does not matter; any non-zero add breaks identity, as
    // does a blue multiply of 255.
    ColorTransform addsOnly = Make(COLORTRANSFORM_ADD, 3, 0);  // multiply terms unused
    EXPECT_EQ(llColorTransformIsIdentity(&addsOnly), 1);
    addsOnly.green.add = 1;
    EXPECT_EQ(llColorTransformIsIdentity(&addsOnly), 0);
    ColorTransform halves = Make(COLORTRANSFORM_MULTIPLY, 256, 0);
    halves.blue.multiply = 255;
    EXPECT_EQ(llColorTransformIsIdentity(&halves), 0);
}

}  // namespace
