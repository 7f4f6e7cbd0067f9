#include "mesh/marker_search.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/worker_threads.h"
#include "mesh/byte_bits.h"
#include "mesh/scan_forms.h"
#include "mesh/search_plan.h"

namespace {

// Bytes that fill the numbers and line ends of a drawing; a pattern byte
// among them makes a poor filter.
bool isCommonByte(unsigned char c) {
  return isDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E' || c == ' ' ||
         c == '\r' || c == '\n' || c == '\t';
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

}  // namespace

SearchPlan makeSearchPlan(const char* first, const char* second) {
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

uint64_t searchLookPlain(const SearchPlan& plan, const unsigned char* at) {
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

int64_t searchBlocksPlain(const SearchPlan& plan, const unsigned char* data, int64_t p,
                          int64_t last, bool stopAtFirst, int64_t* count, int64_t* first) {
  return matchBlocks<searchLookPlain>(plan, data, p, last, stopAtFirst, count, first);
}

const FormTable<SearchLook> kSearchLookForms = {{
    searchLookPlain,
    ORVALIS_X86_FORM(searchLookSse2),
    nullptr,
    nullptr,
    ORVALIS_X86_FORM(searchLookAvx2),
    ORVALIS_X86_FORM(searchLookAvx512),
}};

const FormTable<SearchBlocks> kSearchBlockForms = {{
    searchBlocksPlain,
    ORVALIS_X86_FORM(searchBlocksSse2),
    nullptr,
    nullptr,
    ORVALIS_X86_FORM(searchBlocksAvx2),
    ORVALIS_X86_FORM(searchBlocksAvx512),
}};

namespace {

// The block loop of the form chosen.
SearchBlocks searchBlocks() {
  static const SearchBlocks blocks = chosenForm(kSearchBlockForms);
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
  int64_t p = searchBlocks()(plan, data, start, last, true, &count, &first);
  if (count > 0) return first;
  for (; p <= last; ++p) {
    if (matchesAt(plan, data + p)) return p;
  }
  return -1;
}

const SearchPlan& markerPlan() {
  static const SearchPlan plan = makeSearchPlan("3DFACE\r", "3dface\r");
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
  int64_t p = searchBlocks()(plan, data, from < 0 ? 0 : from, last, false, &count, first);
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
  const SearchPlan plan = makeSearchPlan(first, second);
  if (start < 0) start = 0;
  const int64_t span = length - start;
  const WorkCut cut =
      data != nullptr && span > 0 ? cutWork(span, kReaderBytesPerThread) : WorkCut{};
  if (cut.parts <= 1) return searchPlanned(plan, data, start, length);
  // Each thread tries the positions of its own part (a match may run on
  // into the next part); the earliest part with a match holds the earliest.
  std::vector<int64_t> found(static_cast<size_t>(cut.parts), -1);
  runParts(cut, [&](int k, int64_t begin, int64_t end) {
    const int64_t hi = start + end;
    const int64_t limit = hi + plan.size - 1 < length ? hi + plan.size - 1 : length;
    found[static_cast<size_t>(k)] = searchPlanned(plan, data, start + begin, limit);
  });
  for (int64_t p : found) {
    if (p >= 0) return p;
  }
  return -1;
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
  static const SearchPlan plan = makeSearchPlan("3DFACE\n", "3dface\n");
  int64_t first;
  return countPlanned(plan, data, length, from, to, &first);
}

bool polylineStartsIn(const unsigned char* data, int64_t length, int64_t from, int64_t to) {
  static const SearchPlan plan = makeSearchPlan("POLYLINE", "polyline");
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
