// Numeric helpers: rounding, thin wrappers over the math library, safe
// conversions to 32-bit integers, and the bit widths of packed fields.
#pragma once

#include <cmath>
#include <cstdint>

// The rounding and the conversions are inline: a text or a shape calls them
// for every coordinate.
inline double llFloor(double x) { return std::floor(x); }
float llFloorF(float x);
// floor(x + 0.5): halves round up (-2.5 gives -2).
inline double llRound(double x) { return std::floor(x + 0.5); }
float llRoundF(float x);

double llFmod(double x, double y);
double llSqrt(double x);
double llPow(double x, double y);
double llCos(double x);
double llSin(double x);
double llTan(double x);
double llAcos(double x);
double llAsin(double x);
double llAtan(double x);

// Truncation toward zero into 32 bits without undefined behaviour: values
// beyond the range saturate at its limits, NaN gives 0.
inline int32_t llTruncToInt32(double x)
{
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}
// llRound, then llTruncToInt32.
inline int32_t llRoundToInt32(double x) { return llTruncToInt32(llRound(x)); }

// Number of significant bits: 0 for 0, 1 for 1, 8 for 255, 9 for 256.
// Inline: the writer asks it for every field of every record it sizes.
inline int llBitsNeeded(uint32_t value) { return value ? 32 - __builtin_clz(value) : 0; }

// The larger of |a| and b (|INT32_MIN| is 2^31).
inline uint32_t llMaxAbs(int32_t a, uint32_t b)
{
    const uint32_t magnitude = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
    return magnitude > b ? magnitude : b;
}
