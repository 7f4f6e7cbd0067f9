#include "mesh/marker_search.h"

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/worker_threads.h"
#include "mesh/byte_bits.h"

namespace {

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
  // Patterns of 4 to 8 bytes are compared as two 4-byte words, the first
  // and the last four bytes (overlapping below 8).
  bool words = false;
  uint32_t firstWords[2] = {0, 0};
  uint32_t secondWords[2] = {0, 0};
};

uint32_t loadWord32(const unsigned char* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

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
  if (plan.size >= 4 && plan.size <= 8) {
    plan.words = true;
    plan.firstWords[0] = loadWord32(plan.first);
    plan.firstWords[1] = loadWord32(plan.first + plan.size - 4);
    plan.secondWords[0] = loadWord32(plan.second);
    plan.secondWords[1] = loadWord32(plan.second + plan.size - 4);
  }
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
  if (plan.words) {
    const uint32_t head = loadWord32(at);
    const uint32_t tail = loadWord32(at + plan.size - 4);
    return (head == plan.firstWords[0] && tail == plan.firstWords[1]) ||
           (head == plan.secondWords[0] && tail == plan.secondWords[1]);
  }
  size_t n = static_cast<size_t>(plan.size);
  return std::memcmp(at, plan.first, n) == 0 || std::memcmp(at, plan.second, n) == 0;
}

// Candidates of a search: bit k set when the filters pass at at + k. An
// SSE2 and an AVX2 form; the one the processor runs best is chosen once.
using PlanMask = uint64_t (*)(const SearchPlan& plan, const unsigned char* at);

inline uint64_t planMaskBytes(const SearchPlan& plan, const unsigned char* at) {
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

#if defined(__SSE2__)
inline uint64_t planMaskSse2(const SearchPlan& plan, const unsigned char* at) {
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
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVALIS_HAS_AVX2_PATH 1
// The same as the SSE2 form, 32 bytes at a time.
[[gnu::target("avx2")]] inline uint64_t planMaskAvx2(const SearchPlan& plan,
                                                     const unsigned char* at) {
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
#endif

#if defined(ORVALIS_HAS_AVX2_PATH)
// The same as the SSE2 form, all 64 bytes at once.
[[gnu::target("avx512bw")]] inline uint64_t planMaskAvx512(const SearchPlan& plan,
                                                           const unsigned char* at) {
  uint64_t bits = ~uint64_t{0};
  for (int f = 0; f < plan.filters; ++f) {
    const __m512i v = _mm512_loadu_si512(at + plan.offset[f]);
    bits &= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(plan.a[f]))) |
            _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(plan.b[f])));
  }
  return bits;
}
#endif

// The matches among whole 64-byte blocks from p on, while p + 63 <= last:
// each counted into *count, the first kept in *first when *count was 0;
// with stopAtFirst the look ends at the first. Returns the position after
// the last block looked at. One loop for each form, so that the form's
// look is made inside it rather than called once a block.
using MatchBlocks = int64_t (*)(const SearchPlan& plan, const unsigned char* data, int64_t p,
                                int64_t last, bool stopAtFirst, int64_t* count, int64_t* first);

template <uint64_t (*Mask)(const SearchPlan&, const unsigned char*)>
[[gnu::always_inline]] inline int64_t matchBlocks(const SearchPlan& plan, const unsigned char* data,
                                                  int64_t p, int64_t last, bool stopAtFirst,
                                                  int64_t* count, int64_t* first) {
  for (; p + 63 <= last; p += 64) {
    for (uint64_t bits = Mask(plan, data + p); bits != 0; bits &= bits - 1) {
      const int64_t q = p + lowestBit(bits);
      if (!matchesAt(plan, data + q)) continue;
      if (*count == 0) *first = q;
      ++*count;
      if (stopAtFirst) return p + 64;
    }
  }
  return p;
}

int64_t matchBlocksBytes(const SearchPlan& plan, const unsigned char* data, int64_t p, int64_t last,
                         bool stopAtFirst, int64_t* count, int64_t* first) {
  return matchBlocks<planMaskBytes>(plan, data, p, last, stopAtFirst, count, first);
}

#if defined(__SSE2__)
int64_t matchBlocksSse2(const SearchPlan& plan, const unsigned char* data, int64_t p, int64_t last,
                        bool stopAtFirst, int64_t* count, int64_t* first) {
  return matchBlocks<planMaskSse2>(plan, data, p, last, stopAtFirst, count, first);
}
#endif

#if defined(ORVALIS_HAS_AVX2_PATH)
[[gnu::target("avx2")]] int64_t matchBlocksAvx2(const SearchPlan& plan, const unsigned char* data,
                                                int64_t p, int64_t last, bool stopAtFirst,
                                                int64_t* count, int64_t* first) {
  return matchBlocks<planMaskAvx2>(plan, data, p, last, stopAtFirst, count, first);
}

[[gnu::target("avx512bw")]] int64_t matchBlocksAvx512(const SearchPlan& plan,
                                                      const unsigned char* data, int64_t p,
                                                      int64_t last, bool stopAtFirst,
                                                      int64_t* count, int64_t* first) {
  return matchBlocks<planMaskAvx512>(plan, data, p, last, stopAtFirst, count, first);
}
#endif

// The forms this processor runs, plainest first.
struct PlanForms {
  PlanMask form[4];
  MatchBlocks blocks[4];
  int count;
};

PlanForms availablePlanForms() {
  PlanForms forms{{planMaskBytes}, {matchBlocksBytes}, 1};
  auto add = [&forms](PlanMask mask, MatchBlocks blocks) {
    forms.form[forms.count] = mask;
    forms.blocks[forms.count] = blocks;
    ++forms.count;
  };
#if defined(__SSE2__)
  add(planMaskSse2, matchBlocksSse2);
#endif
#if defined(ORVALIS_HAS_AVX2_PATH)
  if (__builtin_cpu_supports("avx2")) add(planMaskAvx2, matchBlocksAvx2);
  if (__builtin_cpu_supports("avx512bw")) add(planMaskAvx512, matchBlocksAvx512);
#endif
  (void)add;
  return forms;
}

const PlanForms& planForms() {
  static const PlanForms forms = availablePlanForms();
  return forms;
}

// The best form's block loop.
MatchBlocks bestMatchBlocks() {
  static const MatchBlocks blocks = planForms().blocks[planForms().count - 1];
  return blocks;
}

// findMarker over a prepared plan.
int64_t searchPlanned(const SearchPlan& plan, const unsigned char* data, int64_t start,
                      int64_t length) {
  if (start < 0) start = 0;
  if (data == nullptr || start >= length) return -1;
  if (plan.size == 0) return start;
  const int64_t last = length - plan.size;  // the last position a match may start at
  int64_t count = 0;
  int64_t first = -1;
  // Whole blocks: every byte a filter loads lies below length.
  int64_t p = bestMatchBlocks()(plan, data, start, last, true, &count, &first);
  if (count > 0) return first;
  for (; p <= last; ++p) {
    if (matchesAt(plan, data + p)) return p;
  }
  return -1;
}

const SearchPlan& markerPlan() {
  static const SearchPlan plan = makePlan("3DFACE\r", "3dface\r");
  return plan;
}

// Matches of the plan starting at positions [from, to), no byte read at or
// beyond length; *first gets the first of them (-1 when none).
int64_t countPlanned(const SearchPlan& plan, const unsigned char* data, int64_t length,
                     int64_t from, int64_t to, int64_t* first) {
  *first = -1;
  if (data == nullptr || plan.size == 0) return 0;
  // The positions [from, last]: a match there lies below `to + size - 1`
  // and below length.
  const int64_t last = (to - 1 < length - plan.size ? to - 1 : length - plan.size);
  int64_t count = 0;
  // Whole blocks: every byte a filter loads lies below last + size.
  int64_t p = bestMatchBlocks()(plan, data, from < 0 ? 0 : from, last, false, &count, first);
  for (; p <= last; ++p) {
    if (!matchesAt(plan, data + p)) continue;
    if (count == 0) *first = p;
    ++count;
  }
  return count;
}

}  // namespace

int64_t findMarker(const unsigned char* data, const char* first, const char* second, int64_t start,
                   int64_t length) {
  if (first == nullptr || second == nullptr) return -1;
  const SearchPlan plan = makePlan(first, second);
  if (start < 0) start = 0;
  const int64_t span = length - start;
  const int workers = data != nullptr ? workersFor(span, kReaderBytesPerThread) : 1;
  if (workers <= 1) return searchPlanned(plan, data, start, length);
  // Each thread tries the positions of its own part (a match may run on
  // into the next part); the earliest part with a match holds the earliest.
  std::vector<int64_t> found(static_cast<size_t>(workers), -1);
  runWorkers(
      workers,
      [&](int k) {
        const int64_t lo = start + partStart(span, workers, k);
        const int64_t hi = start + partStart(span, workers, k + 1);
        const int64_t limit = hi + plan.size - 1 < length ? hi + plan.size - 1 : length;
        found[static_cast<size_t>(k)] = searchPlanned(plan, data, lo, limit);
      },
      [] {});
  for (int64_t p : found) {
    if (p >= 0) return p;
  }
  return -1;
}

int searchMaskForms() {
  return planForms().count;
}

uint64_t searchCandidatesByForm(int form, const char* first, const char* second,
                                const unsigned char* at) {
  const PlanForms& forms = planForms();
  const SearchPlan plan = makePlan(first, second);
  return forms.form[form < 0 ? 0 : form >= forms.count ? forms.count - 1 : form](plan, at);
}

int64_t findFaceMarker(const unsigned char* data, int64_t start, int64_t length) {
  return searchPlanned(markerPlan(), data, start, length);
}

int64_t countFaceMarkers(const unsigned char* data, int64_t length, int64_t from, int64_t to,
                         int64_t* first) {
  return countPlanned(markerPlan(), data, length, from, to, first);
}

int64_t countLineFeedFaceMarkers(const unsigned char* data, int64_t length, int64_t from,
                                 int64_t to) {
  static const SearchPlan plan = makePlan("3DFACE\n", "3dface\n");
  int64_t first;
  return countPlanned(plan, data, length, from, to, &first);
}

bool polylineStartsIn(const unsigned char* data, int64_t length, int64_t from, int64_t to) {
  static const SearchPlan plan = makePlan("POLYLINE", "polyline");
  const int64_t limit = to + plan.size - 1 < length ? to + plan.size - 1 : length;
  for (int64_t p = searchPlanned(plan, data, from, limit); p >= 0;
       p = searchPlanned(plan, data, p + 1, limit)) {
    // The two letters before must be in the same case as the match.
    const bool upper = data[p] == 'P';
    const bool afterLw =
        p >= 2 && data[p - 2] == (upper ? 'L' : 'l') && data[p - 1] == (upper ? 'W' : 'w');
    if (!afterLw) return true;
  }
  return false;
}

bool holdsPolyline(const unsigned char* data, int64_t length) {
  return polylineStartsIn(data, length, 0, length);
}
