// Reading a corner value from the text after its group code.
//
// The common shapes of a value (blanks, a sign, up to 8 digits, a point and
// up to 16 more, a short exponent) are converted with a few word-wide
// operations; everything else goes through the one correctly rounded decimal
// conversion of core/number_text.h, so every value is the double its text
// names whichever way it is read.
#pragma once

#include <cstdint>

#include "core/status.h"

// The decimal value whose text starts at `position`, up to the first CR or
// the end of the data (at most 255 bytes of it), with values strictly
// between -0.0001 and 0.0001 snapped to +0.0. Returns kOk with *value set (0.0
// when no number begins there), or kUnprocessable when it lies beyond the
// range of a double.
Status parseNumber(const unsigned char* data, int64_t length, int64_t position, double* value);

// True when parseNumber reads the same text at positions a and b: the bytes
// from each up to its first CR are the same, and that CR lies within the
// first 32 of them (well within the 255 read). parseNumber then gives both
// the same result, so the second need not be read. False says nothing.
bool sameNumberText(const unsigned char* data, int64_t length, int64_t a, int64_t b);

// Values read lately, kept by their text. A drawing writes every vertex once
// for each face around it, so most value texts come again soon after; the
// same text up to the CR is the same value, found here for a fraction of a
// conversion. A text is kept when its CR lies within the first 32 bytes
// from its position: slot k holds such a text (bytes after the CR cleared)
// in text[k] and its value in value[k]. Zero-filled slots hold nothing:
// every kept text has a CR.
constexpr int kValueMemoSlots = 1024;

struct ValueMemo {
  alignas(64) unsigned char text[kValueMemoSlots][32];
  double value[kValueMemoSlots];
};

// Empties the memo.
void clearValueMemo(ValueMemo* memo);

// parseNumber(data, length, position, value), the same result and value,
// through the memo: a text found there is not converted again, and a text
// converted with kOk is kept (in place of whatever shared its slot).
Status memoNumber(ValueMemo* memo, const unsigned char* data, int64_t length, int64_t position,
                  double* value);

// memoNumber for `count` positions in turn into values[0 ..]; kOk when all
// are read, else the first failing result (the values before it are read).
Status memoNumbers(ValueMemo* memo, const unsigned char* data, int64_t length,
                   const int64_t* positions, int count, double* values);
