/*
 * Builds DXF text for tests. dxfWithFaces writes one ENTITIES section of 3DFACE entities and
 * passes every coordinate through dxfNumber; DxfStyle sets the group-code layout, letter case,
 * layer and line ends. replaceAll edits the finished text afterwards.
 */
#include "tests/support/dxf_text.h"

#include <charconv>

std::string dxfNumber(double v) {
  char text[64];
  // Without a format argument, to_chars gives the shortest text that reads back as the same
  // double, so 0.1 is written as "0.1"; 64 chars holds any double.
  std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

std::string dxfWithFaces(const std::vector<FaceCorners>& faces, const DxfStyle& style) {
  const std::string eol = style.lineEnd;
  auto code = [&](int c) {
    std::string digits = std::to_string(c);
    if (!style.rightJustified) return digits + eol;
    // Pads each code to three columns: 8 becomes "  8" and 10 becomes " 10".
    return std::string(3 - digits.size(), ' ') + digits + eol;
  };
  std::string out = code(0) + "SECTION" + eol + code(2) + "ENTITIES" + eol;
  for (const FaceCorners& f : faces) {
    out += code(0) + (style.lowerCase ? "3dface" : "3DFACE") + eol;
    out += code(8) + style.layer + eol;
    for (int k = 0; k < 4; ++k) {
      out += code(10 + k) + dxfNumber(f.c[k].x) + eol;
      out += code(20 + k) + dxfNumber(f.c[k].y) + eol;
      out += code(30 + k) + dxfNumber(f.c[k].z) + eol;
    }
  }
  out += code(0) + "ENDSEC" + eol + code(0) + "EOF" + eol;
  return out;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}
