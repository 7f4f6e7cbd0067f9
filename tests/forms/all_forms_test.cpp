// Every kernel at every level the processor has, against its plain form, on
// random blocks and on blocks made to sit on the edges of each form's
// tricks (byte values around the ranges it compares with, matches at every
// offset, numbers at the limits of each quick shape, values that saturate).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/processor_forms.h"
#include "mesh/crlf_twin.h"
#include "mesh/scan_forms.h"
#include "mesh/value_forms.h"
#include "output/image_rows.h"
#include "preview/wireframe_forms.h"

namespace {

// Each test runs once for every level listed at the suite's instantiation below; the parameter
// chooses which form of each kernel formFor takes from its table, and every test holds that form
// to the plain function of the same kernel.
class AllForms : public ::testing::TestWithParam<FormLevel> {
 protected:
  void SetUp() override {
    // Levels above what processorFormLevel reports are skipped, not failed, so the forms built for
    // instructions this processor lacks are never called; this relies on FormLevel values being
    // ordered from lower to higher levels.
    if (level() > processorFormLevel()) {
      GTEST_SKIP() << "this processor lacks " << formLevelName(level());
    }
  }
  FormLevel level() const { return GetParam(); }
};

// The bytes a drawing is made of, with the ones the forms compare against
// and those just beside them in value ('/' and ':' around the digits, a
// byte with the high bit set that a signed comparison would misread).
const char kDrawingBytes[] = " \r\n\t0123459.-+eEDFACEdfacePOLYINEpolyineWw/:\x80\xb0\xff";

// Blocks of drawing-like bytes, so the forms meet the characters they compare against far more
// often than uniform random bytes would give.
std::vector<unsigned char> randomBytes(std::mt19937_64& random, size_t size) {
  std::vector<unsigned char> bytes(size);
  // The "- 1" keeps the string's terminating NUL out of the draw, so random blocks never hold a
  // zero byte; the all-zero block is added separately in lineEdgeBlocks.
  for (unsigned char& b : bytes) b = kDrawingBytes[random() % (sizeof kDrawingBytes - 1)];
  // Now and then a whole pattern, so that matches are among the candidates.
  static const char* const pieces[] = {"3DFACE\r", "3dface\r", "3DFACE\n", "POLYLINE",
                                       "polyline", " 10\r",    "\n33\r",   " 0\t\r"};
  for (int k = 0; k < 4; ++k) {
    const char* piece = pieces[random() % 8];
    // The longest piece, "POLYLINE", has 8 bytes, and at is at most size - 9, so every piece fits
    // inside the block. Pieces may overwrite one another. Callers pass sizes of 67 or more, so
    // size - 8 is never zero.
    const size_t at = random() % (size - 8);
    std::memcpy(bytes.data() + at, piece, std::strlen(piece));
  }
  return bytes;
}

// 64-byte blocks (with the 3 bytes before them) in which a CR stands at
// every position after every three-byte lead of interest.
std::vector<std::vector<unsigned char>> lineEdgeBlocks() {
  // Each lead holds the three bytes placed just before a CR: group-code shapes, digits beside '/'
  // and ':', blanks, line ends and high-bit bytes.
  static const char* const leads[] = {
      " 10", "\n33", " 34", " 40",   "\n03",   "x13",    " 1/",          " 1:",          "a 0",
      "10 ", "9 0",  "  0", "\r\r0", "\t\t\t", "\n\n\n", "\xb0\xb1\xb3", "\xff\xff\xff", "/0\t"};
  std::vector<std::vector<unsigned char>> blocks;
  for (const char* lead : leads) {
    for (int at = 0; at < 64; ++at) {
      // The first 3 bytes are the lead-in before the 64-byte block, so a lead can sit partly or
      // wholly before the block while its CR lies inside it.
      std::vector<unsigned char> block(3 + 64, 'x');
      // The lead starts at index at and its CR lands at 3 + at. For example, at = 0 puts the lead
      // in bytes 0 to 2 and the CR on the block's first byte, and at = 63 puts the CR on the last
      // byte, 66. The total is 18 leads × 64 + 2 = 1154 edge blocks.
      const int start = 3 + at - 3;
      std::memcpy(block.data() + start, lead, 3);
      block[static_cast<size_t>(3 + at)] = '\r';
      blocks.push_back(block);
    }
  }
  // Two uniform blocks close the set: one of CRs only and one of zero bytes only.
  blocks.push_back(std::vector<unsigned char>(3 + 64, '\r'));
  blocks.push_back(std::vector<unsigned char>(3 + 64, 0));
  return blocks;
}

TEST_P(AllForms, LineMasksFindTheLinesThePlainFormFinds) {
  const LineMask form = formFor(kLineMaskForms, level());
  std::vector<std::vector<unsigned char>> blocks = lineEdgeBlocks();
  std::mt19937_64 random(64);
  for (int k = 0; k < 20000; ++k) blocks.push_back(randomBytes(random, 3 + 64));
  int wanted = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    // Both forms get a pointer past the 3 lead bytes, so the bytes just before the block can still
    // be read.
    const unsigned char* at = blocks[b].data() + 3;
    const BlockLines plain = lineMaskPlain(at);
    const BlockLines lines = form(at);
    // Both fields of BlockLines must agree bit for bit, for the edge blocks and for 20000 random
    // ones.
    ASSERT_EQ(plain.crs, lines.crs) << "block " << b;
    ASSERT_EQ(plain.wanted, lines.wanted) << "block " << b;
    wanted += plain.wanted != 0;
  }
  // This guards against a test that passes with nothing to find: more than 1000 of the roughly
  // 21154 blocks must hold a wanted line.
  EXPECT_GT(wanted, 1000);  // the blocks held lines that matter
}

TEST_P(AllForms, SearchLooksFindThePlainCandidatesAndEveryMatchAmongThem) {
  const SearchLook form = formFor(kSearchLookForms, level());
  const char* const patterns[][2] = {
      {"3DFACE\r", "3dface\r"}, {"3DFACE\n", "3dface\n"}, {"POLYLINE", "polyline"}};
  std::mt19937_64 random(65);
  for (int block = 0; block < 20000; ++block) {
    // 72 bytes leave room after offset 63 for a pattern of up to 8 bytes, so a match starting at
    // any of the 64 offsets lies wholly in the buffer.
    std::vector<unsigned char> bytes = randomBytes(random, 64 + 8);
    // A whole match at every offset, in turn.
    if (block < 3 * 64) {
      const char* p = patterns[block / 64][block % 2];
      std::memcpy(bytes.data() + block % 64, p, std::strlen(p));
    }
    for (const auto& p : patterns) {
      const SearchPlan plan = makeSearchPlan(p[0], p[1]);
      const uint64_t plain = searchLookPlain(plan, bytes.data());
      // The plain look may mark candidates that turn out not to match, but it must mark every
      // offset k where matchesAt holds, with bit k of its mask. The form must then give the plain
      // mask exactly.
      for (int k = 0; k < 64; ++k) {
        if (matchesAt(plan, bytes.data() + k)) {
          ASSERT_NE(0u, plain >> k & 1) << p[0] << " at " << k;
        }
      }
      ASSERT_EQ(plain, form(plan, bytes.data())) << p[0] << ", block " << block;
    }
  }
}

TEST_P(AllForms, SearchBlockLoopsCountAndStopAsThePlainLoopDoes) {
  const SearchBlocks form = formFor(kSearchBlockForms, level());
  const SearchPlan plan = makeSearchPlan("3DFACE\r", "3dface\r");
  std::mt19937_64 random(66);
  for (int round = 0; round < 300; ++round) {
    const size_t size = 64 + random() % 2000;
    // The 8 extra bytes past size let a read of up to 8 bytes at the last start stay inside the
    // vector.
    std::vector<unsigned char> bytes = randomBytes(random, size + 8);
    for (int k = 0; k < 6; ++k) {
      // Six 7-byte matches in alternating case go anywhere below size. They may overlap, and they
      // may run into the 8 padding bytes.
      std::memcpy(bytes.data() + random() % size, k % 2 ? "3DFACE\r" : "3dface\r", 7);
    }
    // from goes up to 69 while last can be as low as 57, so some rounds begin past the last start.
    const int64_t from = static_cast<int64_t>(random() % 70);
    // last is the last start at which a 7-byte pattern still ends within size.
    const int64_t last = static_cast<int64_t>(size) - 7;
    for (bool stopAtFirst : {false, true}) {
      SCOPED_TRACE("round " + std::to_string(round) + (stopAtFirst ? ", to the first" : ""));
      // Count and first start equal on both sides, so outputs that one loop leaves untouched
      // compare equal only if the other loop also leaves them.
      int64_t count = 0;
      int64_t first = -1;
      const int64_t end =
          searchBlocksPlain(plan, bytes.data(), from, last, stopAtFirst, &count, &first);
      int64_t formCount = 0;
      int64_t formFirst = -1;
      EXPECT_EQ(end, form(plan, bytes.data(), from, last, stopAtFirst, &formCount, &formFirst));
      EXPECT_EQ(count, formCount);
      EXPECT_EQ(first, formFirst);
    }
  }
}

TEST_P(AllForms, LineFeedCountsCountThePlainLineFeedsAndStopAtACr) {
  const LineFeedCount form = formFor(kLineFeedCountForms, level());
  std::mt19937_64 random(67);
  std::vector<std::vector<unsigned char>> texts;
  // All LFs, long enough that a byte lane would wrap beyond 255 blocks.
  texts.push_back(std::vector<unsigned char>(16 * 255 * 3 + 5, '\n'));
  texts.push_back({});
  for (int k = 0; k < 400; ++k) {
    // Texts of 0 to 4999 bytes, about a third of them line feeds and the rest random bytes.
    std::vector<unsigned char> text(random() % 5000, 'a');
    for (unsigned char& c : text)
      c = random() % 3 == 0 ? '\n' : static_cast<unsigned char>(random());
    // Every random CR becomes a blank, so only the CR planted below, in every fourth text, can
    // stop the count.
    for (unsigned char& c : text)
      if (c == '\r') c = ' ';
    // A CR, in one text of four, anywhere: first, last or between.
    if (k % 4 == 0 && !text.empty()) text[random() % text.size()] = '\r';
    texts.push_back(text);
  }
  for (size_t t = 0; t < texts.size(); ++t) {
    const auto& text = texts[t];
    const int64_t n = static_cast<int64_t>(text.size());
    // Both start at 7, and they are compared only when the plain count reports the whole text
    // counted, because after a CR neither count is defined.
    int64_t plain = 7;
    int64_t counted = 7;
    const bool whole = countLineFeedsPlain(text.data(), n, &plain);
    ASSERT_EQ(whole, form(text.data(), n, &counted)) << "text " << t;
    // Once a CR turns up the count says nothing.
    if (whole) {
      ASSERT_EQ(plain, counted) << "text " << t;
    }
  }
}

// Value texts at the edges of each quick shape: digits before and after the
// point up to and past what each form takes, blanks up to and past 16,
// exponents of up to 3 digits and more, signs, values that snap to 0, lie
// beyond a double or need more than one rounding, and texts that are no
// number.
const char* const kValueTexts[] = {"1",
                                   "-1",
                                   "+1",
                                   "0",
                                   "-0",
                                   "00000000",
                                   "12345678",
                                   "123456789",
                                   "1.5",
                                   ".5",
                                   "5.",
                                   "-.5",
                                   ".",
                                   "-",
                                   "+",
                                   "",
                                   " ",
                                   "  1.25",
                                   "                1",
                                   "                 1",
                                   "1e5",
                                   "1E5",
                                   "1e+5",
                                   "1e-5",
                                   "1e",
                                   "1e+",
                                   "1e-",
                                   "1e999",
                                   "1e1000",
                                   "-1e999",
                                   "1.5e-300",
                                   "4.9e-324",
                                   "2.2250738585072014e-308",
                                   "1.7976931348623157e308",
                                   "1.7976931348623159e308",
                                   "0.0001",
                                   "-0.0001",
                                   "0.00009999",
                                   "-0.00009999",
                                   "0.000100001",
                                   "9007199254740993",
                                   "9007199254740992",
                                   "123456789012345678901234567890",
                                   "1234567.12345678",
                                   "1.123456789012345",
                                   "12345678.12345678",
                                   "0.1234567890123456",
                                   "0.12345678901234567",
                                   "1..2",
                                   "1.2.3",
                                   "1.5x",
                                   "1.5 ",
                                   "1.5\t",
                                   "\t1.5",
                                   "\v1.5",
                                   "1,5",
                                   "nan",
                                   "inf",
                                   "0x10",
                                   "1e22",
                                   "1e23",
                                   "1e-22",
                                   "1e-23",
                                   "9999999999999999999",
                                   "18446744073709551616",
                                   "0000000001.5",
                                   "-000.000",
                                   "12345678.1234567890123456",
                                   "1.0000000000000002",
                                   "0.30000000000000004",
                                   "123.456e-2",
                                   "-7.25e+02",
                                   "1e0001",
                                   "314159.26535e-5",
                                   "99999999.99999999e-8"};

// The text after the LF of a group-code line, then its CR and the next
// lines; position 0 is the LF. At least 255 bytes follow.
std::string valueLine(const std::string& text) {
  // For example, "1.5" gives "\n1.5\r\n 20\r\n" followed by 300 '7's, so a quick form reading a
  // wide window past the value still stays inside the string.
  std::string line = "\n";
  line.append(text).append("\r\n 20\r\n").append(300, '7');
  return line;
}

std::vector<std::string> valueLines(std::mt19937_64& random) {
  std::vector<std::string> lines;
  for (const char* text : kValueTexts) {
    lines.push_back(valueLine(text));
    // The same text with no leading LF, so position 0 is the text's own first byte, followed by a
    // CR and 300 '8's.
    lines.push_back(std::string(text).append("\r").append(300, '8'));  // no LF first
  }
  // Random numbers in common shapes: exponents, signs, a leading blank, integers, zeros inside the
  // fraction and small values with leading zeros.
  static const char* const shapes[] = {"%d.%d",  "-%d.%d", "%d.%de-%d",      "%d.%dE+%d",
                                       " %d.%d", "%d",     "%d.%d0000000%d", "0.000%d%d%d"};
  for (int k = 0; k < 20000; ++k) {
    char text[96];
    // Up to three values are formatted: an integer below 100000000, one below 1000000 and one
    // below 30. Shapes with fewer conversions ignore the rest. For example, "%d.%de-%d" with
    // 12345678, 42 and 7 gives "12345678.42e-7".
    std::snprintf(text, sizeof text, shapes[random() % 8], static_cast<int>(random() % 100000000),
                  static_cast<int>(random() % 1000000), static_cast<int>(random() % 30));
    lines.push_back(valueLine(text));
  }
  // There are 75 fixed texts, each in two lines, so the first 150 lines are fixed and 20000 random
  // ones follow.
  return lines;
}

TEST_P(AllForms, QuickValuesGiveThePlainReadingsDoubleBitForBit) {
  const QuickValue form = formFor(kQuickValueForms, level());
  std::mt19937_64 random(68);
  int quick = 0;
  for (const std::string& line : valueLines(random)) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(line.data());
    const int64_t length = static_cast<int64_t>(line.size());
    double plain = -1.0;
    double value = -2.0;
    // Both readings go through parseNumberWith from offset 0. The status must match, and on kOk
    // the doubles are compared by their bits, so -0 against 0 counts as a difference.
    const Status want = parseNumberWith(quickValuePlain, data, length, 0, &plain);
    ASSERT_EQ(want, parseNumberWith(form, data, length, 0, &value)) << line.substr(0, 40);
    if (want == Status::kOk) {
      ASSERT_EQ(std::bit_cast<uint64_t>(plain), std::bit_cast<uint64_t>(value))
          << line.substr(0, 40);
    }
    double ignored;
    // This sums what the form returns when called directly. The sum stands for how many lines the
    // quick path itself read, as opposed to leaving them to the fallback.
    quick += form(data, &ignored);
  }
  // Above the plain level the quick form itself reads the common shapes.
  if (level() >= FormLevel::kSse2) {
    // Of about 20150 lines, more than 10000 must go through the quick path at these levels.
    EXPECT_GT(quick, 10000);
  }
}

TEST_P(AllForms, MemoLookupsGiveWhatThePlainMemoGives) {
  const MemoLookups form = formFor(kMemoLookupForms, level());
  std::mt19937_64 random(69);
  std::string data;
  std::vector<int64_t> at;
  const std::vector<std::string> lines = valueLines(random);
  // Texts come again and again, with the CR at every place up to and past
  // the memo's window.
  for (int k = 0; k < 30000; ++k) {
    at.push_back(static_cast<int64_t>(data.size()));
    if (k % 50 == 0) {
      // Every 50th entry is a run of k / 50 % 40 fives, from 0 to 39 long. For example, k = 100
      // gives "\n55\r\n". The runs carry the CR to every place inside and past the memo's window.
      data.append("\n").append(static_cast<size_t>(k / 50 % 40), '5').append("\r\n");
    } else {
      // lines[random() % 300] draws from the 150 fixed lines and the first 150 random ones, so the
      // same texts come back often.
      const std::string& line = lines[random() % 300];
      // This keeps the text up to its CR and one byte more: the LF for value lines, or the first
      // '8' for lines with no leading LF.
      data += line.substr(0, line.find('\r') + 2);
    }
  }
  // 64 CRs close the data, so the last texts are followed by a full window of bytes.
  data += std::string(64, '\r');
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const int64_t length = static_cast<int64_t>(data.size());
  // Two separate memos, both cleared, so each path starts from the same state and builds its own.
  auto plainMemo = std::make_unique<ValueMemo>();
  auto formMemo = std::make_unique<ValueMemo>();
  clearValueMemo(plainMemo.get());
  clearValueMemo(formMemo.get());
  // The positions are looked up three per call. 30000 positions give 10000 calls and leave none
  // over.
  for (size_t k = 0; k + 3 <= at.size(); k += 3) {
    double plain[3] = {-1, -1, -1};
    double values[3] = {-2, -2, -2};
    const Status want = memoLookupsPlain(plainMemo.get(), bytes, length, &at[k], 3, plain);
    ASSERT_EQ(want, form(formMemo.get(), bytes, length, &at[k], 3, values)) << "at " << at[k];
    // A failed batch skips the value check, but its effect on the memo still counts in the
    // byte-for-byte comparison at the end.
    if (want != Status::kOk) continue;
    for (int j = 0; j < 3; ++j) {
      ASSERT_EQ(std::bit_cast<uint64_t>(plain[j]), std::bit_cast<uint64_t>(values[j]))
          << "at " << at[k + static_cast<size_t>(j)];
    }
  }
  // The memos must end identical in every byte, not only give the same values along the way.
  EXPECT_EQ(0, std::memcmp(plainMemo.get(), formMemo.get(), sizeof(ValueMemo)));
}

TEST_P(AllForms, SameTextChecksTellWhatThePlainCheckTells) {
  const SameText form = formFor(kSameTextForms, level());
  std::mt19937_64 random(70);
  int same = 0;
  for (int k = 0; k < 200000; ++k) {
    unsigned char x[32];
    unsigned char y[32];
    // Windows of 32 bytes drawn from the six characters of numbers and line ends.
    for (unsigned char& c : x) c = "12.\r\n "[random() % 6];
    std::memcpy(y, x, sizeof y);
    // One byte changed, or none, anywhere in the window.
    if (random() % 2 == 0) y[random() % 32] = "12.\r\n "[random() % 6];
    // Now and then no CR at all, or only in the last byte.
    if (k % 7 == 0) {
      std::memset(x, '1', sizeof x);
      std::memcpy(y, x, sizeof y);
      if (k % 14 == 0) x[31] = y[31] = '\r';
    }
    const bool plain = sameTextPlain(x, y);
    ASSERT_EQ(plain, form(x, y)) << "pair " << k;
    same += plain;
  }
  // More than 10000 of the 200000 pairs must be judged the same, so both answers are well
  // exercised.
  EXPECT_GT(same, 10000);
}

TEST_P(AllForms, ExpansionsMakeThePlainTwin) {
  const ExpandLineFeeds form = formFor(kExpandLineFeedForms, level());
  std::mt19937_64 random(71);
  for (int round = 0; round < 1400; ++round) {
    const size_t n = random() % 3000;
    std::string text(n, 'a');
    // For densities 1 to 4 a byte is a line feed with chance density / 5. For density 6 the text
    // switches in and out of all-LF runs with chance 1/97 per byte.
    const int density = round % 7;  // 0: no LF; 5: only LFs; 6: in runs
    bool inRun = false;
    for (char& c : text) {
      if (density == 6 && random() % 97 == 0) inRun = !inRun;
      const bool lf =
          density == 6 ? inRun
                       : density == 5 || (density > 0 && static_cast<int>(random() % 5) < density);
      c = lf ? '\n' : static_cast<char>('a' + random() % 26);
    }
    int64_t lineFeeds = 0;
    // The expansion starts somewhere in the first half of the text, at an offset from 0 to n / 2.
    const int64_t from = n > 0 ? static_cast<int64_t>(random() % (n / 2 + 1)) : 0;
    // Only line feeds from `from` on are counted, and each one sizes the growth of the text.
    for (size_t k = static_cast<size_t>(from); k < n; ++k) lineFeeds += text[k] == '\n';
    const int64_t end = static_cast<int64_t>(n);
    // The buffer holds the text, one extra byte per counted line feed, and 16 bytes of guard.
    // Everything past the text is 0xEE, so a stray write by either function shows up as a
    // difference.
    std::vector<unsigned char> plain(n + static_cast<size_t>(lineFeeds) + 16, 0xEE);
    std::memcpy(plain.data(), text.data(), n);
    std::vector<unsigned char> expanded = plain;
    // The end of the expanded text, end + lineFeeds, leaves one extra byte for each line feed
    // counted from `from` on.
    expandLineFeedsPlain(plain.data(), from, end, end + lineFeeds);
    form(expanded.data(), from, end, end + lineFeeds);
    ASSERT_EQ(plain, expanded) << "round " << round;
  }
}

// Faces of a drawing's size, far away, on the view's edges, of one pixel,
// and with corners that are not numbers.
std::vector<double> wireframeValues(std::mt19937_64& random, size_t count) {
  // These include values right at and beside the pixel-rounding halves and the view's edge,
  // corners far out of range, infinity and NaN.
  static const double special[] = {0.0,
                                   -0.0,
                                   256.4,
                                   256.5,
                                   -0.5,
                                   0.49999999999999994,
                                   1e300,
                                   -1e300,
                                   3e9,
                                   -3e9,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   12.5,
                                   100.0};
  std::vector<double> v(count);
  std::uniform_real_distribution<double> near(-50.0, 600.0);
  for (double& x : v) {
    // One value in eight comes from the special set. The rest are uniform in [-50, 600), which
    // reaches a little past the 257-pixel view on both sides.
    x = random() % 8 == 0 ? special[random() % (sizeof special / sizeof special[0])] : near(random);
  }
  return v;
}

TEST_P(AllForms, WireframesSetThePlainPixels) {
  const DrawFaces form = formFor(kDrawFaceForms, level());
  std::mt19937_64 random(72);
  constexpr int64_t kSide = 257;
  constexpr int64_t kFaces = 3000;
  for (const double n : {1.0, 2.0, 8.0}) {
    // Four values per face for each of x, y and z, drawn separately, so a face can mix special and
    // ordinary corners.
    const std::vector<double> x = wireframeValues(random, 4 * kFaces);
    const std::vector<double> y = wireframeValues(random, 4 * kFaces);
    const std::vector<double> z = wireframeValues(random, 4 * kFaces);
    const WireframeSource source{x.data(), y.data(), z.data(), 3.25, -7.5, 0.5, n};
    // One buffer holds two masks of kSide × kSide bytes each. view(mask, k) gives the k-th mask as
    // a LineTarget.
    std::vector<unsigned char> plain(2 * kSide * kSide, 0);
    std::vector<unsigned char> drawn(2 * kSide * kSide, 0);
    auto view = [&](std::vector<unsigned char>& mask, int k) {
      return LineTarget{mask.data() + k * kSide * kSide, kSide, 1};
    };
    drawFacesPlain(source, 0, kFaces, view(plain, 0), view(plain, 1));
    form(source, 0, kFaces, view(drawn, 0), view(drawn, 1));
    ASSERT_EQ(plain, drawn) << "n " << n;
    // The plain drawing must set more than 10000 pixels to 255, so the comparison is not between
    // two empty masks.
    EXPECT_GT(std::count(plain.begin(), plain.end(), 255), 10000);
  }
}

// Heights at the edges of both images' clamps.
std::vector<double> rowValues(std::mt19937_64& random, size_t count) {
  static const double special[] = {0.0,
                                   -0.0,
                                   1.0,
                                   0.9999999999999999,
                                   255.99999999999997,
                                   256.0,
                                   -1.0,
                                   1e300,
                                   -1e300,
                                   32767.999999999996,
                                   32768.0,
                                   -32768.99999999999,
                                   -32769.0,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::denorm_min(),
                                   2147483648.0,
                                   -2147483649.0};
  std::vector<double> v(count);
  std::uniform_real_distribution<double> height(-300.0, 300.0);
  for (double& h : v) {
    h = random() % 4 == 0 ? special[random() % (sizeof special / sizeof special[0])]
                          : height(random);
  }
  return v;
}

TEST_P(AllForms, ImageRowsWriteThePlainBytes) {
  const GreyRow grey = formFor(kGreyRowForms, level());
  const ElevationRow elevation = formFor(kElevationRowForms, level());
  std::mt19937_64 random(73);
  // The cell sizes include 0 and 1e-300, so scaled heights can divide into huge values or fail to
  // be numbers.
  const double cellSizes[] = {1.0, 40.0, 3.7, 1e-300, 0.0, 200.0};
  int overflows = 0;
  for (int round = 0; round < 2000; ++round) {
    // count runs from 0 to 69, so every remainder left over by groups of four cells occurs, as
    // well as the empty row.
    const int count = static_cast<int>(random() % 70);  // every remainder of four
    const std::vector<double> cells = rowValues(random, static_cast<size_t>(count));
    const double cellSize = cellSizes[round % 6];
    // Every third round uses a factor of 1.0. The others use 0.00 to 8.99 in steps of 0.01,
    // including 0.
    const double displayFactor = round % 3 == 0 ? 1.0 : 0.01 * static_cast<double>(random() % 900);
    SCOPED_TRACE("round " + std::to_string(round));
    // 3 bytes per cell plus 8 guard bytes of 0xAB. The vectors are compared whole, so both forms
    // must also leave the guard alone.
    std::vector<unsigned char> plain(3 * static_cast<size_t>(count) + 8, 0xAB);
    std::vector<unsigned char> row = plain;
    greyRowPlain(cells.data(), count, cellSize, displayFactor, plain.data());
    grey(cells.data(), count, cellSize, displayFactor, row.data());
    ASSERT_EQ(plain, row);
    const int factor = round % 2 == 0 ? 32 : 8;
    const int multiplier = 1 + static_cast<int>(random() % 8);
    std::vector<unsigned char> plainElevations(2 * static_cast<size_t>(count) + 8, 0xCD);
    std::vector<unsigned char> elevations = plainElevations;
    // The returned flag reports overflow, and both forms must report it the same way as well as
    // write the same bytes.
    const bool over = elevationRowPlain(cells.data(), count, cellSize, factor, multiplier,
                                        plainElevations.data());
    ASSERT_EQ(over,
              elevation(cells.data(), count, cellSize, factor, multiplier, elevations.data()));
    ASSERT_EQ(plainElevations, elevations);
    overflows += over;
  }
  // Between 100 and 1900 of the 2000 rounds must overflow, so both outcomes of the flag are
  // tested.
  EXPECT_GT(overflows, 100);
  EXPECT_LT(overflows, 1900);
}

INSTANTIATE_TEST_SUITE_P(Levels, AllForms,
                         ::testing::Values(FormLevel::kSse2, FormLevel::kSsse3, FormLevel::kSse41,
                                           FormLevel::kAvx2, FormLevel::kAvx512),
                         [](const ::testing::TestParamInfo<FormLevel>& info) {
                           // Each instantiation is named after its level, so a failure or skip
                           // shows which form was running.
                           return std::string(formLevelName(info.param));
                         });

}  // namespace
