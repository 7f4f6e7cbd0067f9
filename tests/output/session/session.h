// The folder a session test works in: a drawing, and the outputs of an
// earlier Save beside it (mode 0640), which a failed Save must leave as they
// are.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/output/output_fixture.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

// Three faces once the quad is split; X 0 to 20, Y 0 to 10, Z up to 6.
inline std::string sessionDrawing() {
  return dxfWithFaces({
      triangle({0, 0, 1}, {20, 0, 2}, {0, 10, 3}),
      quad({20, 0, 2}, {20, 10, 4}, {0, 10, 3}, {10, 5, 6}),
  });
}

// Empties the folder but for the drawing and puts the earlier outputs back.
inline void restoreSessionFolder(const TempDir& dir) {
  for (const auto& [name, what] : folderSnapshot(dir.path()))
    if (name != "hill.dxf") std::remove(dir.file(name).c_str());
  for (const char* name : {"hill.bmp", "hill.ter"}) {
    writeFileBytes(dir.file(name), std::string("earlier ") + name);
    chmod(dir.file(name).c_str(), 0640);
  }
}

// Writes the drawing and the earlier outputs; returns the drawing's path.
inline std::string prepareSessionFolder(const TempDir& dir) {
  writeFileBytes(dir.file("hill.dxf"), sessionDrawing());
  restoreSessionFolder(dir);
  return dir.file("hill.dxf");
}
