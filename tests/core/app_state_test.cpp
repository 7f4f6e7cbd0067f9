// The large blocks: a big block grown keeps the pages it has.
#include "core/app_state.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>

namespace {

// The sanitizers' allocators copy every block they resize.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCopyingAllocator = true;
#else
constexpr bool kCopyingAllocator = false;
#endif

long pageFaults() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// An LF-only drawing's twin grows the block the drawing was read into. The
// pages read must be moved to the larger block, not copied into fresh ones
// (which faults each page of the copy in again, the large pages asked for
// coming only after the copy).
TEST(LargeBlocks, AGrownBlockKeepsThePagesItHas) {
  if (kCopyingAllocator) GTEST_SKIP() << "the sanitizers' allocators copy every block they resize";
  constexpr uint64_t kBytes = uint64_t{96} << 20;
  constexpr long kPages = static_cast<long>(kBytes >> 12);
  auto* block = static_cast<unsigned char*>(allocateBlock(kBytes));
  ASSERT_NE(nullptr, block);
  std::memset(block, 7, kBytes);
  const long before = pageFaults();
  auto* grown = static_cast<unsigned char*>(resizeBlock(block, kBytes + (kBytes >> 3)));
  const long faults = pageFaults() - before;
  ASSERT_NE(nullptr, grown);
  EXPECT_LT(faults, kPages / 100);
  EXPECT_EQ(7, grown[0]);
  EXPECT_EQ(7, grown[kBytes - 1]);
  releaseBlock(grown);
}

}  // namespace
