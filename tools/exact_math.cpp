#include "exact_math.h"

#include <cstring>

namespace kz::xm {

namespace {

uint64_t bits_of(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double from_bits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// 2^n for a normal exponent.
double pow2i(int n) { return from_bits(uint64_t(n + 1023) << 52); }

double trunc(double x) { return double(static_cast<long long>(x)); }

// ------------------------------------------------------------ double-double
// A value carried as the unevaluated sum hi + lo (about 106 bits).

struct DD {
  double hi, lo;
};

DD two_sum(double a, double b) {
  double s = a + b;
  double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DD quick_two_sum(double a, double b) {
  double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split into two 26-bit halves.
void split(double a, double& hi, double& lo) {
  double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// Dekker's exact product.
DD two_prod(double a, double b) {
  double p = a * b, ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD x, DD y) {
  DD s = two_sum(x.hi, y.hi);
  DD t = two_sum(x.lo, y.lo);
  s.lo += t.hi;
  s = quick_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return quick_two_sum(s.hi, s.lo);
}

DD mul(DD x, DD y) {
  DD p = two_prod(x.hi, y.hi);
  p.lo += x.hi * y.lo + x.lo * y.hi;
  return quick_two_sum(p.hi, p.lo);
}

DD div(DD x, double y) {
  double q1 = x.hi / y;
  DD p = two_prod(q1, y);
  double r = ((x.hi - p.hi) - p.lo) + x.lo;
  return quick_two_sum(q1, r / y);
}

// 1/n! for n = 0 ... 29, to double-double precision.
struct Factorials {
  DD inv[30];
  Factorials() {
    DD acc = {1, 0};
    inv[0] = acc;
    for (int n = 1; n < 30; ++n) {
      acc = div(acc, double(n));
      inv[n] = acc;
    }
  }
};

const Factorials& factorials() {
  static const Factorials table;
  return table;
}

// The Taylor coefficient of r^n in sin (odd n) or cos (even n): +-1/n!.
DD taylor(int n) {
  DD c = factorials().inv[n];
  return (n / 2) % 2 ? DD{-c.hi, -c.lo} : c;
}

// sin and cos of r (|r| <= about pi/4) as Taylor series in double-double.
DD sin_dd(DD r) {
  DD r2 = mul(r, r);
  DD s = taylor(27);
  for (int n = 25; n >= 1; n -= 2) s = add(mul(s, r2), taylor(n));
  return mul(s, r);
}

DD cos_dd(DD r) {
  DD r2 = mul(r, r);
  DD s = taylor(28);
  for (int n = 26; n >= 0; n -= 2) s = add(mul(s, r2), taylor(n));
  return s;
}

// x - k pi/2 for the nearest whole k, to about 2^-100, and k mod 4. pi/2 is
// split in 33-bit parts, so each product with k (|k| < 2^20) is exact.
constexpr double kPio2_1 = 1.57079632673412561417e+00;
constexpr double kPio2_2 = 6.07710050630396597660e-11;
constexpr double kPio2_3 = 2.02226624871116645580e-21;
constexpr double kPio2_3t = 8.47842766036889956997e-32;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

DD reduce(double x, int& quadrant) {
  double k = round(x * kTwoOverPi);
  DD r = two_sum(x - k * kPio2_1, -(k * kPio2_2));
  r = add(r, DD{-(k * kPio2_3), -(k * kPio2_3t)});
  long long q = static_cast<long long>(k);
  quadrant = int(q & 3);
  return r;
}

}  // namespace

double sin(double x) {
  if (x == 0) return x;
  int q;
  DD r = reduce(x, q);
  DD v = q % 2 ? cos_dd(r) : sin_dd(r);
  double y = v.hi + v.lo;
  return q >= 2 ? -y : y;
}

double cos(double x) {
  int q;
  DD r = reduce(x, q);
  DD v = q % 2 ? sin_dd(r) : cos_dd(r);
  double y = v.hi + v.lo;
  return q == 1 || q == 2 ? -y : y;
}

// Digit by digit on the significand, then rounded to nearest (even on a
// tie), as a square root must be.
double sqrt(double x) {
  if (x <= 0) return 0;
  uint64_t b = bits_of(x);
  int e = int((b >> 52) & 0x7ff);
  uint64_t m = b & ((uint64_t(1) << 52) - 1);
  if (e == 0) {  // subnormal: normalise
    e = 1;
    while (!(m & (uint64_t(1) << 52))) {
      m <<= 1;
      --e;
    }
  } else {
    m |= uint64_t(1) << 52;
  }
  e -= 1075;  // x = m 2^e
  if (e & 1) {
    m <<= 1;
    --e;
  }
  // floor(sqrt(m 2^56)), 55 bits, two bits of m 2^56 per step.
  uint64_t root = 0, rem = 0;
  for (int pos = 108; pos >= 0; pos -= 2) {
    uint64_t pair = pos >= 56 ? (m >> (pos - 56)) & 3 : 0;
    rem = (rem << 2) | pair;
    uint64_t trial = (root << 2) | 1;
    if (rem >= trial) {
      rem -= trial;
      root = (root << 1) | 1;
    } else {
      root <<= 1;
    }
  }
  uint64_t mant = root >> 2;
  bool guard = (root >> 1) & 1, sticky = (root & 1) || rem != 0;
  if (guard && (sticky || (mant & 1))) ++mant;
  return double(mant) * pow2i((e - 56) / 2 + 2);
}

double floor(double x) {
  double t = trunc(x);
  return t > x ? t - 1 : t;
}

double ceil(double x) {
  double t = trunc(x);
  return t < x ? t + 1 : t;
}

double round(double x) {
  double t = trunc(x);
  if (x >= 0) return x - t >= 0.5 ? t + 1 : t;
  return t - x >= 0.5 ? t - 1 : t;
}

long long llround(double x) { return static_cast<long long>(round(x)); }

// 2^x = 2^n 2^f with n whole and |f| <= 1/2; 2^f = e^(f ln 2) by its series.
double exp2(double x) {
  if (x < -1020) return 0;
  if (x > 1020) x = 1020;
  double n = round(x);
  double f = (x - n) * 0.693147180559945309417;
  double term = 1, sum = 1;
  for (int k = 1; k <= 18; ++k) {
    term = term * f / k;
    sum += term;
  }
  return sum * pow2i(int(n));
}

double exp(double x) {
  // e^x = 2^(x log2 e), the product carried to double-double so that large
  // x lose nothing.
  DD p = two_prod(x, 1.44269504088896338700);
  p.lo += x * 2.03552737409310600e-17;
  double n = round(p.hi);
  if (n < -1020) return 0;
  double f = (p.hi - n) + p.lo;
  return exp2(f) * pow2i(int(n));
}

// log2 x = e + log2 m with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s), s =
// (m - 1)/(m + 1), by its series.
double log2(double x) {
  uint64_t b = bits_of(x);
  int e = int((b >> 52) & 0x7ff) - 1023;
  double m = from_bits((b & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52));
  if (m > 1.41421356237309504880) {
    m *= 0.5;
    ++e;
  }
  double s = (m - 1) / (m + 1), s2 = s * s;
  double term = s, sum = 0;
  for (int k = 1; k <= 41; k += 2) {
    sum += term / k;
    term *= s2;
  }
  return e + 2 * sum * 1.44269504088896340736;
}

double pow(double base, double exponent) {
  if (base <= 0) return 0;
  return exp2(exponent * log2(base));
}

}  // namespace kz::xm
