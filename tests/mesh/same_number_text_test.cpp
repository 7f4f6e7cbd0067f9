// Telling two value texts the same, so that the second need not be read.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "mesh/number_parse.h"
#include "mesh/value_memo.h"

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
      ASSERT_EQ(Status::kOk, parseNumber(bytesOf(text), sizeOf(text), 0, &first));
      ASSERT_EQ(Status::kOk, parseNumber(bytesOf(text), sizeOf(text), b, &second));
      EXPECT_EQ(std::bit_cast<uint64_t>(first), std::bit_cast<uint64_t>(second));
    }
  }
  // Too near the end of the data to look at 32 bytes: never the same.
  const std::string end = "\n1\r\n\n1\r\n";
  EXPECT_FALSE(sameNumberText(bytesOf(end), sizeOf(end), 0, 4));
}

// Value texts that read alike up to a point and differ after it, texts past
// the memo's 32-byte window, texts cut off by the end of the data, and
// values beyond the range of a double, taken over and over in a shuffled
// order from more texts than the memo has slots.
TEST(DxfNumber, MemoGivesWhatParseNumberGivesForEveryText) {
  std::mt19937_64 random(20261213);
  const std::vector<std::string> shapes = {
      "%d.%d",  "%d.%de+00", " %d.%d", "-%d.%d", "%d.%d ", "%d.%d\t", "%d", "+%d.%de-3",
      "%d.%de", "%d..%d",    "%d.%dx", "1e999",  "-1e999", "",        "  ", "0.0000%d",
  };
  std::vector<std::string> texts;
  for (int k = 0; k < 3000; ++k) {
    const std::string& shape = shapes[random() % shapes.size()];
    char text[64];
    std::snprintf(text, sizeof text, shape.c_str(), static_cast<int>(random() % 200),
                  static_cast<int>(random() % 100000));
    texts.push_back(text);
  }
  // Many texts whose first 16 bytes are the same: some of them share slots.
  for (int k = 0; k < 200; ++k) texts.push_back("123456789.12345" + std::to_string(k));
  // Up to and past the window: the CR as the 32nd byte from the LF, and
  // one later, with the same first 32 bytes.
  texts.push_back(std::string(30, '7'));
  texts.push_back(std::string(31, '7'));
  texts.push_back(std::string(31, '7') + "1");
  texts.push_back(std::string(31, '7') + "2");
  std::string data;
  std::vector<int64_t> at;
  for (int round = 0; round < 4; ++round) {
    for (size_t k = 0; k < texts.size(); ++k) {
      const std::string& t = texts[(k * 7919 + static_cast<size_t>(round) * 13) % texts.size()];
      at.push_back(static_cast<int64_t>(data.size()));
      // What follows the CR differs from one line to the next.
      data += "\n" + t + "\r\n" + std::to_string(random() % 1000) + "\r";
    }
  }
  // Near the end of the data, with no CR after the last text.
  for (const char* last : {"\n1.25\r", "\n1.25", "\n3"}) {
    at.push_back(static_cast<int64_t>(data.size()));
    data += last;
  }
  auto memo = std::make_unique<ValueMemo>();
  clearValueMemo(memo.get());
  int refused = 0;
  for (int64_t position : at) {
    double expected = -7.0;
    double got = -8.0;
    const Status want = parseNumber(bytesOf(data), sizeOf(data), position, &expected);
    ASSERT_EQ(want, memoNumber(memo.get(), bytesOf(data), sizeOf(data), position, &got))
        << "at " << position;
    refused += want != Status::kOk;
    if (want == Status::kOk) {
      EXPECT_EQ(std::bit_cast<uint64_t>(expected), std::bit_cast<uint64_t>(got))
          << "at " << position;
    }
  }
  EXPECT_GT(refused, 0);  // the out-of-range texts were among them
}

}  // namespace
