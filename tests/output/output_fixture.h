// Fixture shared by the writers' tests: a fresh state with a WorkBuffer of
// the size every load gives, and helpers to put a grid in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "grid/height_grid.h"
#include "tests/support/test_files.h"

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    giveWorkBuffer(kMinWorkBufferBytes);
  }
  void TearDown() override { resetAppState(); }

  void giveWorkBuffer(int64_t bytes) {
    releaseWorkBuffer(&app.work);
    app.work.bytes = static_cast<unsigned char*>(allocateZeroed(static_cast<uint64_t>(bytes)));
    ASSERT_NE(nullptr, app.work.bytes);
    app.work.size = bytes;
  }

  // A zero grid as Convert leaves it for multiplier n, with cellSize 1.
  void giveGrid(int n) {
    app.gridMultiplier = n;
    app.gridSide = n * 256 + 1;
    app.cellSize = 1.0;
    ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, app.gridSide));
  }

  // A fresh state with a WorkBuffer and a zero grid of multiplier n, for
  // each row of a table of cases.
  void restart(int n) {
    resetAppState();
    giveWorkBuffer(kMinWorkBufferBytes);
    giveGrid(n);
  }

  double& cell(int row, int col) { return app.grid.cells[row * app.grid.side + col]; }

  void fillWork(unsigned char byte) {
    for (int64_t i = 0; i < app.work.size; ++i) app.work.bytes[i] = byte;
  }

  // The first `length` bytes of the WorkBuffer.
  std::string image(int64_t length) const {
    return std::string(reinterpret_cast<const char*>(app.work.bytes), static_cast<size_t>(length));
  }
};

// Each (path, renamed) pair through `rename`.
inline void expectRenames(int (*rename)(std::string*),
                          const std::vector<std::pair<std::string, std::string>>& cases) {
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    std::string path = before;
    EXPECT_EQ(0, rename(&path));
    EXPECT_EQ(after, path);
  }
}
