// The forms of the value kernels, one table each (core/processor_forms.h):
// the quick reading of a value's common shapes, the memo's lookups and the
// same-text check. The plain forms stand beside the code that uses them;
// the others in files of their own per instruction set
// (mesh/values_sse2.cpp, mesh/values_ssse3.cpp). Every form of a kernel
// gives the plain form's result bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/processor_forms.h"
#include "core/status.h"
#include "mesh/number_parse.h"
#include "mesh/value_memo.h"

// Quick reads (mesh/number_parse.cpp): true with *value set as parseNumber
// sets it, or false for a text the form leaves to the reading byte by byte.
// At least 64 bytes from `text` must be readable. The plain form leaves
// every text to the reading byte by byte; the SSE2 form reads blanks, a
// sign, up to 8 digits, a point and digits and a short exponent word-wide;
// the SSSE3 form reads the shortest shapes with a handful of vector
// operations first.
using QuickValue = bool (*)(const unsigned char* text, double* value);
bool quickValuePlain(const unsigned char* text, double* value);
bool quickValueSse2(const unsigned char* text, double* value);
bool quickValueSsse3(const unsigned char* text, double* value);
extern const FormTable<QuickValue> kQuickValueForms;

// parseNumber with the given quick read in place of the chosen one.
Status parseNumberWith(QuickValue quick, const unsigned char* data, int64_t length,
                       int64_t position, double* value);

// Memo lookups (mesh/value_memo.cpp): memoNumbers with each form's making
// of a text's key.
using MemoLookups = Status (*)(ValueMemo* memo, const unsigned char* data, int64_t length,
                               const int64_t* positions, int count, double* values);
Status memoLookupsPlain(ValueMemo* memo, const unsigned char* data, int64_t length,
                        const int64_t* positions, int count, double* values);
Status memoLookupsSse2(ValueMemo* memo, const unsigned char* data, int64_t length,
                       const int64_t* positions, int count, double* values);
extern const FormTable<MemoLookups> kMemoLookupForms;

// Same-text checks (mesh/value_memo.cpp): sameNumberText for two texts
// whose 32 bytes from x and from y are readable.
using SameText = bool (*)(const unsigned char* x, const unsigned char* y);
bool sameTextPlain(const unsigned char* x, const unsigned char* y);
bool sameTextSse2(const unsigned char* x, const unsigned char* y);
extern const FormTable<SameText> kSameTextForms;

// The slot for a text whose 32 bytes, cleared after the CR, are `key`: the
// two halves laid over each other, then mixed.
inline int memoSlot(const unsigned char* key) {
  static_assert(kValueMemoSlots == 1024, "the slot index takes 10 bits");
  uint64_t words[4];
  std::memcpy(words, key, sizeof words);
  const uint64_t h =
      (words[0] ^ words[2]) * 0x9E3779B97F4A7C15ull + (words[1] ^ words[3]) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<int>(h >> 54);
}

// The memo's lookups, one loop for each form, the key of a text made by
// MakeKey: the text's bytes up to its first CR, that CR included, and zeros
// after it, in the 32 bytes of `key` (16-byte aligned); false when no CR
// lies within the 32 bytes from `text`, which must be readable.
template <bool (*MakeKey)(const unsigned char* text, unsigned char* key)>
[[gnu::always_inline]] inline Status memoLookups(ValueMemo* memo, const unsigned char* data,
                                                 int64_t length, const int64_t* positions,
                                                 int count, double* values) {
  for (int k = 0; k < count; ++k) {
    const int64_t position = positions[k];
    double* value = &values[k];
    alignas(16) unsigned char key[kValueMemoWindow];
    if (position < 0 || length - position < kValueMemoWindow || !MakeKey(data + position, key)) {
      const Status result = parseNumber(data, length, position, value);
      if (result != Status::kOk) return result;
      continue;
    }
    const int slot = memoSlot(key);
    if (std::memcmp(memo->text[slot], key, sizeof key) == 0) {
      *value = memo->value[slot];
      continue;
    }
    const Status result = parseNumber(data, length, position, value);
    if (result != Status::kOk) return result;
    std::memcpy(memo->text[slot], key, sizeof key);
    memo->value[slot] = *value;
  }
  return Status::kOk;
}
