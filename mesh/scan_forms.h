// The forms of the reader's byte-scanning kernels, one table each
// (core/processor_forms.h). The plain forms stand beside the code that uses
// them; the others in files of their own per instruction set
// (mesh/scan_sse2.cpp, mesh/scan_avx2.cpp, mesh/scan_avx512.cpp). Every form
// of a kernel gives the plain form's result bit for bit.
#pragma once

#include <cstdint>

#include "core/processor_forms.h"
#include "mesh/line_walk.h"
#include "mesh/search_plan.h"

// Line masks (mesh/line_walk.cpp): the CRs among the 64 bytes from `at` and
// those that end a line that may matter to an entity; at[-3] must be
// readable.
using LineMask = BlockLines (*)(const unsigned char* at);
BlockLines lineMaskPlain(const unsigned char* at);
BlockLines lineMaskSse2(const unsigned char* at);
BlockLines lineMaskAvx2(const unsigned char* at);
BlockLines lineMaskAvx512(const unsigned char* at);
extern const FormTable<LineMask> kLineMaskForms;

// The search's look at 64 positions (mesh/marker_search.cpp): bit k set
// when the plan's filters pass at at + k, so that every match is among
// them. The 63 bytes after `at` and as many again as the patterns are long
// must be readable.
using SearchLook = uint64_t (*)(const SearchPlan& plan, const unsigned char* at);
uint64_t searchLookPlain(const SearchPlan& plan, const unsigned char* at);
uint64_t searchLookSse2(const SearchPlan& plan, const unsigned char* at);
uint64_t searchLookAvx2(const SearchPlan& plan, const unsigned char* at);
uint64_t searchLookAvx512(const SearchPlan& plan, const unsigned char* at);
extern const FormTable<SearchLook> kSearchLookForms;

// The search's block loop: matchBlocks (mesh/search_plan.h) with each
// form's look.
using SearchBlocks = int64_t (*)(const SearchPlan& plan, const unsigned char* data, int64_t p,
                                 int64_t last, bool stopAtFirst, int64_t* count, int64_t* first);
int64_t searchBlocksPlain(const SearchPlan& plan, const unsigned char* data, int64_t p,
                          int64_t last, bool stopAtFirst, int64_t* count, int64_t* first);
int64_t searchBlocksSse2(const SearchPlan& plan, const unsigned char* data, int64_t p, int64_t last,
                         bool stopAtFirst, int64_t* count, int64_t* first);
int64_t searchBlocksAvx2(const SearchPlan& plan, const unsigned char* data, int64_t p, int64_t last,
                         bool stopAtFirst, int64_t* count, int64_t* first);
int64_t searchBlocksAvx512(const SearchPlan& plan, const unsigned char* data, int64_t p,
                           int64_t last, bool stopAtFirst, int64_t* count, int64_t* first);
extern const FormTable<SearchBlocks> kSearchBlockForms;

// Line-end counts (mesh/load_file.cpp): adds the LFs of data[0, n) to
// *lineFeeds and returns true, or returns false as soon as a CR turns up
// (*lineFeeds then holds part of the count).
using LineFeedCount = bool (*)(const unsigned char* data, int64_t n, int64_t* lineFeeds);
bool countLineFeedsPlain(const unsigned char* data, int64_t n, int64_t* lineFeeds);
bool countLineFeedsSse2(const unsigned char* data, int64_t n, int64_t* lineFeeds);
extern const FormTable<LineFeedCount> kLineFeedCountForms;
