/*
 * Connects the window callbacks to a FuzzPort reached through the port's context pointer. Box
 * reads and writes go to its two strings, and captions and messages are appended to `said` only
 * while keepTexts is set. A box write also runs the grid or vertical-scale command inside the
 * caller, as the window's own handler does.
 */
#include "tests/fuzz/fuzz_port.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/commands.h"

namespace {

std::string& boxText(void* context, BoxId box) {
  FuzzPort* fuzz = static_cast<FuzzPort*>(context);
  // Any box other than gridBox is treated as the vertical box.
  return box == gridBox ? fuzz->gridText : fuzz->verticalText;
}

void keepText(void* context, const char* text) {
  FuzzPort* fuzz = static_cast<FuzzPort*>(context);
  if (!fuzz->keepTexts) return;
  fuzz->said += text;
  fuzz->said += '\n';
}

}  // namespace

void installFuzzPort(FuzzPort* fuzz) {
  fuzz->port.context = fuzz;
  fuzz->port.setCaption = [](void* context, const char* text) { keepText(context, text); };
  fuzz->port.readBox = [](void* context, BoxId box, std::string* text) {
    *text = boxText(context, box);
  };
  fuzz->port.writeBox = [](void* context, BoxId box, const char* text) {
    boxText(context, box) = text;
    runCommand(box == gridBox ? kCommandGrid : kCommandVerticalScale);
  };
  fuzz->port.showMessage = [](void* context, const char* text, const char* title) {
    // The title is kept before the text, each on its own line.
    keepText(context, title);
    keepText(context, text);
  };
  fuzz->port.requestRepaint = [](void*) {};
  installWindowPort(&fuzz->port);
}

std::string fuzzScratchFolder() {
  struct stat st;
  // /dev/shm is used only when it exists and is a directory.
  std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/orvalis-fuzz-XXXXXX";
  // mkdtemp fills in the XXXXXX of the pattern in place and creates the folder; without the folder
  // no run can proceed, so a failure aborts.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}
