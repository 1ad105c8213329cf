// Numeric helpers: rounding, thin wrappers over the math library, safe
// conversions to 32-bit integers, and the bit widths of packed fields.
#pragma once

#include <cstdint>

double llFloor(double x);
float llFloorF(float x);
// floor(x + 0.5): halves round up (-2.5 gives -2).
double llRound(double x);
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
int32_t llTruncToInt32(double x);
// llRound, then llTruncToInt32.
int32_t llRoundToInt32(double x);

// Number of significant bits: 0 for 0, 1 for 1, 8 for 255, 9 for 256.
int llBitsNeeded(uint32_t value);

// The larger of |a| and b (|INT32_MIN| is 2^31).
uint32_t llMaxAbs(int32_t a, uint32_t b);
