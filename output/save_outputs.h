// Save's files, written all or none: the greyscale bitmap and the terrain
// file of the HeightGrid, and the world file that places the bitmap. Which
// files and where is decided by the caller (app/save_targets.h); this module
// builds each and puts them in place together.
#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

// What a file of a Save holds. Each is built from app.grid and the scale in
// force when Save runs.
enum class OutputKind : int {
  kBitmap = 0,     // the 24-bit greyscale bitmap (output/bitmap_writer.h)
  kTerrain = 1,    // the terrain file (output/terragen_writer.h)
  kWorldFile = 2,  // the bitmap's world file (output/world_file.h)
};

// One file of a Save: what it holds and where it goes.
struct SaveTarget {
  OutputKind kind = OutputKind::kBitmap;
  std::string path;
};

// Builds and stages each target in order (the bitmap and the terrain file
// are built in app.work one after the other, each staged before the next is
// built), then puts them all in place in that order (see
// output/work_file.h). Returns kOk with `written` naming every target in
// order and `path` the last; or kWriteFailed naming the target that failed
// first, with the errno of the failure (0 when its content could not be
// built), every file that was there before then left exactly as it was and
// `written` empty.
[[nodiscard]] CommandResult saveOutputs(const std::vector<SaveTarget>& targets);
