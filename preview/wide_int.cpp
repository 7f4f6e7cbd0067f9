// Arithmetic on the wide integers of preview/wide_int.h.
#include "preview/wide_int.h"

#include <cmath>

// Keeps the low 64 bits in limbs 0 and 1 and fills every higher limb with the sign, so -1 becomes
// all limbs 0xFFFFFFFF and 5 becomes limb 0 = 5 with the rest 0.
Wide wideFromInt(int64_t v) {
  Wide w;
  const uint64_t bits = static_cast<uint64_t>(v);
  w.limb[0] = static_cast<uint32_t>(bits);
  w.limb[1] = static_cast<uint32_t>(bits >> 32);
  const uint32_t fill = v < 0 ? 0xFFFFFFFFu : 0u;
  for (int i = 2; i < kWideLimbs; ++i) w.limb[i] = fill;
  return w;
}

Wide wideFromWhole(double v) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);  // |v| = fraction x 2^exponent
  // frexp puts the fraction in [0.5, 1), so scaling it by 2^53 gives the double's whole 53-bit
  // mantissa; for v = 6 the fraction is 0.75 and the exponent is 3, so the mantissa is 3 x 2^51.
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  // The mantissa's lowest bit has weight 2^(exponent - 53); for v = 6 the shift is -50, and the
  // right shift below leaves 6.
  int shift = exponent - 53;
  if (shift < 0) {
    // A whole number has no set bits below 2^0, so nothing is lost.
    mantissa >>= -shift;
    shift = 0;
  }
  Wide w = wideFromInt(0);
  const int limb = shift / 32;
  const int bit = shift % 32;
  // The 53-bit mantissa, moved left by bit (below 32), spans at most three limbs; high takes the
  // bits pushed past 64, and bit 0 is handled apart because a 64-bit shift is undefined.
  const uint64_t low = mantissa << bit;
  const uint64_t high = bit == 0 ? 0 : mantissa >> (64 - bit);
  w.limb[limb] = static_cast<uint32_t>(low);
  w.limb[limb + 1] = static_cast<uint32_t>(low >> 32);
  w.limb[limb + 2] = static_cast<uint32_t>(high);
  // Negatives are built as a magnitude and then turned into two's complement: every limb inverted,
  // then 1 added with its carry through all limbs.
  if (v < 0) {
    for (uint32_t& l : w.limb) l = ~l;
    uint64_t carry = 1;
    for (uint32_t& l : w.limb) {
      const uint64_t s = static_cast<uint64_t>(l) + carry;
      l = static_cast<uint32_t>(s);
      carry = s >> 32;
    }
  }
  return w;
}

// Adds limb by limb with a carry; a carry out of the top limb is dropped, so sums wrap modulo
// 2^2112.
Wide wideAdd(const Wide& a, const Wide& b) {
  Wide sum;
  uint64_t carry = 0;
  for (int i = 0; i < kWideLimbs; ++i) {
    const uint64_t s = static_cast<uint64_t>(a.limb[i]) + b.limb[i] + carry;
    sum.limb[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
  return sum;
}

Wide wideNegate(const Wide& a) {
  Wide complement;
  for (int i = 0; i < kWideLimbs; ++i) complement.limb[i] = ~a.limb[i];
  return wideAdd(complement, wideFromInt(1));
}

Wide wideSub(const Wide& a, const Wide& b) {
  return wideAdd(a, wideNegate(b));
}

bool wideIsNegative(const Wide& a) {
  return (a.limb[kWideLimbs - 1] >> 31) != 0;
}

bool wideLess(const Wide& a, const Wide& b) {
  return wideIsNegative(wideSub(a, b));
}

Wide wideAbs(const Wide& a) {
  return wideIsNegative(a) ? wideNegate(a) : a;
}

// Schoolbook product of the magnitudes, skipping zero limbs of x; partial products at or beyond
// kWideLimbs are never formed, so the result keeps only the low 2112 bits, and it is negated when
// exactly one input is negative.
Wide wideMul(const Wide& a, const Wide& b) {
  const Wide x = wideAbs(a);
  const Wide y = wideAbs(b);
  Wide product = wideFromInt(0);
  for (int i = 0; i < kWideLimbs; ++i) {
    if (x.limb[i] == 0) continue;
    uint64_t carry = 0;
    for (int j = 0; i + j < kWideLimbs; ++j) {
      const uint64_t t = static_cast<uint64_t>(x.limb[i]) * y.limb[j] + product.limb[i + j] + carry;
      product.limb[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  return wideIsNegative(a) != wideIsNegative(b) ? wideNegate(product) : product;
}

Wide wideTimes(int factor, const Wide& a) {
  return wideMul(wideFromInt(factor), a);
}
