#include "tests/fuzz/fuzz_port.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/commands.h"

namespace {

std::string& boxText(void* context, BoxId box) {
  FuzzPort* fuzz = static_cast<FuzzPort*>(context);
  return box == gridBox ? fuzz->gridText : fuzz->verticalText;
}

}  // namespace

void installFuzzPort(FuzzPort* fuzz) {
  fuzz->port.context = fuzz;
  fuzz->port.setCaption = [](void*, const char*) {};
  fuzz->port.readBox = [](void* context, BoxId box, char* text) {
    const std::string& t = boxText(context, box);
    size_t n = t.size() < kBoxTextBytes ? t.size() : kBoxTextBytes;
    std::memcpy(text, t.data(), n);
    text[n] = '\0';
  };
  fuzz->port.writeBox = [](void* context, BoxId box, const char* text) {
    boxText(context, box) = text;
    runCommand(box == gridBox ? kCommandGrid : kCommandVerticalScale);
  };
  fuzz->port.showMessage = [](void*, const char*, const char*) {};
  fuzz->port.requestRepaint = [](void*) {};
  installWindowPort(&fuzz->port);
}

std::string fuzzScratchFolder() {
  struct stat st;
  std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/orvalis-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}
