// Bytes as a sequence of user actions: box texts, FIX, A, Convert, Save,
// drops of a few built-in drawings and focus changes, reaching the states a
// person can reach by clicking in any order (N changed after Convert,
// drawings of zero size, FIX pressed again and again, negative minimums).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands.h"
#include "core/app_state.h"
#include "preview/canvas.h"
#include "tests/fuzz/fuzz_port.h"
#include "tests/support/dxf_text.h"

namespace {

FuzzPort fuzz;
std::string folder;
std::vector<std::string> drawings;  // paths of the built-in drawings
unsigned char canvasFile[kCanvasFileBytes];

void writeDrawing(const std::string& name, const std::string& bytes) {
  std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  drawings.push_back(path);
}

void makeDrawings() {
  writeDrawing("hill.dxf", dxfWithFaces({triangle({0, 0, 1}, {10, 0, 3}, {0, 10, 2}),
                                         quad({10, 0, 3}, {10, 10, 5}, {0, 10, 2}, {5, 5, 8}),
                                         triangle({2, 2, -1}, {8, 3, 0.5}, {4, 9, 0})}));
  writeDrawing("point.dxf",
               dxfWithFaces({triangle({5, 5, 1}, {5, 5, 2}, {5, 5, 3})}));  // zero size
  writeDrawing("negative.dxf", dxfWithFaces({triangle({-30, -20, 4}, {-5, -20, 1}, {-10, -2, 9})}));
  writeDrawing("wall.dxf",
               dxfWithFaces({triangle({3, 0, 0}, {3, 10, 5}, {3, 4, 9})}));  // one vertical plane
  writeDrawing("far.dxf", dxfWithFaces({triangle({0, 0, 1}, {1e300, 0, 2}, {0, -1e300, 3}),
                                        triangle({0, 0, 1}, {5, 0, 2}, {0, 5, 3})}));
  writeDrawing("below.dxf", dxfWithFaces({triangle({0, 0, -1}, {9, 0, -2}, {0, 9, 0})}));
  DxfStyle lf;
  lf.lineEnd = "\n";
  writeDrawing("lf.dxf", dxfWithFaces({triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1})}, lf));
  DxfStyle poly;
  poly.layer = "polyline";
  writeDrawing("poly.dxf", dxfWithFaces({triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1})}, poly));
  drawings.push_back(folder + "/missing.dxf");
  drawings.push_back(folder);  // a folder
  drawings.push_back(folder + "/hill.txt");
}

// Box text from the input: mostly characters a number is made of.
std::string boxTextFrom(const uint8_t*& p, const uint8_t* end) {
  static const char kChars[] = "0123456789-+.eE 9";
  std::string text;
  size_t n = p < end ? *p++ % 8 : 0;
  for (size_t i = 0; i < n && p < end; ++i, ++p)
    text += *p & 0x80 ? static_cast<char>(*p) : kChars[*p % (sizeof kChars - 1)];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (folder.empty()) {
    folder = fuzzScratchFolder();
    makeDrawings();
    installFuzzPort(&fuzz);
  }
  resetAppState();
  fuzz.gridText = "1";
  fuzz.verticalText = "1";
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  for (int action = 0; action < 32 && p < end; ++action) {
    switch (*p++ % 10) {
      case 0:
        fuzz.gridText = boxTextFrom(p, end);
        runCommand(kCommandGrid);
        break;
      case 1:
        fuzz.verticalText = boxTextFrom(p, end);
        runCommand(kCommandVerticalScale);
        break;
      case 2:
        onFix();
        break;
      case 3:
        onAutoVertical();
        break;
      case 4:
        onConvert();
        break;
      case 5:
        onSave();
        break;
      case 6:
        if (p < end) onFileDropped(drawings[*p++ % drawings.size()].c_str());
        break;
      case 7:  // focus in and out of both boxes
        runCommand(kCommandGrid);
        runCommand(kCommandVerticalScale);
        break;
      case 8:
        writeCanvasBitmap(canvasFile);
        break;
      case 9:
        if (p < end) runCommand(static_cast<int8_t>(*p++));
        break;
    }
  }
  return 0;
}
