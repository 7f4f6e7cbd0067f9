// Save's files, written all or none: the greyscale bitmap and the terrain
// file of the HeightGrid, the world file that places the bitmap, and the
// heights at full precision (the 16-bit PNG, the RAW image and the float
// GeoTIFF). Which files and where is decided by the caller
// (app/save_targets.h); this module builds each and puts them in place
// together.
#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"
#include "output/byte_sink.h"
#include "output/height_levels.h"

// What a file of a Save holds. Each is built from app.grid and the scale in
// force when Save runs.
enum class OutputKind : int {
  kBitmap = 0,     // the 24-bit greyscale bitmap (output/bitmap_writer.h)
  kTerrain = 1,    // the terrain file (output/terragen_writer.h)
  kWorldFile = 2,  // the bitmap's world file (output/world_file.h)
  kPng = 3,        // the 16-bit greyscale PNG of the heights (export/png_heights.h)
  kRawLevels = 4,  // the same levels as a RAW image, .r16 (output/height_levels.h)
  kGeoTiff = 5,    // the float GeoTIFF with no-data (export/geotiff_heights.h)
};

// Puts a whole file of the heights of `field` into `sink`, with the levels
// of `scale` (the PNG) or the EPSG code `epsg` (the GeoTIFF; 0 for none).
// The PNG's and the GeoTIFF's encoders need libraries and stand above this
// folder (export/), which not every build has: app/ hands them down.
using HeightEncoder = Status (*)(const HeightField& field, const LevelScale& scale, int epsg,
                                 const ByteSink& sink);

// One file of a Save: what it holds and where it goes.
struct SaveTarget {
  OutputKind kind = OutputKind::kBitmap;
  std::string path;
  // kPng and kGeoTiff: the encoder (nullptr when the build has none: the
  // file then cannot be built), and the GeoTIFF's EPSG code.
  HeightEncoder encode = nullptr;
  int epsg = 0;
};

// Builds and stages each target in order (the bitmap and the terrain file
// are built in app.work one after the other, each staged before the next is
// built; the height files are staged as their encoders make them), then
// puts them all in place in that order (see output/work_file.h). Returns
// kOk with `written` naming every target in order and `path` the last; or
// kWriteFailed naming the target that failed first, with the errno of the
// failure (0 when its content could not be built, ENOMEM when there was no
// memory to build it), every file that was there before then left exactly
// as it was and `written` empty.
[[nodiscard]] CommandResult saveOutputs(const std::vector<SaveTarget>& targets);
