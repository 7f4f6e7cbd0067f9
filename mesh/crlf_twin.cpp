// The CR LF twin, made part by part on the worker threads. Part k's twin
// starts L bytes further on, L the LFs before it, over the first L bytes of
// part k itself (or all of it), which are copied aside first; part k then
// expands the rest of itself in place from its end, puts its first bytes
// back from their copy just below where that expansion begins, and expands
// them in place too, touching nothing another part still reads.
#include "mesh/crlf_twin.h"

#include <cstdint>
#include <cstring>

#include "core/app_state.h"
#include "core/worker_threads.h"
#include "mesh/scan_forms.h"

namespace {

// Turns data[0, length), holding no CR and `lineFeeds` LFs, into its twin
// in place, the parts side by side; on one thread when the parts' counts
// do not add up or the copies find no room.
void expandParts(unsigned char* data, int64_t length, int64_t lineFeeds, const PartLineFeeds& p) {
  static const ExpandLineFeeds expand = chosenForm(kExpandLineFeedForms);
  static const LineFeedCount countLineFeeds = chosenForm(kLineFeedCountForms);
  const int parts = p.parts;
  int64_t before[kMaxWorkerThreads + 1] = {};  // LFs before part k
  int64_t head[kMaxWorkerThreads] = {};        // bytes of part k copied aside
  int64_t copied[kMaxWorkerThreads + 1] = {};  // where part k's copy starts
  for (int k = 0; k < parts; ++k) {
    before[k + 1] = before[k] + p.lineFeeds[k];
    const int64_t size = p.begin[k + 1] - p.begin[k];
    head[k] = before[k] < size ? before[k] : size;
    copied[k + 1] = copied[k] + head[k];
  }
  unsigned char* heads = nullptr;
  if (parts > 1 && before[parts] == lineFeeds && p.begin[parts] == length) {
    // Written whole at once: large pages spare the copy a fault per 4 KiB.
    heads = static_cast<unsigned char*>(allocateBlock(static_cast<uint64_t>(copied[parts]) + 1));
  }
  if (heads == nullptr) {
    expand(data, 0, length, length + lineFeeds);
    return;
  }
  for (int k = 0; k < parts; ++k) std::memcpy(heads + copied[k], data + p.begin[k], head[k]);
  runWorkers(parts, [&](int k) {
    const int64_t lo = p.begin[k];
    const int64_t hi = p.begin[k + 1];
    expand(data, lo + head[k], hi, hi + before[k + 1]);
    // The first bytes' twin ends where the rest's begins, their LFs on.
    int64_t headLineFeeds = 0;
    countLineFeeds(heads + copied[k], head[k], &headLineFeeds);
    const int64_t at = lo + before[k];
    std::memcpy(data + at, heads + copied[k], static_cast<size_t>(head[k]));
    expand(data, at, at + head[k], at + head[k] + headLineFeeds);
  });
  releaseBlock(heads);
}

}  // namespace

void expandLineFeedsPlain(unsigned char* data, int64_t from, int64_t end, int64_t outEnd) {
  int64_t in = end;
  int64_t out = outEnd;
  // Once the gap closes, every byte before it stands where it belongs.
  while (in > from && out > in) {
    const unsigned char c = data[--in];
    data[--out] = c;
    if (c == '\n') data[--out] = '\r';
  }
}

const FormTable<ExpandLineFeeds> kExpandLineFeedForms = {{
    expandLineFeedsPlain,
    nullptr,
    ORVALIS_X86_FORM(expandLineFeedsSsse3),
    nullptr,
    nullptr,
    nullptr,
}};

Status makeCrLfTwin(int64_t lineFeeds, const PartLineFeeds& perPart, unsigned char** block,
                    int64_t* bytes, int64_t* length) {
  const int64_t n = *length;
  const int64_t twin = n + lineFeeds;  // at most twice a file's size
  if (twin > *bytes) {
    // Every byte of the grown part lies inside the twin and is written.
    void* grown = resizeBlock(*block, static_cast<uint64_t>(twin));
    if (grown == nullptr) return Status::kNoMemory;
    *block = static_cast<unsigned char*>(grown);
    *bytes = twin;
  }
  expandParts(*block, n, lineFeeds, perPart);
  *length = twin;
  return Status::kOk;
}
