// The generator's own maths functions, made only of additions,
// multiplications, divisions and integer operations, which every machine
// rounds alike. The system's maths library differs between machines (a
// last-bit difference in a sine moves a pixel or changes a sample), so the
// generator uses these instead and writes the same bytes everywhere.
//
// sqrt, floor, ceil, round and lround are exact, as the library's are; sin
// and cos are correctly rounded in all but vanishingly rare cases (so they
// agree with a good library almost everywhere). exp, exp2, log2 and pow are
// accurate to a few units in the last place.
#pragma once

#include <cstdint>

namespace kz::xm {

double sin(double x);
double cos(double x);
// x >= 0.
double sqrt(double x);
// |x| < 2^52 for the rounding functions.
double floor(double x);
double ceil(double x);
double round(double x);  // halves away from zero
long long llround(double x);
inline long lround(double x) { return static_cast<long>(llround(x)); }
double exp2(double x);
double exp(double x);
// x > 0.
double log2(double x);
// base >= 0 (0 for base 0), exponent > 0.
double pow(double base, double exponent);

}  // namespace kz::xm
