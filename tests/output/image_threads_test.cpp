// Both images are built in bands of rows on several threads: the bytes must
// be those of one thread, whichever band holds the point that switches the
// terrain file to its coarse scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/worker_threads.h"
#include "output/bitmap_writer.h"
#include "output/save_outputs.h"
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
    if (buildBitmap() != Status::kOk) return "bitmap refused";
    images = image(bitmapFileLength(8));
    int64_t length = 0;
    if (buildTerragenImage(&length) != Status::kOk) return "terrain refused";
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

// Save writes the bitmap to the disk in parts as they are built, with the
// rows of each part in bands on the threads: the files are those of one
// thread whatever the WorkBuffer's size, and a refused bitmap target still
// leaves nothing behind.
TEST_F(ImageThreads, SaveWritesTheFilesOfOneThread) {
  TempDir dir;
  const std::vector<SaveTarget> targets = {{OutputKind::kBitmap, dir.file("site.bmp")},
                                           {OutputKind::kTerrain, dir.file("site.ter")}};
  auto save = [&](int threads, int64_t workBytes) {
    setWorkerThreadCount(threads);
    giveWorkBuffer(workBytes);
    const CommandResult r = saveOutputs(targets);
    std::string files;
    if (r.status == Status::kOk)
      files = readFileBytes(dir.file("site.bmp")) + readFileBytes(dir.file("site.ter"));
    return std::make_pair(r, files);
  };
  giveGrid(8);
  app.displayFactor = 2.5;
  for (int64_t i = 0; i < int64_t{app.grid.side} * app.grid.side; ++i) {
    app.grid.cells[i] = static_cast<double>(i % 9973) / 37.0;
  }
  const int64_t both = bitmapFileLength(8) + terragenFileLength(8);
  const auto [oneResult, one] = save(1, kMinWorkBufferBytes);
  ASSERT_EQ(Status::kOk, oneResult.status);
  ASSERT_EQ(both, static_cast<int64_t>(one.size()));
  EXPECT_EQ(dir.file("site.ter"), oneResult.path);
  for (int64_t workBytes : {kMinWorkBufferBytes, both - 1, both, both + 4096}) {
    for (int threads : {2, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, WorkBuffer of " +
                   std::to_string(workBytes));
      const auto [r, files] = save(threads, workBytes);
      EXPECT_EQ(Status::kOk, r.status);
      EXPECT_EQ(dir.file("site.ter"), r.path);
      EXPECT_TRUE(one == files);
    }
  }
  // A folder where the bitmap goes: refused untouched, before any part of
  // the bitmap is built.
  ASSERT_EQ(0, mkdir(dir.file("other.bmp").c_str(), 0755));
  const std::map<std::string, std::string> before = folderSnapshot(dir.path());
  setWorkerThreadCount(2);
  const CommandResult refused = saveOutputs({{OutputKind::kBitmap, dir.file("other.bmp")},
                                             {OutputKind::kTerrain, dir.file("other.ter")}});
  EXPECT_EQ(Status::kWriteFailed, refused.status);
  EXPECT_EQ(dir.file("other.bmp"), refused.path);
  EXPECT_TRUE(before == folderSnapshot(dir.path()));
}

}  // namespace
