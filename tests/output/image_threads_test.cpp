// Both images are built in bands of rows on several threads: the bytes must
// be those of one thread, whichever band holds the point that switches the
// terrain file to its coarse scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/worker_threads.h"
#include "output/bitmap_writer.h"
#include "output/terragen_writer.h"
#include "tests/output/output_fixture.h"

namespace {

class ImageThreads : public OutputTest {
 protected:
  void TearDown() override {
    setWorkerThreadCount(0);
    OutputTest::TearDown();
  }

  // Both images, built with `threads` threads, one after the other.
  std::string buildBoth(int threads) {
    setWorkerThreadCount(threads);
    std::string images;
    if (buildBitmap() != 0) return "bitmap refused";
    images = image(bitmapFileLength(8));
    int64_t length = 0;
    if (buildTerragenImage(&length) != 0) return "terrain refused";
    return images + image(length);
  }
};

TEST_F(ImageThreads, BandsGiveTheBytesOfOneThread) {
  giveGrid(8);
  app.displayFactor = 3.7;
  // Heights of every grey and of most elevations, none beyond the fine scale.
  uint32_t state = 12345;
  for (int64_t i = 0; i < int64_t{app.grid.side} * app.grid.side; ++i) {
    state = state * 1664525u + 1013904223u;
    app.grid.cells[i] = (state >> 8) % 5000 / 100.0;
  }
  const int side = app.grid.side;
  for (int row : {-1, 0, side / 3, side / 2, side - 1}) {
    SCOPED_TRACE(row);
    if (row >= 0) cell(row, side / 2) = 1e6;  // switches to the coarse scale
    const std::string one = buildBoth(1);
    ASSERT_EQ(bitmapFileLength(8) + terragenFileLength(8), static_cast<int64_t>(one.size()));
    for (int threads : {2, 3, 7}) {
      SCOPED_TRACE(threads);
      EXPECT_TRUE(one == buildBoth(threads));
    }
    if (row >= 0) cell(row, side / 2) = 1.0;
  }
}

}  // namespace
