// Arbitrary bytes as a dropped drawing: drop, Convert, A, the preview and
// Save into a scratch folder, at the smallest grid.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "core/app_state.h"
#include "preview/canvas.h"
#include "tests/fuzz/fuzz_port.h"

namespace {

FuzzPort fuzz;
std::string folder;
unsigned char canvasFile[kCanvasFileBytes];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (folder.empty()) {
    folder = fuzzScratchFolder();
    installFuzzPort(&fuzz);
  }
  resetAppState();
  fuzz.gridText = "1";
  fuzz.verticalText = "1";
  std::string path = folder + "/drawing.dxf";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  if (onFileDropped(path.c_str()).status == Status::kOk) {
    onConvert();
    onAutoVertical();
    onSave();
    writeCanvasBitmap(canvasFile);
  }
  std::remove((folder + "/drawing.bmp").c_str());
  std::remove((folder + "/drawing.ter").c_str());
  return 0;
}
