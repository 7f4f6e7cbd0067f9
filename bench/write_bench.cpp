// Saving at N = 8: building the greyscale bitmap and the terrain file in the
// WorkBuffer and writing both, against writing the same number of bytes
// with one write call.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "grid/height_grid.h"
#include "output/bitmap_writer.h"
#include "output/terragen_writer.h"
#include "output/work_file.h"

namespace {

constexpr int kMultiplier = 8;
constexpr int kSide = static_cast<int>(gridSideFor(kMultiplier));

std::string scratchFolder() {
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvalis-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

// A converted N = 8 grid of a hilly terrain, heights within the normal
// scale of the terrain file, and a WorkBuffer as a load leaves it.
void prepareConvertedGrid() {
  resetAppState();
  app.gridMultiplier = kMultiplier;
  app.gridSide = kSide;
  app.cellSize = 0.5;
  app.displayFactor = 2.0;
  allocateHeightGrid(&app.grid, kSide);
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col)
      app.grid.cells[row * kSide + col] =
          30.0 + 25.0 * std::sin(col * 0.01) * std::cos(row * 0.013) + 0.001 * (row + col);
  app.work.bytes = static_cast<unsigned char*>(allocateZeroed(kMinWorkBufferBytes));
  app.work.size = kMinWorkBufferBytes;
}

const int64_t kBothFiles = bitmapFileLength(kMultiplier) + terragenFileLength(kMultiplier);

void BM_OneWriteOfBothFilesBytes(benchmark::State& state) {
  std::vector<unsigned char> bytes(static_cast<size_t>(kBothFiles), 0x5A);
  const std::string path = scratchFolder() + "/one.bin";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      state.SkipWithError("write failed");
    close(fd);
  }
  state.SetBytesProcessed(state.iterations() * kBothFiles);
  unlink(path.c_str());
}
BENCHMARK(BM_OneWriteOfBothFilesBytes)->Unit(benchmark::kMillisecond);

void BM_BuildAndWriteBothFiles(benchmark::State& state) {
  prepareConvertedGrid();
  const std::string drawing = scratchFolder() + "/site.dxf";
  for (auto _ : state) {
    // What Save does: the bitmap first, then the terrain file in the same
    // buffer.
    app.filePath = drawing;
    if (buildBitmap() != 0) state.SkipWithError("bitmap refused");
    renameToBmp(&app.filePath);
    if (writeWorkBuffer(app.filePath.c_str(), bitmapFileLength(heightGridMultiplier())) != 0)
      state.SkipWithError("bitmap not written");
    if (writeTerragenFile() != 0) state.SkipWithError("terrain file not written");
  }
  state.SetBytesProcessed(state.iterations() * kBothFiles);
  unlink((scratchFolder() + "/site.bmp").c_str());
  unlink((scratchFolder() + "/site.ter").c_str());
  resetAppState();
}
BENCHMARK(BM_BuildAndWriteBothFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratchFolder());
  return 0;
}
