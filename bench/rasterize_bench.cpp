// Rasterising a generated terrain of 2,000,000 faces over the N = 8 grid
// (2049 x 2049 cells), against a baseline that only touches the same memory:
// one pass reading every face's nine corner coordinates and writing every
// grid cell once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/app_state.h"
#include "grid/height_grid.h"
#include "grid/rasterizer.h"

namespace {

constexpr int kQuadsPerSide = 1000;  // 1000 x 1000 quads, two faces each
constexpr int kFaces = 2 * kQuadsPerSide * kQuadsPerSide;
constexpr int kMultiplier = 8;
constexpr int kSide = static_cast<int>(gridSideFor(kMultiplier));

double terrainHeight(double x, double y) {
  return 40.0 + 15.0 * std::sin(x * 0.013) * std::cos(y * 0.021) + 0.002 * (x + y);
}

void putCorner(int face, int slot, double x, double y) {
  const int64_t at = 4 * static_cast<int64_t>(face) + slot;
  app.faces.x[at] = x;
  app.faces.y[at] = y;
  app.faces.z[at] = terrainHeight(x, y);
}

// A square mesh of quads spanning the whole grid, each split into two
// triangles (slot 3 repeating slot 2), at a spacing that does not line up
// with the cell centres.
void buildTerrain() {
  resetAppState();
  app.gridMultiplier = kMultiplier;
  app.gridSide = kSide;
  app.cellSize = 1.0;
  if (allocateHeightGrid(&app.grid, kSide) != Status::kOk) std::abort();
  const uint64_t slots = 4 * static_cast<uint64_t>(kFaces);
  app.faces.x = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
  app.faces.y = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
  app.faces.z = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
  app.faces.capacity = kFaces;
  app.faceCount = kFaces;
  const double step = static_cast<double>(kSide) / kQuadsPerSide;
  int face = 0;
  for (int j = 0; j < kQuadsPerSide; ++j) {
    for (int i = 0; i < kQuadsPerSide; ++i) {
      const double x0 = i * step, x1 = (i + 1) * step;
      const double y0 = j * step, y1 = (j + 1) * step;
      putCorner(face, 0, x0, y0);
      putCorner(face, 1, x1, y0);
      putCorner(face, 2, x1, y1);
      putCorner(face, 3, x1, y1);
      ++face;
      putCorner(face, 0, x0, y0);
      putCorner(face, 1, x1, y1);
      putCorner(face, 2, x0, y1);
      putCorner(face, 3, x0, y1);
      ++face;
    }
  }
}

void reportRates(benchmark::State& state) {
  state.counters["faces/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFaces,
                                                 benchmark::Counter::kIsRate);
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSide * kSide, benchmark::Counter::kIsRate);
}

void BM_ReadFacesWriteCells(benchmark::State& state) {
  buildTerrain();
  for (auto _ : state) {
    double sum = 0.0;
    const int64_t slots = 4 * static_cast<int64_t>(kFaces);
    for (int64_t at = 0; at < slots; at += 4) {
      sum += app.faces.x[at] + app.faces.x[at + 1] + app.faces.x[at + 2];
      sum += app.faces.y[at] + app.faces.y[at + 1] + app.faces.y[at + 2];
      sum += app.faces.z[at] + app.faces.z[at + 1] + app.faces.z[at + 2];
    }
    const int64_t cells = static_cast<int64_t>(kSide) * kSide;
    for (int64_t i = 0; i < cells; ++i) app.grid.cells[i] = sum;
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  reportRates(state);
  resetAppState();
}
BENCHMARK(BM_ReadFacesWriteCells)->Unit(benchmark::kMillisecond);

void BM_RasterizeFaces(benchmark::State& state) {
  buildTerrain();
  for (auto _ : state) {
    if (rasterizeFaces(kFaces) != kFaces) state.SkipWithError("the conversion was refused");
    benchmark::ClobberMemory();
  }
  // Nearly every cell lies under the terrain; only centres exactly on a
  // face's X or Y extreme stay empty.
  int64_t filled = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(kSide) * kSide; ++i)
    if (app.grid.cells[i] > 0.0) ++filled;
  state.counters["filled"] = static_cast<double>(filled);
  reportRates(state);
  resetAppState();
}
BENCHMARK(BM_RasterizeFaces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
