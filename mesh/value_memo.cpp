// The value memo and the same-text check. The forms of both look at a
// text's 32 bytes in one go where the processor can (mesh/values_sse2.cpp);
// the plain forms here look at them one by one.
#include "mesh/value_memo.h"

#include <cstdint>
#include <cstring>

#include "mesh/number_parse.h"
#include "mesh/value_forms.h"

namespace {

// The memo's key of the text at `text` (mesh/value_forms.h), byte by byte.
bool makeKeyPlain(const unsigned char* text, unsigned char* key) {
  // The scan looks for the first CR within the 32-byte window.
  int n = 0;
  while (n < kValueMemoWindow && text[n] != '\r') ++n;
  // With no CR in the window there is no key, and the caller parses the text directly.
  if (n == kValueMemoWindow) return false;
  std::memset(key, 0, kValueMemoWindow);
  // Bytes after the CR stay zero, so texts that agree up to their CR make identical keys whatever
  // follows. The n + 1 keeps the CR itself.
  std::memcpy(key, text, static_cast<size_t>(n) + 1);
  return true;
}

MemoLookups chosenLookups() {
  // The form is chosen once, on the first call, and reused afterwards.
  static const MemoLookups lookups = chosenForm(kMemoLookupForms);
  return lookups;
}

}  // namespace

Status memoLookupsPlain(ValueMemo* memo, const unsigned char* data, int64_t length,
                        const int64_t* positions, int count, double* values) {
  return memoLookups<makeKeyPlain>(memo, data, length, positions, count, values);
}

const FormTable<MemoLookups> kMemoLookupForms = {{
    memoLookupsPlain,
    ORVALIS_X86_FORM(memoLookupsSse2),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
}};

bool sameTextPlain(const unsigned char* x, const unsigned char* y) {
  for (int k = 0; k < kValueMemoWindow; ++k) {
    // Bytes are compared before the CR test, so a CR at k in only one text gives false.
    if (x[k] != y[k]) return false;
    if (x[k] == '\r') return true;
  }
  // With no CR within 32 bytes, the texts are not told the same.
  return false;
}

const FormTable<SameText> kSameTextForms = {{
    sameTextPlain,
    ORVALIS_X86_FORM(sameTextSse2),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
}};

void clearValueMemo(ValueMemo* memo) {
  // Only the texts are cleared; a zeroed slot never matches a key, because every key holds a CR.
  std::memset(memo->text, 0, sizeof memo->text);
}

Status memoNumbers(ValueMemo* memo, const unsigned char* data, int64_t length,
                   const int64_t* positions, int count, double* values) {
  // Without a memo or data, each position is parsed in turn, stopping at the first failing result.
  if (memo == nullptr || data == nullptr) {
    for (int k = 0; k < count; ++k) {
      const Status result = parseNumber(data, length, positions[k], &values[k]);
      if (result != Status::kOk) return result;
    }
    return Status::kOk;
  }
  return chosenLookups()(memo, data, length, positions, count, values);
}

Status memoNumber(ValueMemo* memo, const unsigned char* data, int64_t length, int64_t position,
                  double* value) {
  return memoNumbers(memo, data, length, &position, 1, value);
}

bool sameNumberText(const unsigned char* data, int64_t length, int64_t a, int64_t b) {
  static const SameText same = chosenForm(kSameTextForms);
  // Both texts need 32 readable bytes for the chosen form; otherwise the answer is false.
  if (data == nullptr || a < 0 || b < 0 || length - a < kValueMemoWindow ||
      length - b < kValueMemoWindow) {
    return false;
  }
  return same(data + a, data + b);
}
