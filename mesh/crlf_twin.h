// The CR LF twin of an LF-only drawing: the same bytes with every LF
// replaced by CR LF, made in place in the buffer the drawing was read into.
#pragma once

#include <cstdint>

#include "core/processor_forms.h"
#include "core/status.h"
#include "core/worker_threads.h"

// The parts a drawing was read in, and the LFs each holds (all of them when
// the drawing holds no CR): part k is [begin[k], begin[k + 1]).
struct PartLineFeeds {
  int parts = 0;
  int64_t begin[kMaxWorkerThreads + 1] = {};
  int64_t lineFeeds[kMaxWorkerThreads] = {};
};

// Makes *block, *bytes long, hold the CR LF twin of its first *length bytes,
// which hold no CR and `lineFeeds` LFs (at least one), read in the parts
// `perPart` gives; the block grows when the twin needs more room, and the
// bytes beyond the twin stay 0 when they were. The parts are expanded side
// by side, a thread each, when their counts add up to `lineFeeds`. Returns
// kOk with *length the twin's, or kNoMemory when the room cannot be had
// (the block then unchanged).
Status makeCrLfTwin(int64_t lineFeeds, const PartLineFeeds& perPart, unsigned char** block,
                    int64_t* bytes, int64_t* length);

// The forms of the expansion (core/processor_forms.h): data[from, end)
// expanded in place so that it ends at data[outEnd], every LF made CR LF,
// from the end backwards so that no byte is overwritten before it has been
// moved; the expanded bytes must start at or after `from`. The plain form
// moves a byte at a time, the SSSE3 form (mesh/crlf_twin_ssse3.cpp) 8 bytes
// at a time.
using ExpandLineFeeds = void (*)(unsigned char* data, int64_t from, int64_t end, int64_t outEnd);
void expandLineFeedsPlain(unsigned char* data, int64_t from, int64_t end, int64_t outEnd);
void expandLineFeedsSsse3(unsigned char* data, int64_t from, int64_t end, int64_t outEnd);
extern const FormTable<ExpandLineFeeds> kExpandLineFeedForms;
