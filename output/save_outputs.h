// Save's two files, the greyscale bitmap and the terrain file of the
// HeightGrid: both replaced, or neither.
#pragma once

#include "core/app_state.h"

// Builds the bitmap in app.work, gives app.filePath the .bmp ending and
// stages the file; builds the terrain image, gives the path the .ter ending
// and stages that file; then puts both in place, the bitmap first (see
// output/work_file.h). Returns kOk with the terrain file's path, or
// kWriteFailed naming the target that failed first with the errno of the
// failure (0 when an image could not be built); the files that were there
// before are then left exactly as they were.
[[nodiscard]] CommandResult saveOutputs();
