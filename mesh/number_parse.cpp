#include "mesh/number_parse.h"

#include <cstdint>
#include <cstring>

#include "core/number_text.h"
#include "mesh/byte_bits.h"
#include "mesh/number_digits.h"
#include "mesh/value_forms.h"

namespace {

bool isBlank(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\v' || c == '\f';
}

// The digits of a number, one byte at a time; digits beyond the 19th
// significant one clear *quick.
void readDigitBytes(const unsigned char** at, const unsigned char* end, uint64_t* mantissa,
                    int64_t* scale, bool* any, bool* quick) {
  const unsigned char* p = *at;
  uint64_t m = 0;
  int significant = 0;
  int64_t fraction = 0;
  bool point = false;
  for (; p < end; ++p) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if (!isDigit(*p)) break;
    *any = true;
    if (significant == 19) {
      *quick = false;
      continue;
    }
    m = m * 10 + static_cast<uint64_t>(*p - '0');
    if (m != 0) ++significant;
    if (point) ++fraction;
  }
  *at = p;
  *mantissa = m;
  *scale = fraction;
}

// The exponent after the digits, when there is one: e or E, an optional
// sign, at least one digit. Large exponents saturate; they are out of the
// quick range anyway.
int64_t readExponent(const unsigned char* p, const unsigned char* end) {
  if (p >= end || (*p != 'e' && *p != 'E')) return 0;
  ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  int64_t exponent = 0;
  for (; p < end && isDigit(*p); ++p) {
    if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
  }
  return negative ? -exponent : exponent;
}

// parseNumber's conversion of the text from `text` to `end` (the 255-byte
// cut or the end of the data), any shape. Most values of a drawing have at
// most 19 significant digits and a small power of ten, which exactQuotient
// converts; everything else goes to scanDecimal over the same text.
[[gnu::noinline]] Status readAnyValue(const unsigned char* text, const unsigned char* end,
                                      double* value) {
  const unsigned char* p = text;
  while (p < end && isBlank(*p)) ++p;  // a CR ends the text, so it is no blank here
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  uint64_t mantissa = 0;
  int64_t scale = 0;  // digits after the point taken into the mantissa
  bool any = false;
  bool quick = true;
  readDigitBytes(&p, end, &mantissa, &scale, &any, &quick);
  if (!any) return Status::kOk;
  double v = 0.0;
  if (quick && mantissa == 0) {
    v = 0.0;
  } else if (quick && exactQuotient(mantissa, readExponent(p, end) - scale, &v)) {
    if (negative) v = -v;
  } else {
    const void* cr = std::memchr(text, '\r', static_cast<size_t>(end - text));
    const char* textEnd =
        cr != nullptr ? static_cast<const char*>(cr) : reinterpret_cast<const char*>(end);
    if (scanDecimal(reinterpret_cast<const char*>(text), textEnd, &v) != Status::kOk) {
      return Status::kUnprocessable;
    }
  }
  *value = snapTiny(v);
  return Status::kOk;
}

}  // namespace

bool quickValuePlain(const unsigned char*, double*) {
  return false;
}

const FormTable<QuickValue> kQuickValueForms = {{
    quickValuePlain,
    ORVALIS_X86_FORM(quickValueSse2),
    ORVALIS_X86_FORM(quickValueSsse3),
    nullptr,
    nullptr,
    nullptr,
}};

Status parseNumberWith(QuickValue quick, const unsigned char* data, int64_t length,
                       int64_t position, double* value) {
  *value = 0.0;
  if (data == nullptr || position < 0 || position >= length) return Status::kOk;
  const unsigned char* text = data + position;
  if (length - position >= 64 && quick(text, value)) return Status::kOk;
  const unsigned char* end =
      length - position > kValueTextBytes ? text + kValueTextBytes : data + length;
  return readAnyValue(text, end, value);
}

Status parseNumber(const unsigned char* data, int64_t length, int64_t position, double* value) {
  static const QuickValue quick = chosenForm(kQuickValueForms);
  return parseNumberWith(quick, data, length, position, value);
}
