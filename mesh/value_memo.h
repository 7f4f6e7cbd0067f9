// Values read lately, kept by their text, and the check that tells two
// value texts the same, so that a value met again is not read again.
#pragma once

#include <cstdint>

#include "core/status.h"

// The bytes within which a value text's CR must lie for the text to be kept
// in the memo or told the same as another.
constexpr int kValueMemoWindow = 32;

// A drawing writes every vertex once for each face around it, so most value
// texts come again soon after; the same text up to the CR is the same
// value, found here for a fraction of a conversion. A text is kept when its
// CR lies within the first 32 bytes from its position: slot k holds such a
// text (bytes after the CR cleared) in text[k] and its value in value[k].
// Zero-filled slots hold nothing: every kept text has a CR.
constexpr int kValueMemoSlots = 1024;

struct ValueMemo {
  alignas(64) unsigned char text[kValueMemoSlots][kValueMemoWindow];
  double value[kValueMemoSlots];
};

// Empties the memo.
void clearValueMemo(ValueMemo* memo);

// parseNumber(data, length, position, value) (mesh/number_parse.h), the same
// result and value, through the memo: a text found there is not converted
// again, and a text converted with kOk is kept (in place of whatever shared
// its slot).
Status memoNumber(ValueMemo* memo, const unsigned char* data, int64_t length, int64_t position,
                  double* value);

// memoNumber for `count` positions in turn into values[0 ..]; kOk when all
// are read, else the first failing result (the values before it are read).
Status memoNumbers(ValueMemo* memo, const unsigned char* data, int64_t length,
                   const int64_t* positions, int count, double* values);

// True when parseNumber reads the same text at positions a and b: the bytes
// from each up to its first CR are the same, and that CR lies within the
// first 32 of them (well within the 255 read). parseNumber then gives both
// the same result, so the second need not be read. False says nothing.
bool sameNumberText(const unsigned char* data, int64_t length, int64_t a, int64_t b);
