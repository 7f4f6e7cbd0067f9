// Saving at N = 8: Save's whole work (building the greyscale bitmap and the
// terrain file in the WorkBuffer and putting both in place through
// temporary files, flushed to the disk), against a plain write and fsync of
// the same bytes to the same folder, in the same run; and the same for a
// Save of every format the build writes (the world file and the height
// images too). Prints the ratios of the fastest repetitions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/save_targets.h"
#include "bench/ratio_reporter.h"
#include "core/app_state.h"
#include "grid/height_grid.h"
#include "output/bitmap_writer.h"
#include "output/save_outputs.h"
#include "output/terragen_writer.h"
#include "output/work_file.h"

namespace {

constexpr int kMultiplier = 8;
const int kSide = static_cast<int>(gridSideFor(kMultiplier));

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
  if (allocateHeightGrid(&app.grid, kSide) != Status::kOk) std::abort();
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col)
      app.grid.cells[row * kSide + col] =
          30.0 + 25.0 * std::sin(col * 0.01) * std::cos(row * 0.013) + 0.001 * (row + col);
  // A face over every cell, as over a surveyed site.
  std::fill(app.grid.covered, app.grid.covered + int64_t{kSide} * kSide, 1);
  app.work.bytes = static_cast<unsigned char*>(allocateZeroed(kMinWorkBufferBytes));
  app.work.size = kMinWorkBufferBytes;
  app.converted = 1;
}

// The two images Save writes, built once.
std::vector<unsigned char> builtImage(bool bitmap) {
  int64_t length = bitmapFileLength(kMultiplier);
  if (bitmap) {
    if (buildBitmap() != Status::kOk) std::abort();
  } else if (buildTerragenImage(&length) != Status::kOk) {
    std::abort();
  }
  return std::vector<unsigned char>(app.work.bytes, app.work.bytes + length);
}

bool plainWriteAndFsync(const std::string& path, const std::vector<unsigned char>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool done =
      write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
  return close(fd) == 0 && done;
}

void BM_PlainWriteAndFsync(benchmark::State& state) {
  prepareConvertedGrid();
  const std::vector<unsigned char> bitmap = builtImage(true);
  const std::vector<unsigned char> terrain = builtImage(false);
  const std::string folder = scratchFolder();
  for (auto _ : state) {
    if (!plainWriteAndFsync(folder + "/plain.bmp", bitmap) ||
        !plainWriteAndFsync(folder + "/plain.ter", terrain)) {
      state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(bitmap.size() + terrain.size()));
  resetAppState();
}

void BM_Save(benchmark::State& state) {
  prepareConvertedGrid();
  const std::string folder = scratchFolder();
  const std::vector<SaveTarget> targets = {{OutputKind::kBitmap, folder + "/site.bmp"},
                                           {OutputKind::kTerrain, folder + "/site.ter"}};
  for (auto _ : state) {
    if (saveOutputs(targets).status != Status::kOk) state.SkipWithError("Save failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          (bitmapFileLength(kMultiplier) + terragenFileLength(kMultiplier)));
  resetAppState();
}

// Every format this build writes, in one Save.
std::vector<SaveTarget> everyFormat(const std::string& stem) {
  SaveRequest request;
  request.kinds.assign(std::begin(kSaveOrder), std::end(kSaveOrder));
  std::vector<SaveTarget> targets;
  for (const SaveTarget& t : saveTargets(stem + ".dxf", request))
    if (outputKindBuilt(t.kind)) targets.push_back(t);
  return targets;
}

void BM_PlainWriteAndFsyncEveryFormat(benchmark::State& state) {
  prepareConvertedGrid();
  const std::string folder = scratchFolder();
  // The bytes of every file, as a Save makes them.
  const std::vector<SaveTarget> made = everyFormat(folder + "/made");
  if (saveOutputs(made).status != Status::kOk) std::abort();
  std::vector<std::vector<unsigned char>> files;
  int64_t bytes = 0;
  for (const SaveTarget& t : made) {
    const std::filesystem::path path = t.path;
    std::vector<unsigned char> content(std::filesystem::file_size(path));
    FILE* f = std::fopen(t.path.c_str(), "rb");
    if (f == nullptr || std::fread(content.data(), 1, content.size(), f) != content.size())
      std::abort();
    std::fclose(f);
    bytes += static_cast<int64_t>(content.size());
    files.push_back(std::move(content));
  }
  for (auto _ : state) {
    for (size_t i = 0; i < files.size(); ++i) {
      if (!plainWriteAndFsync(folder + "/plain" + std::to_string(i), files[i]))
        state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  resetAppState();
}

void BM_SaveEveryFormat(benchmark::State& state) {
  prepareConvertedGrid();
  const std::vector<SaveTarget> targets = everyFormat(scratchFolder() + "/every");
  for (auto _ : state) {
    if (saveOutputs(targets).status != Status::kOk) state.SkipWithError("Save failed");
  }
  resetAppState();
}

// Save's way of writing without the building: the same two images, built
// once, staged from the WorkBuffer and put in place.
void BM_StageAndPlaceBuiltImages(benchmark::State& state) {
  prepareConvertedGrid();
  const std::vector<unsigned char> bitmap = builtImage(true);
  const std::vector<unsigned char> terrain = builtImage(false);
  const std::string folder = scratchFolder();
  for (auto _ : state) {
    StagedFile files[2];
    std::copy(bitmap.begin(), bitmap.end(), app.work.bytes);
    CommandResult r = stageWorkBuffer((folder + "/staged.bmp").c_str(),
                                      static_cast<int64_t>(bitmap.size()), &files[0]);
    std::copy(terrain.begin(), terrain.end(), app.work.bytes);
    if (r.status == Status::kOk) {
      r = stageWorkBuffer((folder + "/staged.ter").c_str(), static_cast<int64_t>(terrain.size()),
                          &files[1]);
    }
    if (r.status == Status::kOk) r = placeStagedFiles(files, 2);
    if (r.status != Status::kOk) state.SkipWithError("not written");
  }
  resetAppState();
}

// Save's work without the files: both images built in the WorkBuffer.
void BM_BuildBothImages(benchmark::State& state) {
  prepareConvertedGrid();
  for (auto _ : state) {
    int64_t length = 0;
    if (buildBitmap() != Status::kOk || buildTerragenImage(&length) != Status::kOk) {
      state.SkipWithError("not built");
    }
    benchmark::DoNotOptimize(app.work.bytes);
  }
  resetAppState();
}

// Other work on the machine only ever slows a run down, so the ratios use
// the fastest of several repetitions.
BENCHMARK(BM_PlainWriteAndFsync)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_StageAndPlaceBuiltImages)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_BuildBothImages)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_PlainWriteAndFsyncEveryFormat)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5);
BENCHMARK(BM_SaveEveryFormat)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.seconds["BM_PlainWriteAndFsync"];
  const double staged = reporter.seconds["BM_StageAndPlaceBuiltImages"];
  const double build = reporter.seconds["BM_BuildBothImages"];
  const double save = reporter.seconds["BM_Save"];
  if (plain > 0.0 && save > 0.0) {
    std::printf(
        "fastest repetition: plain write+fsync %.1f ms, building both images %.1f ms, Save %.1f "
        "ms\n",
        plain * 1e3, build * 1e3, save * 1e3);
    std::printf("staging and placing built images / plain write+fsync = %.2f\n", staged / plain);
    std::printf("Save / plain write+fsync = %.2f (goal 1.30 at most)\n", save / plain);
  }
  const double plainEvery = reporter.seconds["BM_PlainWriteAndFsyncEveryFormat"];
  const double saveEvery = reporter.seconds["BM_SaveEveryFormat"];
  if (plainEvery > 0.0 && saveEvery > 0.0) {
    std::printf(
        "every format (%zu files): plain write+fsync %.1f ms, Save %.1f ms, Save / plain = %.2f\n",
        everyFormat("").size(), plainEvery * 1e3, saveEvery * 1e3, saveEvery / plainEvery);
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(scratchFolder());
  return 0;
}
