// Save's height files staged through the sink that gathers an encoder's
// pieces in the WorkBuffer: what reaches the disk is exactly what the
// encoder made, whatever the WorkBuffer holds and however the pieces fall.
#include "output/save_outputs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/app_state.h"
#include "output/byte_sink.h"
#include "output/height_levels.h"
#include "tests/output/output_fixture.h"
#include "tests/support/test_files.h"

namespace {

class SaveHeights : public OutputTest {
 protected:
  // A grid of multiplier n whose every cell is covered, at heights that
  // give most levels a different byte pair.
  void giveCoveredGrid(int n) {
    giveGrid(n);
    const int side = app.grid.side;
    for (int row = 0; row < side; ++row) {
      for (int col = 0; col < side; ++col) {
        cell(row, col) = (row * 7919 + col * 104729) % 65536 * 0.25;
        app.grid.covered[row * side + col] = (row + col) % 5 != 0;
      }
    }
  }

  // What `encode` makes of the grid, put into a block in memory.
  static std::string encodedInMemory(Status (*encode)(const HeightField&, const LevelScale&, int,
                                                      const ByteSink&)) {
    HeightField field;
    EXPECT_EQ(Status::kOk, currentHeightField(&field));
    ByteBlock block;
    EXPECT_EQ(Status::kOk,
              encode(field, levelScaleOf(coveredHeights(field)), 0, blockSink(&block)));
    std::string bytes(reinterpret_cast<const char*>(block.bytes), static_cast<size_t>(block.size));
    releaseByteBlock(&block);
    return bytes;
  }

  static Status rawLevels(const HeightField& field, const LevelScale& scale, int,
                          const ByteSink& sink) {
    return writeRawLevels(field, scale, sink);
  }

  // An encoder that puts odd pieces, one far larger than the piece the
  // sink hands on, in between.
  static Status oddPieces(const HeightField& field, const LevelScale&, int, const ByteSink& sink) {
    std::string bytes;
    for (int i = 0; bytes.size() < 3u << 20; ++i) bytes += std::to_string(i * field.side) + ",";
    size_t at = 0;
    for (size_t piece : {size_t{1}, size_t{4095}, size_t{2} << 20, size_t{7}}) {
      if (!sink.put(sink.context, reinterpret_cast<const unsigned char*>(bytes.data() + at),
                    static_cast<int64_t>(piece)))
        return Status::kWriteFailed;
      at += piece;
    }
    return sink.put(sink.context, reinterpret_cast<const unsigned char*>(bytes.data() + at),
                    static_cast<int64_t>(bytes.size() - at))
               ? Status::kOk
               : Status::kWriteFailed;
  }

  TempDir dir;
};

TEST_F(SaveHeights, TheFileHoldsExactlyWhatTheEncoderMade) {
  const struct {
    const char* name;
    int multiplier;        // N = 3: the RAW image (1.18 MB) passes the 1 MiB piece
    int64_t workBytes;     // 1000: too small to gather in, every piece goes on at once
    HeightEncoder encode;  // nullptr: the RAW image, made by output/ itself
  } cases[] = {
      {"RAW image, N = 1", 1, kMinWorkBufferBytes, nullptr},
      {"RAW image, N = 3", 3, kMinWorkBufferBytes, nullptr},
      {"RAW image, small WorkBuffer", 3, 1000, nullptr},
      {"odd pieces", 1, kMinWorkBufferBytes, oddPieces},
      {"odd pieces, small WorkBuffer", 1, 1000, oddPieces},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart(c.multiplier);
    giveWorkBuffer(c.workBytes);
    giveCoveredGrid(c.multiplier);
    const std::string expected = encodedInMemory(c.encode != nullptr ? c.encode : rawLevels);
    SaveTarget target;
    target.kind = c.encode != nullptr ? OutputKind::kPng : OutputKind::kRawLevels;
    target.path = dir.file("site.out");
    target.encode = c.encode;
    const CommandResult r = saveOutputs({target});
    ASSERT_EQ(Status::kOk, r.status) << r.error;
    EXPECT_TRUE(expected == readFileBytes(target.path)) << "the file differs";
    if (c.encode == nullptr) {
      EXPECT_EQ(rawLevelsLength(app.grid.side), static_cast<int64_t>(expected.size()));
    }
  }
}

TEST_F(SaveHeights, AFileThatCannotBeMadeFailsTheSaveAndLeavesNothing) {
  giveCoveredGrid(1);
  ASSERT_TRUE(writeFileBytes(dir.file("site.bmp"), "earlier bitmap"));
  const auto before = folderSnapshot(dir.path());
  const struct {
    const char* name;
    HeightEncoder encode;
    int error;
  } cases[] = {
      // A build without export/ has no PNG encoder.
      {"no encoder", nullptr, 0},
      {"out of memory",
       [](const HeightField&, const LevelScale&, int, const ByteSink&) {
         return Status::kNoMemory;
       },
       ENOMEM},
      {"encoder fails half-way",
       [](const HeightField&, const LevelScale&, int, const ByteSink& sink) {
         const unsigned char half[] = "half a file";
         return sink.put(sink.context, half, 11) ? Status::kWriteFailed : Status::kOk;
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveTarget png;
    png.kind = OutputKind::kPng;
    png.path = dir.file("site.png");
    png.encode = c.encode;
    const CommandResult r = saveOutputs({{OutputKind::kBitmap, dir.file("site.bmp")}, png});
    EXPECT_EQ(Status::kWriteFailed, r.status);
    EXPECT_EQ(png.path, r.path);
    EXPECT_EQ(c.error, r.error);
    EXPECT_EQ(before, folderSnapshot(dir.path()));
  }
  // Without a grid there are no heights to write.
  releaseHeightGrid(&app.grid);
  const CommandResult r = saveOutputs({{OutputKind::kRawLevels, dir.file("site.r16")}});
  EXPECT_EQ(Status::kWriteFailed, r.status);
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

}  // namespace
