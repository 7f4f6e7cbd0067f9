// The load step's twin rule: a file without a single CR is loaded as its
// CR LF twin, expanded in place; any other file as it stands.
#include "mesh/load_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "core/app_state.h"
#include "tests/support/test_files.h"

namespace {

// Lines of 0 to 24 bytes of any value but CR and LF, each ended by an LF,
// 64 KiB of them repeated until `bytes` bytes; the last line is cut wherever
// the size falls.
std::string randomLfText(int64_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string lines;
  while (lines.size() < 65536) {
    const int length = static_cast<int>(random() % 25);
    for (int k = 0; k < length; ++k) {
      unsigned char c = static_cast<unsigned char>(random());
      if (c == '\r' || c == '\n') c = ' ';
      lines += static_cast<char>(c);
    }
    lines += '\n';
  }
  std::string text;
  text.reserve(static_cast<size_t>(bytes) + lines.size());
  while (static_cast<int64_t>(text.size()) < bytes) text += lines;
  text.resize(static_cast<size_t>(bytes));
  return text;
}

std::string crLfTwin(const std::string& lf) {
  std::string twin;
  twin.reserve(2 * lf.size());
  for (char c : lf) {
    if (c == '\n') twin += '\r';
    twin += c;
  }
  return twin;
}

class LoadFile : public ::testing::Test {
 protected:
  void TearDown() override { releaseWorkBuffer(&buffer); }

  // Loads `bytes` and checks that the buffer holds `expected`, then zeros,
  // in max(expected's length, kMinWorkBufferBytes) bytes.
  void expectLoadedAs(const std::string& bytes, const std::string& expected) {
    const std::string path = dir.file("drawing.dxf");
    ASSERT_TRUE(writeFileBytes(path, bytes));
    int64_t length = -1;
    ASSERT_EQ(kOk, loadDxfFile(path.c_str(), &buffer, &length));
    const int64_t size = static_cast<int64_t>(expected.size());
    ASSERT_EQ(size, length);
    ASSERT_EQ(std::max(size, kMinWorkBufferBytes), buffer.size);
    EXPECT_EQ(0, std::memcmp(buffer.bytes, expected.data(), expected.size()));
    unsigned char* tail = buffer.bytes + size;
    EXPECT_TRUE(
        std::all_of(tail, buffer.bytes + buffer.size, [](unsigned char c) { return c == 0; }));
  }

  WorkBuffer buffer;
  TempDir dir;
};

TEST_F(LoadFile, ReadsAnLfOnlyFileAsItsCrLfTwin) {
  const struct {
    const char* name;
    int64_t bytes;
  } cases[] = {
      {"one line", 40},
      {"the twin within the buffer's minimum", 100000},
      {"the file within the minimum, its twin beyond it", kMinWorkBufferBytes - 1000},
      {"the file beyond the minimum", kMinWorkBufferBytes + 5000},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lf = randomLfText(c.bytes, seed++);
    expectLoadedAs(lf, crLfTwin(lf));
  }
  SCOPED_TRACE("only line feeds");
  expectLoadedAs(std::string(1000, '\n'), crLfTwin(std::string(1000, '\n')));
}

TEST_F(LoadFile, ReadsAFileWithAnyCrOrNoLfAsItStands) {
  std::string oneCr = randomLfText(100000, 7);
  oneCr[50000] = '\r';
  std::string lastCr = randomLfText(kMinWorkBufferBytes + 5000, 8);
  lastCr.back() = '\r';
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"one CR among LFs", oneCr},
      {"a CR as the last byte of a large file", lastCr},
      {"no line end at all", std::string(5000, 'a')},
      {"CR LF", crLfTwin(randomLfText(100000, 9))},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectLoadedAs(c.text, c.text);
  }
}

}  // namespace
