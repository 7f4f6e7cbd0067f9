#include "mesh/number_parse.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/app_state.h"
#include "core/number_text.h"
#include "mesh/byte_bits.h"

namespace {

// A value's text is what fits a 255-byte copy, counted from the LF that ends
// its group-code line.
constexpr int64_t kValueTextBytes = 255;

// The bytes within which a value text's CR must lie for the text to be told
// the same as another or kept in the memo.
constexpr int64_t kMemoWindow = 32;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The quick conversion below is exact only when a double operation rounds
// straight to double.
constexpr bool kDoubleArithmetic = FLT_EVAL_METHOD == 0;

constexpr uint64_t kIntegerPowers[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};

bool isBlank(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\v' || c == '\f';
}

// Eight digits at a time: the bytes are loaded as one little-endian word,
// first byte lowest.
constexpr bool kWordDigits = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

uint64_t loadWord(const unsigned char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Value of the first n (0 to 8) bytes of the word, all digits.
uint64_t digitsValue(uint64_t word, int n) {
  static constexpr uint64_t kFirstBytes[] = {0,
                                             0xFFull,
                                             0xFFFFull,
                                             0xFFFFFFull,
                                             0xFFFFFFFFull,
                                             0xFFFFFFFFFFull,
                                             0xFFFFFFFFFFFFull,
                                             0xFFFFFFFFFFFFFFull,
                                             ~0ull};
  // Borrows of the subtraction run only into the bytes after the digits,
  // which the mask drops. The digits then move to the top so that the word
  // reads as eight digits with leading zeros (two shifts: n may be 0).
  uint64_t d = (word - 0x3030303030303030ull) & kFirstBytes[n];
  const int shift = 4 * (8 - n);
  d = (d << shift) << shift;
  d = d * 10 + (d >> 8);
  d = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return d;
}

// Exact double of mantissa x 10^power when one rounding gives it: a mantissa
// of at most 2^53 times or divided by an exact power of ten up to 10^22 is
// one correctly rounded operation, the very double scanDecimal gives.
bool exactQuotient(uint64_t mantissa, int64_t power, double* value) {
  if (!kDoubleArithmetic || mantissa > (uint64_t{1} << 53) || power < -22 || power > 22) {
    return false;
  }
  const double m = static_cast<double>(mantissa);
  *value = power < 0 ? m / kPowersOfTen[-power] : m * kPowersOfTen[power];
  return true;
}

#if defined(__SSE2__)
// Bit k set when at[k] is a decimal digit, for the 32 bytes from `at`.
uint64_t digitMask(const unsigned char* at) {
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i low = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), zero);
  const __m128i high =
      _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), zero);
  const unsigned lowMask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(low, nine), low)));
  const unsigned highMask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(high, nine), high)));
  return lowMask | static_cast<uint64_t>(highMask) << 16;
}

// The short exponent that may follow a number's digits at q: e or E, an
// optional sign and up to 3 digits (none reads as 0). Returns where the
// number's text ends (q when there is no exponent), or nullptr for a longer
// exponent.
const unsigned char* shortExponent(const unsigned char* q, int64_t* exponent) {
  *exponent = 0;
  if ((*q | 0x20) != 'e') return q;
  const unsigned char* numberEnd = q;
  const unsigned char* r = q + 1;
  const bool negative = *r == '-';
  r += (*r == '-') | (*r == '+');
  for (int k = 0; isDigit(*r); ++k, ++r) {
    if (k == 3) return nullptr;
    *exponent = *exponent * 10 + (*r - '0');
    numberEnd = r + 1;
  }
  if (negative) *exponent = -*exponent;
  return numberEnd;
}

// The common shapes of a value, read with few instructions: the LF, up to 16
// blanks, a sign, up to 8 digits, a point and digits (30 characters in all),
// an exponent of up to 3 digits. A mantissa and power of ten that
// exactQuotient takes are converted here, other numbers of that shape by
// the from_chars call scanDecimal makes. At least 64 bytes from `text` must
// be readable; they lie within the 255 bytes of a value's text. Returns
// false for anything else, which readAnyValue then reads.
bool quickValue(const unsigned char* text, double* value) {
  if (!kWordDigits) return false;
  const unsigned char* p = text + (*text == '\n');
  for (int blanks = 0; blanks < 16 && *p == ' '; ++blanks) ++p;
  const bool negative = *p == '-';
  p += (*p == '-') | (*p == '+');
  const uint64_t others = ~digitMask(p);  // bits 32 up set
  const int n = lowestBit(others);
  if (n > 8) return false;
  const unsigned char* q = p + n;
  const unsigned char* fraction = q + 1;
  int f = 0;
  if (*q == '.') {
    f = lowestBit(others >> (n + 1));
    if (n + 1 + f >= 32) return false;  // digits may go on past the window
    q = fraction + f;
  }
  if (n + f == 0) return false;
  int64_t exponent = 0;
  const unsigned char* numberEnd = shortExponent(q, &exponent);
  if (numberEnd == nullptr) return false;
  double v = 0.0;
  bool done = false;
  if (n + f <= 19 && f <= 16) {
    uint64_t m = digitsValue(loadWord(p), n);
    if (f <= 8) {
      m = m * kIntegerPowers[f] + digitsValue(loadWord(fraction), f);
    } else {
      m = m * kIntegerPowers[8] + digitsValue(loadWord(fraction), 8);
      m = m * kIntegerPowers[f - 8] + digitsValue(loadWord(fraction + 8), f - 8);
    }
    done = m == 0 || exactQuotient(m, exponent - f, &v);
  }
  if (!done) {
    // Too many digits for one rounding: the conversion scanDecimal makes,
    // over the very characters it would pass (no sign, no blanks).
    const char* first = reinterpret_cast<const char*>(p);
    const char* last = reinterpret_cast<const char*>(numberEnd);
    std::from_chars_result r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last) return false;
  }
  if (negative) v = -v;
  *value = v > -0.0001 && v < 0.0001 ? 0.0 : v;
  return true;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVALIS_HAS_SSSE3_VALUES 1
// Shuffles for the 16 bytes of a value's digits: kCloseGap[n] moves the
// bytes after position n down by one, over the point; kRightAlign[t] puts
// the first t bytes at the end of the 16 and zeros before them (0x80 clears
// a lane).
struct DigitShuffles {
  unsigned char closeGap[17][16];
  unsigned char rightAlign[17][16];
};

constexpr DigitShuffles makeDigitShuffles() {
  DigitShuffles s{};
  for (int n = 0; n <= 16; ++n) {
    for (int i = 0; i < 16; ++i) {
      s.closeGap[n][i] = static_cast<unsigned char>(i < n ? i : (i + 1 < 16 ? i + 1 : 0x80));
      const int from = i - (16 - n);
      s.rightAlign[n][i] = static_cast<unsigned char>(from >= 0 ? from : 0x80);
    }
  }
  return s;
}

constexpr DigitShuffles kDigitShuffles = makeDigitShuffles();

// The most common shape of all, read with a handful of vector operations:
// the LF, no blank, a sign, digits with at most one point (15 digits at most,
// the whole within 16 bytes), an exponent of up to 3 digits. The mantissa
// and the power of ten are those quickValue finds, converted the same way,
// so the double is the same. False for anything else, which quickValue then
// reads. At least 64 bytes from `text` must be readable.
[[gnu::target("ssse3")]] bool shortValue(const unsigned char* text, double* value) {
  if (!kDoubleArithmetic || *text != '\n') return false;
  const unsigned char* p = text + 1;
  const bool negative = *p == '-';
  p += (*p == '-') | (*p == '+');
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i d = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const unsigned digits = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
  const unsigned others = ~digits;  // bits 16 up set
  const int n = lowestBit(others);
  int f = 0;
  int end = n;  // first byte after the digits
  if (p[n] == '.') {
    f = lowestBit(others >> (n + 1));
    end = n + 1 + f;
  }
  const int total = n + f;
  // The digits must end inside the 16 bytes, and be at most 15.
  if (total == 0 || end >= 16 || total > 15) return false;
  int64_t exponent = 0;
  if (shortExponent(p + end, &exponent) == nullptr) return false;
  __m128i packed = d;
  if (end != n) {
    packed = _mm_shuffle_epi8(
        packed, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigitShuffles.closeGap[n])));
  }
  packed = _mm_shuffle_epi8(
      packed, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigitShuffles.rightAlign[total])));
  // Pairs, fours, eights of digits, most significant first.
  const __m128i pairs = _mm_maddubs_epi16(packed, _mm_set1_epi16(0x010A));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const uint64_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
  const uint64_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  const uint64_t m = high * 100000000u + low;
  double v = 0.0;
  if (m != 0 && !exactQuotient(m, exponent - f, &v)) return false;
  if (negative) v = -v;
  *value = v > -0.0001 && v < 0.0001 ? 0.0 : v;
  return true;
}
#endif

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
  *value = v > -0.0001 && v < 0.0001 ? 0.0 : v;
  return Status::kOk;
}

}  // namespace

Status parseNumber(const unsigned char* data, int64_t length, int64_t position, double* value) {
  *value = 0.0;
  if (data == nullptr || position < 0 || position >= length) return Status::kOk;
  const unsigned char* text = data + position;
#if defined(__SSE2__)
  if (length - position >= 64) {
#if defined(ORVALIS_HAS_SSSE3_VALUES)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && shortValue(text, value)) return Status::kOk;
#endif
    if (quickValue(text, value)) return Status::kOk;
  }
#endif
  const unsigned char* end =
      length - position > kValueTextBytes ? text + kValueTextBytes : data + length;
  return readAnyValue(text, end, value);
}

void clearValueMemo(ValueMemo* memo) {
  std::memset(memo->text, 0, sizeof memo->text);
}

namespace {

// mask[n]: n bytes of 0xFF, then zeros, 32 bytes in all.
struct LeadingBytes {
  unsigned char mask[kMemoWindow + 1][kMemoWindow];
};

constexpr LeadingBytes makeLeadingBytes() {
  LeadingBytes t{};
  for (int n = 0; n <= kMemoWindow; ++n) {
    for (int k = 0; k < n; ++k) t.mask[n][k] = 0xFF;
  }
  return t;
}

constexpr LeadingBytes kLeadingBytes = makeLeadingBytes();

// The slot for a text whose 32 bytes, cleared after the CR, are `key`: the
// two halves laid over each other, then mixed.
int memoSlot(const unsigned char* key) {
  static_assert(kValueMemoSlots == 1024, "the slot index takes 10 bits");
  uint64_t words[4];
  std::memcpy(words, key, sizeof words);
  const uint64_t h =
      (words[0] ^ words[2]) * 0x9E3779B97F4A7C15ull + (words[1] ^ words[3]) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<int>(h >> 54);
}

// memoNumber for a memo and data known to be there.
[[gnu::always_inline]] inline Status memoValue(ValueMemo* memo, const unsigned char* data,
                                               int64_t length, int64_t position, double* value) {
  if (position < 0 || length - position < kMemoWindow) {
    return parseNumber(data, length, position, value);
  }
  const unsigned char* text = data + position;
  alignas(16) unsigned char key[kMemoWindow];
#if defined(__SSE2__)
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
  const __m128i cr = _mm_set1_epi8('\r');
  const uint32_t crs = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, cr))) |
                       static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, cr))) << 16;
  if (crs == 0) return parseNumber(data, length, position, value);
  // Bytes up to the first CR, that CR included.
  const unsigned char* keep = kLeadingBytes.mask[lowestBit(crs) + 1];
  const __m128i keyLow =
      _mm_and_si128(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep)));
  const __m128i keyHigh =
      _mm_and_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16)));
  _mm_store_si128(reinterpret_cast<__m128i*>(key), keyLow);
  _mm_store_si128(reinterpret_cast<__m128i*>(key + 16), keyHigh);
  const int slot = memoSlot(key);
  const unsigned char* kept = memo->text[slot];
  const __m128i same = _mm_and_si128(
      _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kept)), keyLow),
      _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kept + 16)), keyHigh));
  if (_mm_movemask_epi8(same) == 0xFFFF) {
    *value = memo->value[slot];
    return Status::kOk;
  }
#else
  int64_t n = 0;
  while (n < kMemoWindow && text[n] != '\r') ++n;
  if (n == kMemoWindow) return parseNumber(data, length, position, value);
  std::memset(key, 0, sizeof key);
  std::memcpy(key, text, static_cast<size_t>(n) + 1);
  const int slot = memoSlot(key);
  if (std::memcmp(memo->text[slot], key, sizeof key) == 0) {
    *value = memo->value[slot];
    return Status::kOk;
  }
#endif
  const Status result = parseNumber(data, length, position, value);
  if (result == Status::kOk) {
    std::memcpy(memo->text[slot], key, sizeof key);
    memo->value[slot] = *value;
  }
  return result;
}

}  // namespace

Status memoNumber(ValueMemo* memo, const unsigned char* data, int64_t length, int64_t position,
                  double* value) {
  if (memo == nullptr || data == nullptr) return parseNumber(data, length, position, value);
  return memoValue(memo, data, length, position, value);
}

Status memoNumbers(ValueMemo* memo, const unsigned char* data, int64_t length,
                   const int64_t* positions, int count, double* values) {
  for (int k = 0; k < count; ++k) {
    const Status result = memoNumber(memo, data, length, positions[k], &values[k]);
    if (result != Status::kOk) return result;
  }
  return Status::kOk;
}

bool sameNumberText(const unsigned char* data, int64_t length, int64_t a, int64_t b) {
  constexpr int64_t kWindow = kMemoWindow;
  if (data == nullptr || a < 0 || b < 0 || length - a < kWindow || length - b < kWindow) {
    return false;
  }
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  for (int64_t at = 0; at < kWindow; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + a + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + b + at));
    const unsigned differ =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF;
    const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr)));
    if (crs != 0) {
      // Every byte up to the first CR, that CR included.
      const unsigned upTo = (crs & (0u - crs)) * 2 - 1;
      return (differ & upTo) == 0;
    }
    if (differ != 0) return false;
  }
  return false;
#else
  for (int64_t k = 0; k < kWindow; ++k) {
    if (data[a + k] != data[b + k]) return false;
    if (data[a + k] == '\r') return true;
  }
  return false;
#endif
}
