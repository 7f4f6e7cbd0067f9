// A grid and a face table set up for the rasteriser's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/app_state.h"
#include "grid/height_grid.h"

struct Point {
  double x, y, z;
};
struct Tri {
  Point a, b, c;
};

// Grid of multiplier n with cellSize 1 and origin (0, 0), and a table
// holding `faces` (slot 3 repeating slot 2) with room for `spare` more.
inline void putGridAndFaces(const std::vector<Tri>& faces, int n, int spare) {
  app.gridMultiplier = n;
  app.gridSide = n * 256 + 1;
  app.cellSize = 1.0;
  ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, app.gridSide));
  const uint64_t slots = 4 * (faces.size() + static_cast<uint64_t>(spare));
  app.faces.x = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
  app.faces.y = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
  app.faces.z = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
  app.faces.capacity = static_cast<int64_t>(faces.size()) + spare;
  for (size_t i = 0; i < faces.size(); ++i) {
    const Point p[4] = {faces[i].a, faces[i].b, faces[i].c, faces[i].c};
    for (int k = 0; k < 4; ++k) {
      app.faces.x[4 * i + k] = p[k].x;
      app.faces.y[4 * i + k] = p[k].y;
      app.faces.z[4 * i + k] = p[k].z;
    }
  }
  app.faceCount = static_cast<int>(faces.size());
}
