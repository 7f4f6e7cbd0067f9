// Whole numbers of any size a double can hold, and products of two of them,
// for stepping lines whose ends lie far outside the preview. Two's
// complement in 32-bit limbs, lowest first: 2112 bits hold a product of two
// differences of doubles (below 2^2051) with room for the sign. Sums and
// differences wrap silently beyond that range; the line stepping keeps far
// below it.
#pragma once

#include <cstdint>

constexpr int kWideLimbs = 66;

struct Wide {
  uint32_t limb[kWideLimbs];
};

Wide wideFromInt(int64_t v);

// v must be a finite whole number; it is taken exactly.
Wide wideFromWhole(double v);

Wide wideAdd(const Wide& a, const Wide& b);
Wide wideNegate(const Wide& a);
Wide wideSub(const Wide& a, const Wide& b);
bool wideIsNegative(const Wide& a);

// a < b, computed as the sign of a - b: both must lie well inside the range.
bool wideLess(const Wide& a, const Wide& b);

Wide wideAbs(const Wide& a);
Wide wideMul(const Wide& a, const Wide& b);

// factor x a.
Wide wideTimes(int factor, const Wide& a);
