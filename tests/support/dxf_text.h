// Small DXF drawings built in memory for tests.
#pragma once

#include <string>
#include <vector>

struct Corner {
  double x, y, z;
};

// One 3DFACE entity: four corners (the fourth equal to the third for a
// triangle).
struct FaceCorners {
  Corner c[4];
};

inline FaceCorners triangle(Corner a, Corner b, Corner c) {
  return {{a, b, c, c}};
}
inline FaceCorners quad(Corner a, Corner b, Corner c, Corner d) {
  return {{a, b, c, d}};
}

struct DxfStyle {
  bool rightJustified = true;  // " 10" group-code lines, else "10" at line start
  bool lowerCase = false;      // "3dface" type lines
  const char* lineEnd = "\r\n";
  const char* layer = "0";  // layer name written in group 8
};

// A drawing with an ENTITIES section holding the given faces; values written
// with %.17g so they read back exactly.
std::string dxfWithFaces(const std::vector<FaceCorners>& faces, const DxfStyle& style = {});

// The text of one value as written (shortest exact form).
std::string dxfNumber(double v);

// `s` with every `from` replaced by `to` (line ends swapped, a layer renamed).
std::string replaceAll(std::string s, const std::string& from, const std::string& to);
