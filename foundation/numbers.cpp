/*
 * Out-of-line float and double wrappers: each passes its arguments straight to the matching std
 * function from <cmath>.
 */
#include "foundation/numbers.h"

#include <cmath>

float llFloorF(float x) { return std::floor(x); }
// Halves round up, so -2.5f gives -2 and 2.5f gives 3.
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
