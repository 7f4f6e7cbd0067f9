#include "preview/wide_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 Uint128;

// The low 128 bits of w, and whether every limb above them is the sign fill.
Int128 low128(const Wide& w, bool* fits) {
  Uint128 bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 32) | w.limb[i];
  const uint32_t fill = (w.limb[3] >> 31) != 0 ? 0xFFFFFFFFu : 0u;
  *fits = true;
  for (int i = 4; i < kWideLimbs; ++i) *fits = *fits && w.limb[i] == fill;
  return static_cast<Int128>(bits);
}

// Products, sums and comparisons of whole doubles against 128-bit integers,
// with signs and magnitudes across limb boundaries.
TEST(WideInt, ArithmeticMatchesNarrowIntegers) {
  const double values[] = {0.0,          1.0,           -1.0,
                           255.0,        -4294967296.0, 4294967295.0,
                           9.0071993e15, -1.5e18,       4611686018427387904.0};
  for (double a : values) {
    for (double b : values) {
      const Wide wa = wideFromWhole(a);
      const Wide wb = wideFromWhole(b);
      const Int128 ia = static_cast<Int128>(a);
      const Int128 ib = static_cast<Int128>(b);
      bool fits = false;
      EXPECT_TRUE(low128(wideMul(wa, wb), &fits) == ia * ib && fits) << a << " x " << b;
      EXPECT_TRUE(low128(wideAdd(wa, wb), &fits) == ia + ib && fits) << a << " + " << b;
      EXPECT_TRUE(low128(wideSub(wa, wb), &fits) == ia - ib && fits) << a << " - " << b;
      EXPECT_EQ(ia < ib, wideLess(wa, wb)) << a << " < " << b;
    }
  }
  bool fits = false;
  EXPECT_TRUE(low128(wideTimes(-256, wideFromInt(1000)), &fits) == -256000 && fits);
}

// Far beyond 64 bits: a power of two lands on exactly one bit, a negative one
// is its two's complement, and a product of two huge differences keeps its
// sign and order.
TEST(WideInt, HugeWholeNumbersAreExact) {
  for (int exponent : {0, 31, 32, 63, 64, 500, 1023}) {
    const Wide w = wideFromWhole(std::ldexp(1.0, exponent));
    for (int bit = 0; bit < 32 * kWideLimbs; ++bit) {
      const bool set = ((w.limb[bit / 32] >> (bit % 32)) & 1u) != 0;
      EXPECT_EQ(bit == exponent, set) << "2^" << exponent << " bit " << bit;
    }
    const Wide sum = wideAdd(w, wideFromWhole(-std::ldexp(1.0, exponent)));
    for (uint32_t limb : sum.limb) EXPECT_EQ(0u, limb) << "2^" << exponent;
  }
  const Wide big = wideSub(wideFromWhole(1e308), wideFromWhole(-1e308));
  const Wide square = wideMul(big, wideNegate(big));
  EXPECT_TRUE(wideIsNegative(square));
  EXPECT_TRUE(wideLess(square, wideNegate(big)));
  EXPECT_FALSE(wideIsNegative(wideAbs(square)));
}

}  // namespace
