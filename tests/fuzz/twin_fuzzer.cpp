// Arbitrary bytes as a pair of twin drawings: L is the input with every CR
// removed, T is L with every LF replaced by CR LF. Both are dropped on a
// fresh state and must come out the same: accepted or refused with the same
// captions and messages, the same face count and the same faces bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/commands.h"
#include "core/app_state.h"
#include "tests/fuzz/fuzz_port.h"

namespace {

FuzzPort fuzz;
std::string folder;

// What a drop leaves behind that the user can see or get.
struct Outcome {
  bool accepted = false;
  std::string said;
  int faceCount = 0;
  std::string faces;  // the valid faces' X, Y and Z arrays, byte for byte
};

Outcome drop(const std::string& bytes) {
  resetAppState();
  fuzz.gridText = "1";
  fuzz.verticalText = "1";
  fuzz.said.clear();
  const std::string path = folder + "/drawing.dxf";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  Outcome o;
  o.accepted = onFileDropped(path.c_str()).status == Status::kOk;
  o.said = fuzz.said;
  o.faceCount = app.faceCount;
  if (o.accepted) {
    const size_t n = 4 * static_cast<size_t>(app.faceCount) * sizeof(double);
    for (const double* array : {app.faces.x, app.faces.y, app.faces.z}) {
      o.faces.append(reinterpret_cast<const char*>(array), n);
    }
  }
  return o;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "twin drawings differ: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (folder.empty()) {
    folder = fuzzScratchFolder();
    installFuzzPort(&fuzz);
    fuzz.keepTexts = true;
  }
  std::string lf;
  std::string crLf;
  for (size_t k = 0; k < size; ++k) {
    const char c = static_cast<char>(data[k]);
    if (c == '\r') continue;
    lf += c;
    if (c == '\n') crLf += '\r';
    crLf += c;
  }
  const Outcome l = drop(lf);
  const Outcome t = drop(crLf);
  require(l.accepted == t.accepted, "one accepted, the other refused");
  require(l.said == t.said, "captions or messages");
  require(l.faceCount == t.faceCount, "face count");
  require(l.faces == t.faces, "faces");
  return 0;
}
