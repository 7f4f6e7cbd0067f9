// The window port: what the core reads from an edit box is cut in one place,
// whichever window is installed.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/window_port.h"
#include "tests/support/recording_port.h"

namespace {

// Each case's text goes into the recording port's vertical box and is read back. A text over 15
// bytes keeps its longest prefix that ends at a UTF-8 character start: 14 digits plus é (16 bytes)
// read 14 bytes, and six 3-byte digits (18 bytes) read five (15 bytes).
TEST(WindowPort, BoxTextsAreCutToTheBoxBufferAtACharacterStart) {
  const struct {
    const char* name;
    const char* typed;
    const char* read;
  } cases[] = {
      {"short", "12.5", "12.5"},
      {"exactly 15 bytes", "123456789012345", "123456789012345"},
      {"longer", "1234567890123456789", "123456789012345"},
      {"cut before a character", "12345678901234é", "12345678901234"},
      {"all three-byte", "１２３４５６", "１２３４５"},
      {"empty", "", ""},
  };
  RecordingPort port;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port.verticalText = c.typed;
    char read[kBoxTextBytes + 1];
    // With the buffer filled with 'x', a read that writes no terminator, or nothing at all, fails
    // the string check.
    std::fill(read, read + sizeof read, 'x');
    readBox(verticalScaleBox, read);
    EXPECT_STREQ(c.read, read);
  }
}

TEST(WindowPort, WithNoWindowEveryOperationDoesNothing) {
  installWindowPort(nullptr);
  char read[kBoxTextBytes + 1] = "stale";
  readBox(gridBox, read);
  EXPECT_STREQ("", read);
  setCaption("x");
  writeBox(gridBox, "3");
  showMessage("x", "y");
  requestRepaint();
}

}  // namespace
