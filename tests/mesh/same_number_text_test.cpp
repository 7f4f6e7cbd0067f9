// Telling two value texts the same, so that the second need not be read.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "core/app_state.h"
#include "mesh/number_parse.h"

namespace {

const unsigned char* bytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

int64_t sizeOf(const std::string& text) {
  return static_cast<int64_t>(text.size());
}

// A value line of `digits` ones after the LF before it, up to its CR.
std::string onesLine(size_t digits) {
  std::string line = "\n";
  line.append(digits, '1');
  line += '\r';
  return line;
}

TEST(DxfNumber, SameTextIsToldOnlyWhenEverythingReadUpToTheCrIsTheSame) {
  const std::string tail(40, '9');  // room after the texts
  const struct {
    const char* name;
    std::string a, b;
    bool same;
  } cases[] = {
      {"the same value", "\n20.434\r\n 10\r\n", "\n20.434\r\n 30\r\n", true},
      {"the same after a blank lead", "\n  -1.5e+00\r\n", "\n  -1.5e+00\r\nX", true},
      {"the same text 31 bytes long", onesLine(29), onesLine(29), true},
      {"a last digit differs", "\n20.434\r\n", "\n20.435\r\n", false},
      {"one text ends sooner", "\n20.43\r\n", "\n20.434\r\n", false},
      {"a blank differs", "\n 1\r\n", "\n1 \r\n", false},
      {"a text longer than the window", onesLine(40), onesLine(40), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.a + tail + c.b + tail;
    const int64_t b = static_cast<int64_t>((c.a + tail).size());
    EXPECT_EQ(c.same, sameNumberText(bytesOf(text), sizeOf(text), 0, b));
    EXPECT_EQ(c.same, sameNumberText(bytesOf(text), sizeOf(text), b, 0));
    if (c.same) {
      double first = 1.0;
      double second = 2.0;
      ASSERT_EQ(kOk, parseNumber(bytesOf(text), sizeOf(text), 0, &first));
      ASSERT_EQ(kOk, parseNumber(bytesOf(text), sizeOf(text), b, &second));
      EXPECT_EQ(std::bit_cast<uint64_t>(first), std::bit_cast<uint64_t>(second));
    }
  }
  // Too near the end of the data to look at 32 bytes: never the same.
  const std::string end = "\n1\r\n\n1\r\n";
  EXPECT_FALSE(sameNumberText(bytesOf(end), sizeOf(end), 0, 4));
}

}  // namespace
