#include "foundation/numbers.h"

#include <cmath>

float llFloorF(float x) { return std::floor(x); }
float llRoundF(float x) { return std::floor(x + 0.5f); }

double llFmod(double x, double y) { return std::fmod(x, y); }
double llSqrt(double x) { return std::sqrt(x); }
double llPow(double x, double y) { return std::pow(x, y); }
double llCos(double x) { return std::cos(x); }
double llSin(double x) { return std::sin(x); }
double llTan(double x) { return std::tan(x); }
double llAcos(double x) { return std::acos(x); }
double llAsin(double x) { return std::asin(x); }
double llAtan(double x) { return std::atan(x); }

int llBitsNeeded(uint32_t value)
{
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

uint32_t llMaxAbs(int32_t a, uint32_t b)
{
    uint32_t magnitude = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
    return magnitude > b ? magnitude : b;
}
