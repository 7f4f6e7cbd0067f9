// Reading a corner value from the text after its group code.
//
// The common shapes of a value (blanks, a sign, up to 8 digits, a point and
// up to 16 more, a short exponent) are converted with a few word-wide
// operations (the quick forms of mesh/value_forms.h); everything else goes
// through the one correctly rounded decimal conversion of
// core/number_text.h, so every value is the double its text names whichever
// way it is read.
#pragma once

#include <cstdint>

#include "core/status.h"

// The decimal value whose text starts at `position`, up to the first CR or
// the end of the data (at most 255 bytes of it), with values strictly
// between -0.0001 and 0.0001 snapped to +0.0. Returns kOk with *value set (0.0
// when no number begins there), or kUnprocessable when it lies beyond the
// range of a double.
Status parseNumber(const unsigned char* data, int64_t length, int64_t position, double* value);
