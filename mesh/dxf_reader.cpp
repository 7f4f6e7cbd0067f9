#include "mesh/dxf_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <system_error>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/number_text.h"

namespace {

// A value's text is what fits a 255-byte copy, counted from the LF that ends
// its group-code line.
constexpr int64_t kValueTextBytes = 255;

// One read() call moves at most about 2 GiB on Linux, so larger files are
// read in slices.
constexpr int64_t kReadSlice = int64_t{1} << 30;

// The twelve corner group codes in the order the layout requires them:
// index k is code (k % 3 + 1) * 10 + k / 3, stored in slot k / 3 of the X, Y
// or Z array (k % 3).
constexpr int kCornerCodes = 12;

// ---------------------------------------------------------------------------
// Loading.

// Reads `length` bytes from fd into `into`; kUnreadable on an error or when
// the file ends early.
int readWhole(int fd, unsigned char* into, int64_t length) {
  int64_t done = 0;
  while (done < length) {
    int64_t want = length - done < kReadSlice ? length - done : kReadSlice;
    ssize_t got = read(fd, into + done, static_cast<size_t>(want));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return kUnreadable;
    done += got;
  }
  return kOk;
}

// ---------------------------------------------------------------------------
// Byte search. Both the pattern search and the line walk look at 64 bytes at
// a time: a mask with bit k set when byte k is of interest, then only those
// positions are examined one by one.

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int lowestBit(uint64_t bits) {
  return __builtin_ctzll(bits);
}

// Bytes that fill the numbers and line ends of a drawing; a pattern byte
// among them makes a poor filter.
bool isCommonByte(unsigned char c) {
  return isDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E' || c == ' ' ||
         c == '\r' || c == '\n' || c == '\t';
}

// A pair of equal-length patterns with some of their bytes chosen as
// filters: positions where both patterns hold bytes that are rare in a
// drawing's text cut the candidates to a few, and a byte the two share
// costs one comparison instead of two.
struct SearchPlan {
  const unsigned char* first = nullptr;
  const unsigned char* second = nullptr;
  int64_t size = 0;
  int filters = 0;
  int offset[3] = {0, 0, 0};
  unsigned char a[3] = {0, 0, 0};
  unsigned char b[3] = {0, 0, 0};
};

void addFilter(SearchPlan* plan, int64_t k) {
  plan->offset[plan->filters] = static_cast<int>(k);
  plan->a[plan->filters] = plan->first[k];
  plan->b[plan->filters] = plan->second[k];
  ++plan->filters;
}

// Ranks a pattern position: 0 rare and shared, 1 rare, 2 common and shared,
// 3 common.
int filterRank(const SearchPlan& plan, int64_t k) {
  unsigned char a = plan.first[k];
  unsigned char b = plan.second[k];
  return (isCommonByte(a) || isCommonByte(b) ? 2 : 0) + (a == b ? 0 : 1);
}

SearchPlan makePlan(const char* first, const char* second) {
  SearchPlan plan;
  plan.first = reinterpret_cast<const unsigned char*>(first);
  plan.second = reinterpret_cast<const unsigned char*>(second);
  plan.size = static_cast<int64_t>(std::strlen(first));
  // A second pattern of another length would be compared beyond its end.
  if (static_cast<int64_t>(std::strlen(second)) != plan.size) plan.second = plan.first;
  // The best rare position, then one shared byte elsewhere.
  int64_t rare = -1;
  for (int64_t k = 0; k < plan.size; ++k) {
    int rank = filterRank(plan, k);
    if (rank <= 1 && (rare < 0 || rank < filterRank(plan, rare))) rare = k;
  }
  if (rare >= 0) {
    addFilter(&plan, rare);
    for (int64_t k = plan.size - 1; k >= 0; --k) {
      if (k != rare && filterRank(plan, k) % 2 == 0) {
        addFilter(&plan, k);
        break;
      }
    }
    return plan;
  }
  // Only common bytes: up to three of them, shared ones first.
  for (int rank = 2; rank <= 3; ++rank) {
    for (int64_t k = plan.size - 1; k >= 0 && plan.filters < 3; --k) {
      if (filterRank(plan, k) == rank) addFilter(&plan, k);
    }
  }
  return plan;
}

bool matchesAt(const SearchPlan& plan, const unsigned char* at) {
  size_t n = static_cast<size_t>(plan.size);
  return std::memcmp(at, plan.first, n) == 0 || std::memcmp(at, plan.second, n) == 0;
}

// True when the line ending at the CR at i may matter to an entity: its last
// three bytes could be a corner group code (" 10", "\n10", ... "\n33"), or it
// could read 0 (a 0 after no digit, or trailing blanks). data[i - 3] must be
// readable.
bool mayMatter(const unsigned char* data, int64_t i) {
  const unsigned char units = data[i - 1];
  const unsigned char tens = data[i - 2];
  const unsigned char lead = data[i - 3];
  const bool corner = (lead == ' ' || lead == '\n') && static_cast<unsigned>(tens - '1') < 3 &&
                      static_cast<unsigned>(units - '0') < 4;
  const bool zero = (units == '0' && !isDigit(tens)) || units == ' ' || units == '\t';
  return corner || zero;
}

// The CRs among the 64 bytes from `base` (fewer at the end of the data), and
// those of them that end a line that may matter.
struct BlockLines {
  uint64_t crs;
  uint64_t wanted;
};

// The 64-byte block scanners, in an SSE2 and an AVX2 form; the one the
// processor runs best is chosen once.
using PlanMask = uint64_t (*)(const SearchPlan& plan, const unsigned char* at);
using LinesMask = BlockLines (*)(const unsigned char* at);
struct BlockScanners {
  PlanMask planMask;  // candidates of a search: bit k when the filters pass at at + k
  LinesMask lines;    // CRs of the 64 bytes from at, and the lines that may matter
};

#if !defined(__SSE2__)
uint64_t planMaskBytes(const SearchPlan& plan, const unsigned char* at) {
  uint64_t bits = ~uint64_t{0};
  for (int f = 0; f < plan.filters; ++f) {
    uint64_t hits = 0;
    for (int k = 0; k < 64; ++k) {
      unsigned char c = at[plan.offset[f] + k];
      if (c == plan.a[f] || c == plan.b[f]) hits |= uint64_t{1} << k;
    }
    bits &= hits;
  }
  return bits;
}

// at[-3] must be readable.
BlockLines linesBytes(const unsigned char* at) {
  BlockLines lines{0, 0};
  for (int k = 0; k < 64; ++k) {
    if (at[k] != '\r') continue;
    lines.crs |= uint64_t{1} << k;
    if (mayMatter(at, k)) lines.wanted |= uint64_t{1} << k;
  }
  return lines;
}
#endif

#if defined(__SSE2__)
uint64_t planMaskSse2(const SearchPlan& plan, const unsigned char* at) {
  uint64_t bits = ~uint64_t{0};
  for (int f = 0; f < plan.filters; ++f) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(plan.a[f]));
    const __m128i b = _mm_set1_epi8(static_cast<char>(plan.b[f]));
    uint64_t hits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + plan.offset[f] + 16 * part));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
      hits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * part);
    }
    bits &= hits;
  }
  return bits;
}

// Per byte: a CR; the three bytes before it a corner code ([blank or LF],
// 1 to 3, 0 to 3); or before it a 0 after no digit, a blank or a tab.
BlockLines linesSse2(const unsigned char* at) {
  BlockLines lines{0, 0};
  for (int part = 0; part < 4; ++part) {
    const unsigned char* b = at + 16 * part;
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 1));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 2));
    const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 3));
    const __m128i isCr = _mm_cmpeq_epi8(c0, _mm_set1_epi8('\r'));
    const __m128i units = _mm_sub_epi8(c1, _mm_set1_epi8('0'));
    const __m128i unitsOk = _mm_cmpeq_epi8(_mm_min_epu8(units, _mm_set1_epi8(3)), units);
    const __m128i tens = _mm_sub_epi8(c2, _mm_set1_epi8('1'));
    const __m128i tensOk = _mm_cmpeq_epi8(_mm_min_epu8(tens, _mm_set1_epi8(2)), tens);
    const __m128i leadOk = _mm_or_si128(_mm_cmpeq_epi8(c3, _mm_set1_epi8(' ')),
                                        _mm_cmpeq_epi8(c3, _mm_set1_epi8('\n')));
    const __m128i corner = _mm_and_si128(_mm_and_si128(unitsOk, tensOk), leadOk);
    const __m128i before = _mm_sub_epi8(c2, _mm_set1_epi8('0'));
    const __m128i beforeDigit = _mm_cmpeq_epi8(_mm_min_epu8(before, _mm_set1_epi8(9)), before);
    const __m128i zero =
        _mm_or_si128(_mm_andnot_si128(beforeDigit, _mm_cmpeq_epi8(c1, _mm_set1_epi8('0'))),
                     _mm_or_si128(_mm_cmpeq_epi8(c1, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(c1, _mm_set1_epi8('\t'))));
    const __m128i wanted = _mm_and_si128(isCr, _mm_or_si128(corner, zero));
    const int shift = 16 * part;
    lines.crs |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isCr))) << shift;
    lines.wanted |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(wanted)))
                    << shift;
  }
  return lines;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVALIS_HAS_AVX2_PATH 1
// The same as the SSE2 forms, 32 bytes at a time.
[[gnu::target("avx2")]] uint64_t planMaskAvx2(const SearchPlan& plan, const unsigned char* at) {
  uint64_t bits = ~uint64_t{0};
  for (int f = 0; f < plan.filters; ++f) {
    const __m256i a = _mm256_set1_epi8(static_cast<char>(plan.a[f]));
    const __m256i b = _mm256_set1_epi8(static_cast<char>(plan.b[f]));
    uint64_t hits = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i v =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + plan.offset[f] + 32 * part));
      const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b));
      hits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hit)))
              << (32 * part);
    }
    bits &= hits;
  }
  return bits;
}

[[gnu::target("avx2")]] BlockLines linesAvx2(const unsigned char* at) {
  BlockLines lines{0, 0};
  for (int part = 0; part < 2; ++part) {
    const unsigned char* b = at + 32 * part;
    const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 1));
    const __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 2));
    const __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 3));
    const __m256i isCr = _mm256_cmpeq_epi8(c0, _mm256_set1_epi8('\r'));
    const __m256i units = _mm256_sub_epi8(c1, _mm256_set1_epi8('0'));
    const __m256i unitsOk = _mm256_cmpeq_epi8(_mm256_min_epu8(units, _mm256_set1_epi8(3)), units);
    const __m256i tens = _mm256_sub_epi8(c2, _mm256_set1_epi8('1'));
    const __m256i tensOk = _mm256_cmpeq_epi8(_mm256_min_epu8(tens, _mm256_set1_epi8(2)), tens);
    const __m256i leadOk = _mm256_or_si256(_mm256_cmpeq_epi8(c3, _mm256_set1_epi8(' ')),
                                           _mm256_cmpeq_epi8(c3, _mm256_set1_epi8('\n')));
    const __m256i corner = _mm256_and_si256(_mm256_and_si256(unitsOk, tensOk), leadOk);
    const __m256i before = _mm256_sub_epi8(c2, _mm256_set1_epi8('0'));
    const __m256i beforeDigit =
        _mm256_cmpeq_epi8(_mm256_min_epu8(before, _mm256_set1_epi8(9)), before);
    const __m256i zero = _mm256_or_si256(
        _mm256_andnot_si256(beforeDigit, _mm256_cmpeq_epi8(c1, _mm256_set1_epi8('0'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(c1, _mm256_set1_epi8(' ')),
                        _mm256_cmpeq_epi8(c1, _mm256_set1_epi8('\t'))));
    const __m256i wanted = _mm256_and_si256(isCr, _mm256_or_si256(corner, zero));
    const int shift = 32 * part;
    lines.crs |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(isCr))) << shift;
    lines.wanted |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(wanted)))
                    << shift;
  }
  return lines;
}
#endif

BlockScanners chooseScanners() {
#if defined(ORVALIS_HAS_AVX2_PATH)
  if (__builtin_cpu_supports("avx2")) return {planMaskAvx2, linesAvx2};
#endif
#if defined(__SSE2__)
  return {planMaskSse2, linesSse2};
#else
  return {planMaskBytes, linesBytes};
#endif
}

const BlockScanners& blockScanners() {
  static const BlockScanners scanners = chooseScanners();
  return scanners;
}

// findMarker over a prepared plan.
int64_t searchPlanned(const SearchPlan& plan, const unsigned char* data, int64_t start,
                      int64_t length) {
  if (start < 0) start = 0;
  if (data == nullptr || start >= length) return -1;
  if (plan.size == 0) return start;
  const int64_t last = length - plan.size;  // the last position a match may start at
  int64_t p = start;
  // Whole blocks: every byte a filter loads lies below length.
  const PlanMask planMask = blockScanners().planMask;
  for (; p + 63 <= last; p += 64) {
    for (uint64_t bits = planMask(plan, data + p); bits != 0; bits &= bits - 1) {
      int64_t q = p + lowestBit(bits);
      if (matchesAt(plan, data + q)) return q;
    }
  }
  for (; p <= last; ++p) {
    if (matchesAt(plan, data + p)) return p;
  }
  return -1;
}

const SearchPlan& markerPlan() {
  static const SearchPlan plan = makePlan("3DFACE\r", "3dface\r");
  return plan;
}

BlockLines blockLines(const unsigned char* data, int64_t base, int64_t length) {
  if (base + 64 <= length) return blockScanners().lines(data + base);
  BlockLines lines{0, 0};
  for (int64_t k = 0; base + k < length; ++k) {
    if (data[base + k] != '\r') continue;
    lines.crs |= uint64_t{1} << k;
    if (mayMatter(data, base + k)) lines.wanted |= uint64_t{1} << k;
  }
  return lines;
}

// Bit k set when bits 0 to k of x hold an odd number of ones.
uint64_t prefixParity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Walks the lines that may matter, from a start position at least 3 bytes
// into the data, 64 bytes at a time, knowing for each whether it ends an
// odd-numbered line counted from the start. Lines that cannot matter are
// passed over without being looked at one by one.
struct LineWalk {
  const unsigned char* data;
  int64_t length;
  int64_t base;     // first byte of the current block
  uint64_t wanted;  // lines of interest in the block not yet returned
  uint64_t odd;     // CRs of the block that end odd-numbered lines
  bool carry;       // an odd number of CRs before the block
};

void loadBlock(LineWalk* walk) {
  BlockLines lines = blockLines(walk->data, walk->base, walk->length);
  uint64_t parity = prefixParity(lines.crs) ^ (walk->carry ? ~uint64_t{0} : 0);
  walk->odd = lines.crs & parity;
  walk->wanted = lines.wanted;
  walk->carry = (parity >> 63) != 0;
}

LineWalk startLines(const unsigned char* data, int64_t length, int64_t from) {
  LineWalk walk{data, length, from, 0, 0, false};
  if (from < length) loadBlock(&walk);
  return walk;
}

// The CR ending the next line that may matter and whether that line is
// odd-numbered; false when there is none.
bool nextLine(LineWalk* walk, int64_t* cr, bool* odd) {
  while (walk->wanted == 0) {
    walk->base += 64;
    if (walk->base >= walk->length) return false;
    loadBlock(walk);
  }
  const int k = lowestBit(walk->wanted);
  walk->wanted &= walk->wanted - 1;
  *cr = walk->base + k;
  *odd = ((walk->odd >> k) & 1) != 0;
  return true;
}

// ---------------------------------------------------------------------------
// Numbers.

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
  const unsigned char* numberEnd = q;
  if ((*q | 0x20) == 'e') {
    const unsigned char* r = q + 1;
    const bool negativeExponent = *r == '-';
    r += (*r == '-') | (*r == '+');
    for (int k = 0; isDigit(*r); ++k, ++r) {
      if (k == 3) return false;
      exponent = exponent * 10 + (*r - '0');
      numberEnd = r + 1;
    }
    if (negativeExponent) exponent = -exponent;
  }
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
[[gnu::noinline]] int readAnyValue(const unsigned char* text, const unsigned char* end,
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
  if (!any) return kOk;
  double v = 0.0;
  if (quick && mantissa == 0) {
    v = 0.0;
  } else if (quick && exactQuotient(mantissa, readExponent(p, end) - scale, &v)) {
    if (negative) v = -v;
  } else {
    const void* cr = std::memchr(text, '\r', static_cast<size_t>(end - text));
    const char* textEnd =
        cr != nullptr ? static_cast<const char*>(cr) : reinterpret_cast<const char*>(end);
    if (scanDecimal(reinterpret_cast<const char*>(text), textEnd, &v) != 0) return kUnprocessable;
  }
  *value = v > -0.0001 && v < 0.0001 ? 0.0 : v;
  return kOk;
}

// parseNumber: the common shapes quickly, the rest by readAnyValue.
inline int readValue(const unsigned char* data, int64_t length, int64_t position, double* value) {
  *value = 0.0;
  if (data == nullptr || position < 0 || position >= length) return kOk;
  const unsigned char* text = data + position;
#if defined(__SSE2__)
  if (length - position >= 64 && quickValue(text, value)) return kOk;
#endif
  const unsigned char* end =
      length - position > kValueTextBytes ? text + kValueTextBytes : data + length;
  return readAnyValue(text, end, value);
}

// ---------------------------------------------------------------------------
// Entities.

// Start of the line ending at the CR `cr` when it reads 0, blanks around it
// allowed; else -1. Lines start after a CR, and every line examined here
// lies after the marker's CR.
int64_t zeroLineStart(const unsigned char* data, int64_t cr) {
  int64_t p = cr - 1;
  while (data[p] == ' ' || data[p] == '\t') --p;
  if (data[p] != '0') return -1;
  for (--p; data[p] != '\r'; --p) {
    if (data[p] != ' ' && data[p] != '\t' && data[p] != '\n') return -1;
  }
  return p + 1;
}

// What one pass over an entity's lines learns. Positions are those at which
// parseNumber reads each corner value: the LF ending its group-code line.
struct EntityLines {
  int64_t searched[kCornerCodes];  // found by the layout's forward search
  int64_t own[kCornerCodes];       // first group-code line of each code, -1 if absent
  bool followsLayout = false;      // the corner codes stand in the layout's order
  int64_t end = 0;                 // start of the 0 line that ends the entity, or length
};

// True when the group-code line ending at the CR `cr` has a value line
// after it: a code cut off by the end of the file, or followed by nothing
// but the LF of its own line end, is absent.
bool hasValueLine(const unsigned char* data, int64_t length, int64_t cr) {
  return cr + 2 < length || (cr + 1 < length && data[cr + 1] != '\n');
}

// Walks the lines of the entity whose marker stands at m, taking them in turn
// as group-code line and value line, up to a group-code line reading 0 or the
// end of the data. Alongside, it runs the layout's search for the twelve
// codes over every line. When the group-code lines hold the twelve codes in
// order, the search has found all twelve no later than those lines (each
// search starts no later than the line it would stop at), so the walk ends
// there.
void scanEntity(const unsigned char* data, int64_t length, int64_t m, EntityLines* e) {
  for (int64_t& at : e->searched) at = -1;
  for (int64_t& at : e->own) at = -1;
  e->followsLayout = false;
  e->end = length;
  int sought = 0;    // next code of the layout's search
  int64_t from = m;  // where that search starts
  int inOrder = 0;   // codes found in order among the group-code lines
  // Lines are counted from the one after the marker's CR, so group-code
  // lines are the odd-numbered ones.
  LineWalk walk = startLines(data, length, m + 7);
  int64_t cr = 0;
  bool codeLine = false;
  // Lines that are neither corner codes nor read 0 change nothing below.
  while (nextLine(&walk, &cr, &codeLine)) {
    // Every corner pattern (" 10\r" or "\n10\r" and so on) is three bytes and
    // a CR; they lie after the marker's CR, hence inside the data.
    const unsigned char lead = data[cr - 3];
    const unsigned char tensByte = data[cr - 2];
    const unsigned char unitsByte = data[cr - 1];
    const unsigned tens = static_cast<unsigned>(tensByte) - '1';
    const unsigned units = static_cast<unsigned>(unitsByte) - '0';
    if ((lead == ' ' || lead == '\n') && tens < 3 && units < 4) {
      const int k = static_cast<int>(units * 3 + tens);
      if (k == sought && cr - 3 >= from) {
        e->searched[sought++] = cr + 1;
        from = cr + 1;
      }
      if (codeLine && hasValueLine(data, length, cr)) {
        if (e->own[k] < 0) e->own[k] = cr + 1;
        if (k == inOrder) ++inOrder;
      }
      if (inOrder == kCornerCodes && sought == kCornerCodes) {
        e->followsLayout = true;
        return;
      }
    } else if (codeLine && (unitsByte == '0' || unitsByte == ' ' || unitsByte == '\t')) {
      const int64_t start = zeroLineStart(data, cr);
      if (start >= 0) {
        e->end = start;
        return;
      }
    }
  }
}

// The positions of the corner values an entity gives, and how many corners
// (3 or 4); 0 when it gives no face.
int cornerPositions(const EntityLines& e, int64_t* at) {
  const int64_t* source = e.followsLayout ? e.searched : e.own;
  for (int k = 0; k < 9; ++k) {
    if (source[k] < 0) return 0;
    at[k] = source[k];
  }
  int fourth = (source[9] >= 0) + (source[10] >= 0) + (source[11] >= 0);
  if (fourth == 0) return 3;
  if (fourth != 3) return 0;
  for (int k = 9; k < kCornerCodes; ++k) at[k] = source[k];
  return 4;
}

void storeCorner(FaceTable* table, int64_t element, const double* p) {
  table->x[element] = p[0];
  table->y[element] = p[1];
  table->z[element] = p[2];
}

}  // namespace

int loadDxfFile(const char* path, WorkBuffer* buffer, int64_t* length) {
  if (path == nullptr) return kUnreadable;
  // Non-blocking, so that a named pipe given as the drawing is refused below
  // instead of waiting for a writer.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return kUnreadable;
  struct stat info;
  // Only a regular file has a size to trust; a folder named x.dxf opens
  // but cannot be read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    close(fd);
    return kUnreadable;
  }
  const int64_t fileLength = info.st_size;
  const int64_t bytes = fileLength > kMinWorkBufferBytes ? fileLength : kMinWorkBufferBytes;
  unsigned char* block = static_cast<unsigned char*>(allocateZeroed(static_cast<uint64_t>(bytes)));
  if (block == nullptr) {
    close(fd);
    return kNoMemory;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  int status = readWhole(fd, block, fileLength);
  close(fd);
  if (status != kOk) {
    releaseBlock(block);
    return status;
  }
  releaseWorkBuffer(buffer);
  buffer->bytes = block;
  buffer->size = bytes;
  *length = fileLength;
  return kOk;
}

int64_t findMarker(const unsigned char* data, const char* first, const char* second, int64_t start,
                   int64_t length) {
  if (first == nullptr || second == nullptr) return -1;
  return searchPlanned(makePlan(first, second), data, start, length);
}

int64_t countFaces(const unsigned char* data, int64_t length) {
  int64_t count = 0;
  for (int64_t p = searchPlanned(markerPlan(), data, 0, length); p >= 0;
       p = searchPlanned(markerPlan(), data, p + 1, length)) {
    ++count;
  }
  return count;
}

int parseNumber(const unsigned char* data, int64_t length, int64_t position, double* value) {
  return readValue(data, length, position, value);
}

int parseFaces(const unsigned char* data, int64_t length, int64_t countedFaces, FaceTable* table,
               int* faceCount) {
  // faceCount is an int: a count whose doubling would not fit refuses the
  // file rather than wrapping.
  if (table == nullptr || countedFaces < 0 || countedFaces > INT_MAX / 2) return kUnprocessable;
  int64_t capacity = table->capacity < 2 * countedFaces ? table->capacity : 2 * countedFaces;
  if (table->x == nullptr || table->y == nullptr || table->z == nullptr) capacity = 0;
  int64_t faces = 0;
  int64_t from = 0;
  EntityLines lines;
  for (int64_t entity = 0; entity < countedFaces; ++entity) {
    int64_t m = searchPlanned(markerPlan(), data, from, length);
    if (m < 0) break;  // fewer markers reachable than counted: keep what was read
    scanEntity(data, length, m, &lines);
    // After an entity read by the layout's search, the next marker is sought
    // just past its last group-code line, as the search itself would.
    from = lines.followsLayout ? lines.searched[kCornerCodes - 1] + 1 : lines.end;
    int64_t at[kCornerCodes];
    int corners = cornerPositions(lines, at);
    if (corners == 0) continue;
    double v[kCornerCodes];  // corner c at v[3c], v[3c + 1], v[3c + 2]
    for (int k = 0; k < corners * 3; ++k) {
      if (readValue(data, length, at[k], &v[k]) != kOk) return kUnprocessable;
    }
    if (corners == 3) {
      for (int k = 9; k < kCornerCodes; ++k) v[k] = v[k - 3];
    }
    const bool split = v[9] != v[6] || v[10] != v[7] || v[11] != v[8];
    if (faces + (split ? 2 : 1) > capacity) break;
    const int64_t e = 4 * faces;
    storeCorner(table, e, v);
    storeCorner(table, e + 1, v + 3);
    storeCorner(table, e + 2, v + 6);
    storeCorner(table, e + 3, v + 6);
    if (split) {
      // The second triangle lies across the diagonal P0-P2 from the first.
      storeCorner(table, e + 4, v);
      storeCorner(table, e + 5, v + 6);
      storeCorner(table, e + 6, v + 9);
      storeCorner(table, e + 7, v + 9);
    }
    faces += split ? 2 : 1;
  }
  if (faces == 0) return kUnprocessable;
  *faceCount = static_cast<int>(faces);
  return kOk;
}
