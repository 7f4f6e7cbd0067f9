/*
 * Tests the DXF reader's stages: loading a file into a zero-padded work buffer, finding and
 * counting face markers, spotting POLYLINE outside LWPOLYLINE, reading decimal values, and turning
 * 3DFACE entities into a face table of four corner slots per face. Helpers build CR LF entity text
 * in memory, and Parsed runs countFaces, allocateFaceTable and parseFaces in that order, passing
 * the count on as the parse limit. Two randomized tests check findMarker against a byte-by-byte
 * scan and parseNumber against scanDecimal bit for bit. The last tests read drawings written by
 * other programs when their shared folder is available.
 */
#include "mesh/dxf_reader.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "mesh/face_table.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

namespace {

// Reinterprets the string's characters as the unsigned bytes the reader takes; the pointer is only
// good while the string lives unchanged.
const unsigned char* bytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Gives the length as the signed 64-bit type the reader's length and position parameters use.
int64_t sizeOf(const std::string& text) {
  return static_cast<int64_t>(text.size());
}

// One DXF pair: a group-code line and the value line under it.
struct Line {
  const char* code;  // written as given: " 10" right-justified, "10" at line start
  const char* value;
};

// One entity: a "0" line, the type line, then the given lines, all CR LF.
std::string entity(const std::vector<Line>& lines, const char* type = "3DFACE") {
  // The right-justified "  0" line opens the entity, so with the default type the text holds
  // "3DFACE\r", which countFaces counts as one marker.
  std::string out = std::string("  0\r\n") + type + "\r\n";
  for (const Line& l : lines) out += std::string(l.code) + "\r\n" + l.value + "\r\n";
  return out;
}

// The twelve corner lines of a face in the layout's order, right-justified.
std::vector<Line> cornerLines(const char* const (&v)[12]) {
  // X, Y and Z of corner 10, then of corners 11, 12 and 13, so v[0..2] is the first corner and
  // v[9..11] the fourth.
  static const char* const codes[12] = {" 10", " 20", " 30", " 11", " 21", " 31",
                                        " 12", " 22", " 32", " 13", " 23", " 33"};
  std::vector<Line> lines;
  for (int k = 0; k < 12; ++k) lines.push_back({codes[k], v[k]});
  return lines;
}

// Counts, sizes and parses a drawing held in memory, as a drop does.
struct Parsed {
  // extraCount lets a test claim more markers than countFaces found while the table is still
  // allocated for the counted number only; if allocation fails, status keeps that failure and
  // parsing is skipped.
  explicit Parsed(const std::string& text, int64_t extraCount = 0) {
    counted = countFaces(bytesOf(text), sizeOf(text));
    status = allocateFaceTable(&table, counted);
    if (status != Status::kOk) return;
    status = parseFaces(bytesOf(text), sizeOf(text), counted + extraCount, &table, &faces);
  }
  ~Parsed() { releaseFaceTable(&table); }
  // Copying is deleted so that only one object releases the table.
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  // Face f's corners sit in slots 4f to 4f+3 of the x, y and z arrays: face 2, slot 3 reads index
  // 11.
  Corner at(int face, int slot) const {
    int64_t j = 4 * face + slot;
    return {table.x[j], table.y[j], table.z[j]};
  }

  int64_t counted = 0;
  FaceTable table;
  Status status = Status::kRejected;
  int faces = 0;
};

void expectCorner(const Corner& expected, const Corner& actual) {
  EXPECT_EQ(expected.x, actual.x);
  EXPECT_EQ(expected.y, actual.y);
  EXPECT_EQ(expected.z, actual.z);
}

// Face i is the triangle (a, b, c) with slot 3 repeating c.
void expectFace(const Parsed& p, int face, const Corner& a, const Corner& b, const Corner& c) {
  SCOPED_TRACE(face);
  expectCorner(a, p.at(face, 0));
  expectCorner(b, p.at(face, 1));
  expectCorner(c, p.at(face, 2));
  // Slot 3 is compared with c as well, because a triangle fills its fourth slot with its third
  // corner.
  expectCorner(c, p.at(face, 3));
}

// ---------------------------------------------------------------------------
// Loading.

class DxfLoadTest : public ::testing::Test {
 protected:
  // Each test starts from a reset application state, and the work buffer that loadDxfFile filled
  // is released afterwards.
  void SetUp() override { resetAppState(); }
  void TearDown() override { releaseWorkBuffer(&buffer); }
  WorkBuffer buffer;
  TempDir dir;
};

// The buffer is kMinWorkBufferBytes long for any smaller file and exactly the file's length beyond
// that, and every byte after the file reads zero: a 7-byte file gets kMinWorkBufferBytes bytes
// with zeros from index 7 on.
TEST_F(DxfLoadTest, LoadsTheFileIntoAFreshZeroPaddedBuffer) {
  struct Case {
    const char* name;
    int64_t bytes;
    int64_t bufferSize;
  };
  const Case cases[] = {
      {"small file: the buffer keeps room for the largest image", 7, kMinWorkBufferBytes},
      {"file beyond that room: exactly its length", kMinWorkBufferBytes + 3,
       kMinWorkBufferBytes + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CR LF line ends: the file is read as it stands.
    std::string text(static_cast<size_t>(c.bytes), 'a');
    // The last two bytes are CR and LF, so the text ends in a complete line.
    text[text.size() - 2] = '\r';
    text.back() = '\n';
    const std::string path = dir.file("drawing.dxf");
    ASSERT_TRUE(writeFileBytes(path, text));
    int64_t length = -1;
    ASSERT_EQ(Status::kOk, loadDxfFile(path.c_str(), &buffer, &length).status);
    EXPECT_EQ(c.bytes, length);
    ASSERT_EQ(c.bufferSize, buffer.size);
    EXPECT_EQ(0, std::memcmp(buffer.bytes, text.data(), text.size()));
    // Samples the padding every 4096 bytes from the file's end, plus the last byte below, rather
    // than checking each byte.
    for (int64_t j = c.bytes; j < buffer.size; j += 4096) EXPECT_EQ(0, buffer.bytes[j]);
    // When the buffer is exactly the file's length there is no padding to check.
    if (buffer.size > c.bytes) {
      EXPECT_EQ(0, buffer.bytes[buffer.size - 1]);
    }
  }
}

// A failed load returns kUnreadable and leaves the length, the buffer pointer and the earlier
// contents as they were.
TEST_F(DxfLoadTest, FileThatCannotBeReadLeavesTheEarlierBuffer) {
  const std::string earlier = dir.file("earlier.dxf");
  ASSERT_TRUE(writeFileBytes(earlier, "earlier drawing"));
  int64_t length = 0;
  ASSERT_EQ(Status::kOk, loadDxfFile(earlier.c_str(), &buffer, &length).status);
  // Kept to show the earlier buffer is neither replaced nor freed by the failed loads.
  const unsigned char* bytes = buffer.bytes;

  // A folder whose name ends in .dxf, which opens as a path but holds no drawing bytes.
  ASSERT_EQ(0, mkdir(dir.file("folder.dxf").c_str(), 0755));
  struct Case {
    const char* name;
    std::string path;
  };
  std::vector<Case> cases = {
      {"missing", dir.file("missing.dxf")},
      {"a folder named like a drawing", dir.file("folder.dxf")},
  };
  // Windows has neither named pipes in folders nor a mode that keeps a
  // file's owner from reading it.
#if !defined(_WIN32)
  ASSERT_EQ(0, mkfifo(dir.file("pipe.dxf").c_str(), 0644));
  // Mode 0 leaves even the owner without read permission.
  ASSERT_TRUE(writeFileBytes(dir.file("locked.dxf"), "3DFACE\r\n"));
  ASSERT_EQ(0, chmod(dir.file("locked.dxf").c_str(), 0));
  cases.push_back({"a named pipe, which has no length to read", dir.file("pipe.dxf")});
  // Only added when permissionsAreIgnored() is false, since otherwise the file could still be
  // opened and the case would not fail.
  if (!permissionsAreIgnored()) cases.push_back({"no permission", dir.file("locked.dxf")});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the earlier length so that any write by the failed load shows as a change.
    int64_t after = length;
    EXPECT_EQ(Status::kUnreadable, loadDxfFile(c.path.c_str(), &buffer, &after).status);
    EXPECT_EQ(length, after);
    EXPECT_EQ(bytes, buffer.bytes);
    // 15 is the length of "earlier drawing", so the whole earlier text must still be there.
    EXPECT_EQ(0, std::memcmp(buffer.bytes, "earlier drawing", 15));
  }
}

// ---------------------------------------------------------------------------
// Searching and counting.

TEST(DxfSearch, FindsTheEarliestPositionOfEitherPattern) {
  // findMarker returns the earliest position from max(start, 0) at which either pattern lies
  // wholly inside the first length bytes, or -1; matches need no word boundary, as "polyline"
  // inside a layer name at offset 8 shows, and case is not folded.
  struct Case {
    const char* name;
    std::string data;
    const char* first;
    const char* second;
    int64_t start;
    int64_t length;  // -1: the whole data
    int64_t expected;
  };
  // In "cut by the length" the length 5 leaves out the CR at index 5, so " 10\r" at 2 no longer
  // fits; in the last case "abc" is not found, because both patterns are compared over the first
  // one's length of 2.
  const Case cases[] = {
      {"capitals", "ab3DFACE\rcd", "3DFACE\r", "3dface\r", 0, -1, 2},
      {"small letters", "ab3dface\rcd", "3DFACE\r", "3dface\r", 0, -1, 2},
      {"earliest of the two", "3dface\r3DFACE\r", "3DFACE\r", "3dface\r", 0, -1, 0},
      {"from the start position on", "3dface\r3DFACE\r", "3DFACE\r", "3dface\r", 1, -1, 7},
      {"mixed case is no match", "3DFace\r3Dface\r", "3DFACE\r", "3dface\r", 0, -1, -1},
      {"line feed instead of CR", "3DFACE\n", "3DFACE\r", "3dface\r", 0, -1, -1},
      {"last byte of the data", "xx 10\r", " 10\r", "\n10\r", 0, -1, 2},
      {"cut by the length", "xx 10\r", " 10\r", "\n10\r", 0, 5, -1},
      {"start at the length", "3DFACE\r", "3DFACE\r", "3dface\r", 7, -1, -1},
      {"start before the data", "3DFACE\r", "3DFACE\r", "3dface\r", -4, -1, 0},
      {"inside a layer name", "  8\r\nmy_polyline_layer\r\n", "POLYLINE", "polyline", 0, -1, 8},
      {"a second pattern of another length is not sought", "abc", "zz", "abc", 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A length of -1 in a case stands for the whole data.
    int64_t length = c.length < 0 ? sizeOf(c.data) : c.length;
    EXPECT_EQ(c.expected, findMarker(bytesOf(c.data), c.first, c.second, c.start, length));
  }
}

// The byte-at-a-time search that findMarker's results must equal.
int64_t plainSearch(const std::string& data, const char* first, const char* second, int64_t start) {
  const size_t n = std::strlen(first);
  // A negative start is treated as 0, and a start at or past the end finds nothing.
  for (int64_t p = start < 0 ? 0 : start; p + static_cast<int64_t>(n) <= sizeOf(data); ++p) {
    if (data.compare(static_cast<size_t>(p), n, first) == 0 ||
        data.compare(static_cast<size_t>(p), n, second) == 0) {
      return p;
    }
  }
  return -1;
}

TEST(DxfSearch, FindsTheSamePositionsAsAPlainScan) {
  // Dense random text over the patterns' own bytes, so that near misses and
  // matches fall on every offset of the search's 64-byte blocks.
  const std::string alphabet = "3DdFfAaCcEe\r\n 10POLYINEpolyine";
  const char* pairs[][2] = {
      {"3DFACE\r", "3dface\r"}, {"POLYLINE", "polyline"}, {" 10\r", "\n10\r"}};
  // A fixed seed makes every round repeat exactly, so a failure can be reproduced.
  std::mt19937_64 random(7);
  for (int round = 0; round < 60; ++round) {
    // Lengths run from 0 to 399; an empty string skips the planting below.
    std::string data(static_cast<size_t>(random() % 400), 'x');
    for (char& c : data) c = alphabet[random() % alphabet.size()];
    for (const auto& pair : pairs) {
      for (int planted = 0; planted < 3 && !data.empty(); ++planted) {
        std::string pattern = pair[random() % 2];
        size_t at = random() % data.size();
        // replace writes the whole pattern even where fewer bytes are left at the end, so the
        // string grows and each planted pattern is present in full.
        data.replace(at, std::min(pattern.size(), data.size() - at), pattern);
      }
    }
    for (const auto& pair : pairs) {
      // Starts from -1 to one past the end, covering the clamped negative start and starts with no
      // room left.
      for (int64_t start = -1; start <= sizeOf(data) + 1; ++start) {
        // ASSERT stops at the first difference, and the message names the round, pattern and start
        // needed to reproduce it.
        ASSERT_EQ(plainSearch(data, pair[0], pair[1], start),
                  findMarker(bytesOf(data), pair[0], pair[1], start, sizeOf(data)))
            << "round " << round << ", pattern " << pair[0] << ", start " << start;
      }
    }
  }
}

// countFaces counts "3DFACE\r" and "3dface\r" only; mixed-case names and LF-only line ends give 0.
TEST(DxfSearch, CountsMarkersInCapitalsOrSmallLettersEndedByACR) {
  struct Case {
    const char* name;
    std::string data;
    int64_t expected;
  };
  // "back to back" shows a marker needs no line end before it: two adjacent names count as 2.
  const Case cases[] = {
      {"both cases", entity({}) + entity({}, "3dface") + entity({}), 3},
      {"back to back", "3DFACE\r3dface\r", 2},
      {"mixed case", entity({}, "3DFace") + entity({}, "3dFACE"), 0},
      {"line feeds only", "  0\n3DFACE\n  0\n3dface\n", 0},
      {"no CR after the name", "3DFACE 3dface", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, countFaces(bytesOf(c.data), sizeOf(c.data)));
  }
}

// holdsPolyline is true when "POLYLINE" or "polyline" occurs anywhere except as the tail of
// "LWPOLYLINE" or "lwpolyline" in one case; a mixed-case "LWpolyline", a missing L or a blank
// after LW leaves the word standing.
TEST(DxfSearch, PassesOverPolylineOnlyAsTheEndOfLwpolyline) {
  struct Case {
    const char* data;
    bool holds;
  };
  const Case cases[] = {
      {"", false},
      {"POLYLINE", true},
      {"polyline", true},
      {"WPOLYLINE", true},
      {"LWPOLYLINE", false},
      {"lwpolyline", false},
      {"XLWPOLYLINE\r\n", false},
      {"LWPOLYLIN", false},
      {"LWpolyline", true},
      {"lwPOLYLINE", true},
      {"lWPOLYLINE", true},
      {"Lwpolyline", true},
      {"LW POLYLINE", true},
      {"LWPOLYLINE LWPOLYLINE lwpolyline", false},
      {"LWPOLYLINE LWPOLYLINE POLYLINE", true},
      {"POLYLINE LWPOLYLINE", true},
      {"8\r\npolyline\r\n0\r\nLWPOLYLINE\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string data = c.data;
    EXPECT_EQ(c.holds, holdsPolyline(bytesOf(data), sizeOf(data)));
  }
}

// ---------------------------------------------------------------------------
// Numbers.

TEST(DxfNumber, ReadsTheDecimalGrammarAndSnapsTinyValuesToZero) {
  // parseNumber reads from the byte after the position: blanks and tabs, an optional sign, digits
  // with an optional point, and an exponent only when digits follow the e; text it cannot read
  // gives 0.0 with kOk, and a result strictly between -0.0001 and 0.0001 becomes +0.0.
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {"\n1e3", 1000.0},
      {"\n -2.5", -2.5},
      {"\n\t+7", 7.0},
      {"\n5.", 5.0},
      {"\n.5", 0.5},
      {"\n2E+2", 200.0},
      {"\n1e", 1.0},       // no exponent digits: the e is not part of it
      {"\n1.5e-", 1.5},    // likewise
      {"\n12\r34", 12.0},  // the CR ends the text
      {"\n\r7", 0.0},      // an empty value line
      {"\n", 0.0},         // nothing at all
      {"\nabc", 0.0},      // no number
      {"\n1,5", 1.0},      // a decimal comma is no decimal point
      {"\ninf", 0.0},      // no infinities,
      {"\nnan", 0.0},      // no NaNs,
      {"\n0x1A", 0.0},     // no hexadecimal forms
      {"\n0.00005", 0.0},  // strictly inside (-0.0001, 0.0001): +0.0
      {"\n-0.00005", 0.0},
      {"\n-0", 0.0},
      {"\n1e-999", 0.0},  // too small for a double
      {"\n0e999", 0.0},
      {"\n0.0001", 0.0001},  // the bounds themselves stay
      {"\n-0.0001", -0.0001},
      {"\n123456789012345678901234", 123456789012345678901234.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = -1.0;
    // The value starts at -1.0, so a value left unwritten cannot pass as a parsed 0.0.
    ASSERT_EQ(Status::kOk, parseNumber(bytesOf(c.text), sizeOf(c.text), 0, &value));
    EXPECT_EQ(c.expected, value);
    // -0 and negative values that snap must come out with the sign bit clear.
    EXPECT_FALSE(std::signbit(value) && value == 0.0) << "a zero is always +0.0";
  }
}

TEST(DxfNumber, ValueBeyondTheRangeOfADoubleIsUnprocessable) {
  // 1.8e308 lies just above the largest finite double, about 1.7977e308, so like 1e999 it
  // overflows.
  for (const char* text : {"\n1e999", "\n-1e999", "\n1.8e308"}) {
    SCOPED_TRACE(text);
    double value = 0.0;
    EXPECT_EQ(Status::kUnprocessable,
              parseNumber(bytesOf(text), static_cast<int64_t>(std::strlen(text)), 0, &value));
  }
}

// In the first case the LF, 251 blanks and "2e3" make exactly 255 bytes; one more blank pushes the
// 3 to byte 256, and "2e" without exponent digits reads 2. Likewise "1", 253 zeros and a 9 lose
// the 9, giving 1e253.
TEST(DxfNumber, ReadsAtMost255BytesAndStopsAtTheEndOfTheData) {
  // The first 255 bytes from the position count; the LF is the first.
  struct Case {
    const char* name;
    std::string text;
    int64_t position;
    int64_t length;  // -1: the whole text
    double expected;
  };
  const Case cases[] = {
      {"exponent inside the 255 bytes", "\n" + std::string(251, ' ') + "2e3\r\n", 0, -1, 2000.0},
      {"exponent digit cut off", "\n" + std::string(252, ' ') + "2e3\r\n", 0, -1, 2.0},
      {"long digits cut", "\n1" + std::string(253, '0') + "9", 0, -1, 1e253},
      {"no CR before the end of the data", "\n4.25", 0, -1, 4.25},
      {"the length cuts the text", "\n4.25", 0, 3, 4.0},
      {"position at the length", "\n4.25", 5, -1, 0.0},
      {"position beyond the length", "\n4.25", 9, -1, 0.0},
  };
  // "the length cuts the text" ends the data after "\n4.", which reads 4; a position at or past
  // the length reads 0.0 with kOk.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double value = -1.0;
    int64_t length = c.length < 0 ? sizeOf(c.text) : c.length;
    ASSERT_EQ(Status::kOk, parseNumber(bytesOf(c.text), length, c.position, &value));
    EXPECT_EQ(c.expected, value);
  }
}

TEST(DxfNumber, ReadsAPointWhateverTheProcessLocale) {
  // The name is copied at once, because a later setlocale call may overwrite the string the
  // pointer refers to.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous != nullptr ? previous : "C";
  // A failed setlocale leaves the locale unchanged, so the skip needs no restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "de_DE") == nullptr) {
    GTEST_SKIP() << "no German locale on this machine";
  }
  const std::string text = "\n2.5\r\n";
  double value = 0.0;
  EXPECT_EQ(Status::kOk, parseNumber(bytesOf(text), sizeOf(text), 0, &value));
  // Restored before the check, so a failing expectation does not leave the German locale for later
  // tests.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(2.5, value);
}

// A random value text in one of the forms drawings use, or an odd one.
std::string randomNumberText(std::mt19937_64& random) {
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
  };
  std::string s = std::string(random() % 3, ' ');
  switch (random() % 4) {
    case 0:
      s += "-";
      break;
    case 1:
      s += "+";
      break;
    default:
      break;
  }
  if (random() % 2 == 0) {
    // A double written as exporters write them.
    double v =
        std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 70);
    char text[64];
    // Precision runs from 0 to 17 digits after the point.
    const int precision = static_cast<int>(random() % 18);
    std::to_chars_result r{};
    switch (random() % 3) {
      case 0:
        r = std::to_chars(text, text + sizeof text, v);
        break;
      case 1:
        r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, precision);
        break;
      default:
        // fmod keeps the fixed form under 1e9, so at most nine integer digits, the point and 17
        // decimals fit the 64-byte buffer.
        r = std::to_chars(text, text + sizeof text, std::fmod(v, 1e9), std::chars_format::fixed,
                          precision);
        break;
    }
    return s + std::string(text, r.ptr);
  }
  // Digits, point and exponent in any lengths, leading zeros included.
  s += std::string(random() % 4 == 0 ? random() % 5 : 0, '0');
  s += digits(static_cast<int>(random() % 22));
  if (random() % 3 != 0) {
    s += '.';
    s += digits(static_cast<int>(random() % 40));
  }
  if (random() % 3 == 0) {
    s += random() % 2 ? "e" : "E";
    if (random() % 2) s += random() % 2 ? "-" : "+";
    s += digits(static_cast<int>(random() % 4));
  }
  // A trailing x in one of four draws tests that reading stops at the first byte outside the
  // grammar.
  if (random() % 4 == 0) s += "x";
  return s;
}

TEST(DxfNumber, GivesTheSameDoubleAsScanDecimalBitForBit) {
  std::mt19937_64 random(2024);
  for (int i = 0; i < 200000; ++i) {
    const std::string number = randomNumberText(random);
    // Read once with room after the line and once at the very end of the
    // data, where fewer bytes remain.
    const std::string texts[] = {"\n" + number + "\r\n" + std::string(100, '7'), "\n" + number};
    for (const std::string& text : texts) {
      const char* begin = text.data();
      // The first text has a CR after the number; the second has none, so strchr finds nothing and
      // the end of the text bounds the scan.
      const char* cr = std::strchr(begin, '\r');
      double expected = 0.0;
      const Status scanned =
          scanDecimal(begin, cr != nullptr ? cr : begin + text.size(), &expected);
      // The same open bounds parseNumber snaps with, applied to the reference value.
      if (expected > -0.0001 && expected < 0.0001) expected = 0.0;
      double value = 0.0;
      const Status status = parseNumber(bytesOf(text), sizeOf(text), 0, &value);
      if (scanned != Status::kOk) {
        ASSERT_EQ(Status::kUnprocessable, status) << number;
      } else {
        ASSERT_EQ(Status::kOk, status) << number;
        // Comparing bit patterns also tells +0.0 from -0.0, which EXPECT_EQ on doubles would not.
        ASSERT_EQ(std::bit_cast<uint64_t>(expected), std::bit_cast<uint64_t>(value)) << number;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Faces.

TEST(DxfFaces, ReadsBothGroupCodeFormsAndBothMarkerCases) {
  // The triangle gives one face and the quad two, (a, b, c) and (a, c, d), so two markers give
  // three faces.
  const Corner a{1.5, -2.25, 3}, b{4, 5.5, -6.125}, c{7, 8, 9.75}, d{-10, 11, 12};
  const std::vector<FaceCorners> faces = {triangle(a, b, c), quad(a, b, c, d)};
  struct Case {
    const char* name;
    DxfStyle style;
  };
  // The case names pair DxfStyle's first flag with right-justified codes and its second with
  // small-letter markers.
  const Case cases[] = {
      {"right-justified, capitals", {true, false}},
      {"right-justified, small letters", {true, true}},
      {"line start, capitals", {false, false}},
      {"line start, small letters", {false, true}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Parsed p(dxfWithFaces(faces, cs.style));
    ASSERT_EQ(Status::kOk, p.status);
    EXPECT_EQ(2, p.counted);
    ASSERT_EQ(3, p.faces);
    expectFace(p, 0, a, b, c);
    expectFace(p, 1, a, b, c);
    expectFace(p, 2, a, c, d);
  }
}

// A quad splits in two when its fourth corner differs from its third in any coordinate after the
// snap; in the last case Z values 0.00002 and -0.00009 both become 0, so one face results.
TEST(DxfFaces, SplitsAnEntityWhoseFourthCornerDiffersFromTheThird) {
  const Corner p0{0, 0, 1}, p1{10, 0, 2}, p2{10, 10, 0};
  struct Case {
    const char* name;
    Corner p3;
    Corner p2Written;  // the third corner as written, when it is not p2
    int faces;
  };
  const Case cases[] = {
      {"equal", p2, p2, 1},
      {"X differs", {10.5, 10, 0}, p2, 2},
      {"Y differs", {10, 9, 0}, p2, 2},
      {"Z differs", {10, 10, -1}, p2, 2},
      {"differences that both snap to 0", {10, 10, 0.00002}, {10, 10, -0.00009}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(dxfWithFaces({quad(p0, p1, c.p2Written, c.p3), quad(p0, p1, p2, p2)}));
    ASSERT_EQ(Status::kOk, p.status);
    ASSERT_EQ(c.faces + 1, p.faces);
    // Face 0 expects p2 with Z 0 even when -0.00009 was written, because that value snaps to zero.
    expectFace(p, 0, p0, p1, p2);
    if (c.faces == 2) expectFace(p, 1, p0, p2, c.p3);
    // The next entity's face takes index 1 or 2 depending on whether the first entity split.
    expectFace(p, c.faces, p0, p1, p2);  // the next entity follows directly
  }
}

TEST(DxfFaces, KeepsTheSearchQuirksOfEntitiesThatFollowTheLayout) {
  // Any line reading " 10" or "10" is taken for group code 10, and the
  // value is read from the line after it.
  const char* const tail[] = {"5", "0", "0", "6", "1", "1", "0", "2", "2", "7", "7", "7"};
  auto withFirstCorner = [&](const char* layer, const char* x) {
    std::vector<Line> lines = {{"  8", layer}, {" 10", x}, {" 20", "4"}, {" 30", "6"}};
    std::vector<Line> rest = cornerLines(tail);
    // Skips the tail's first corner, which withFirstCorner writes itself after the layer line.
    lines.insert(lines.end(), rest.begin() + 3, rest.end());
    return entity(lines);
  };
  struct Case {
    const char* name;
    std::string text;
    Corner first;
  };
  // A layer named 10 makes the search stop at the layer's value line and read the " 10" line after
  // it, giving X 10; an X value of 20 is likewise taken for code 20, and Y reads the " 20" line
  // below it.
  const Case cases[] = {
      {"plain", withFirstCorner("TERRAIN", "3"), {3, 4, 6}},
      {"layer named 10: X is read from the group-code line",
       withFirstCorner("10", "3"),
       {10, 4, 6}},
      {"X value 20 found as group code 20: Y too reads 20",
       withFirstCorner("TERRAIN", "20"),
       {20, 20, 6}},
      {"both at once", withFirstCorner("10", "20"), {10, 20, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(c.text);
    ASSERT_EQ(Status::kOk, p.status);
    ASSERT_EQ(2, p.faces);
    expectCorner(c.first, p.at(0, 0));
    expectCorner({6, 1, 1}, p.at(0, 1));
    expectCorner({7, 7, 7}, p.at(1, 2));
  }
}

// Entities whose pairs depart from the layout are read pair by pair by group code, whatever their
// order or justification.
TEST(DxfFaces, ReadsEntitiesOutOfTheLayoutByTheirOwnPairs) {
  const Corner p0{1, 2, 3}, p1{4, 5, 6}, p2{7, 8, 9}, p3{-1, -2, -3};
  const std::string good = dxfWithFaces({triangle(p0, p1, p2)});
  struct Case {
    const char* name;
    std::string text;
    int faces;
    std::vector<Corner> firstFaces;  // corners of face 0 (and 1), slots 0 to 2
  };
  // The first case writes codes at line start, with 8 and 70 before the corners in reverse order;
  // the fourth corner differs, so it splits into (p0, p1, p2) and (p0, p2, p3).
  const Case cases[] = {
      {"corners written 13 to 10",
       entity({{"8", "0"},
               {"70", "0"},
               {"13", "-1"},
               {"23", "-2"},
               {"33", "-3"},
               {"12", "7"},
               {"22", "8"},
               {"32", "9"},
               {"11", "4"},
               {"21", "5"},
               {"31", "6"},
               {"10", "1"},
               {"20", "2"},
               {"30", "3"}}),
       2,
       {p0, p1, p2, p0, p2, p3}},
      {"Y before X, no fourth corner",
       entity({{" 20", "2"},
               {" 10", "1"},
               {" 30", "3"},
               {" 21", "5"},
               {" 11", "4"},
               {" 31", "6"},
               {" 12", "7"},
               {" 22", "8"},
               {" 32", "9"}}),
       1,
       {p0, p1, p2}},
      {"a code given twice: the first counts",
       entity({{" 11", "4"},
               {" 10", "1"},
               {" 10", "55"},
               {" 20", "2"},
               {" 30", "3"},
               {" 21", "5"},
               {" 31", "6"},
               {" 12", "7"},
               {" 22", "8"},
               {" 32", "9"}}),
       1,
       {p0, p1, p2}},
      {"a value line reading like a code is no code",
       entity({{" 20", "2"},
               {" 10", "1"},
               {" 40", " 11"},
               {" 30", "3"},
               {" 11", "4"},
               {" 21", "5"},
               {" 31", "6"},
               {" 12", "7"},
               {" 22", "8"},
               {" 32", "9"}}),
       1,
       {p0, p1, p2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good triangle after each entity shows parsing carries on to the next marker.
    Parsed p(c.text + good);
    ASSERT_EQ(Status::kOk, p.status);
    ASSERT_EQ(c.faces + 1, p.faces);
    for (int face = 0; face < c.faces; ++face) {
      expectFace(p, face, c.firstFaces[3 * face], c.firstFaces[3 * face + 1],
                 c.firstFaces[3 * face + 2]);
    }
    expectFace(p, c.faces, p0, p1, p2);
  }
}

// An entity missing any corner value is skipped, and only the good triangle after it becomes a
// face.
TEST(DxfFaces, EntityWithoutAllItsCornersGivesNoFace) {
  const Corner p0{1, 2, 3}, p1{4, 5, 6}, p2{7, 8, 9};
  const std::string good = dxfWithFaces({triangle(p0, p1, p2)});
  // Out of order, so read by pairs: Y, X, Z, then the given rest.
  auto outOfOrder = [](std::vector<Line> rest) {
    std::vector<Line> lines = {{" 20", "2"}, {" 10", "1"}, {" 30", "3"}};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return entity(lines);
  };
  const std::vector<Line> secondAndThird = {{" 11", "4"}, {" 21", "5"}, {" 31", "6"},
                                            {" 12", "7"}, {" 22", "8"}, {" 32", "9"}};
  std::vector<Line> withoutY1 = secondAndThird;
  // Removes " 21", the second corner's Y.
  withoutY1.erase(withoutY1.begin() + 1);
  std::vector<Line> partOfFourth = secondAndThird;
  partOfFourth.push_back({" 13", "1"});
  partOfFourth.push_back({" 23", "1"});
  struct Case {
    const char* name;
    std::string text;
  };
  std::vector<Line> withFourth = secondAndThird;
  withFourth.insert(withFourth.end(), {{" 13", "7"}, {" 23", "8"}, {" 33", "9"}});
  // In the layout's order but for what the cases change; with all twelve
  // codes, as an entity the layout's search reads would have them.
  auto inOrder = [&](std::vector<Line> first, std::vector<Line> rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return entity(first);
  };
  // In the layer case the entity never has a " 10" line of its own, so it counts as incomplete
  // rather than borrowing the layer's value.
  const Case cases[] = {
      {"group code 21 missing", outOfOrder(withoutY1)},
      // A value line reading 10 is found by the layout's search, but the
      // entity has no group-code line 10 of its own.
      {"10 only as the layer's name",
       inOrder({{"  8", "10"}, {" 20", "2"}, {" 30", "3"}}, withFourth)},
      // The corners after a group-code line reading 0 are another entity's.
      {"third corner after the entity's end",
       inOrder({{" 10", "1"}, {" 20", "2"}, {" 30", "3"}},
               {{" 11", "4"}, {" 21", "5"}, {" 31", "6"}}) +
           entity(
               {{" 12", "7"}, {" 22", "8"}, {" 32", "9"}, {" 13", "7"}, {" 23", "8"}, {" 33", "9"}},
               "LINE")},
      {"only 13 and 23 of the fourth corner", outOfOrder(partOfFourth)},
      // The next entity's 33 is not borrowed: the entity ends at the next
      // group-code line reading 0, blanks around it allowed.
      {"fourth corner's Z only in the next entity",
       outOfOrder(partOfFourth) + " 0 \r\nLINE\r\n 33\r\n1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(c.text + good);
    ASSERT_EQ(Status::kOk, p.status);
    ASSERT_EQ(1, p.faces);
    expectFace(p, 0, p0, p1, p2);
  }
}

// All four cases still count two markers; only the last, which loses just the final CR LF, holds a
// complete quad and gives its two faces.
TEST(DxfFaces, EntityCutOffByTheEndOfTheFileGivesNoFace) {
  const Corner p0{1, 2, 3}, p1{4, 5, 6}, p2{7, 8, 9};
  const std::string good = dxfWithFaces({triangle(p0, p1, p2)});
  const std::string whole =
      entity(cornerLines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "-1", "-2", "-3.5"}));
  struct Case {
    const char* name;
    std::string tail;
  };
  const Case cases[] = {
      {"cut after group code 31's value", whole.substr(0, whole.find(" 12\r"))},
      {"cut after group code 33's line", whole.substr(0, whole.find("-3.5"))},
      {"cut after group code 33's CR", whole.substr(0, whole.find("-3.5") - 1)},
      {"last value without CR: read to the end", whole.substr(0, whole.size() - 2)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Parsed p(good + c.tail);
    ASSERT_EQ(Status::kOk, p.status);
    EXPECT_EQ(2, p.counted);
    const bool complete = i == std::size(cases) - 1;
    ASSERT_EQ(complete ? 3 : 1, p.faces);
    expectFace(p, 0, p0, p1, p2);
    // Face 2 is the quad's second triangle, built from corners 10, 12 and 13.
    if (complete) expectFace(p, 2, {1, 2, 3}, {7, 8, 9}, {-1, -2, -3.5});
  }
}

// The layer's "3DFACE\r" makes countFaces find 2 markers, yet only the real entity gives a face;
// the fourth corner equals the third, so there is one.
TEST(DxfFaces, StopsWithTheFacesReadWhenFewerMarkersAreReachable) {
  const Corner p0{1, 2, 3}, p1{4, 5, 6}, p2{7, 8, 9};
  // A layer named 3DFACE is counted, but the search for the next marker
  // starts after the entity's last corner and never reaches it.
  std::vector<Line> lines = {{"  8", "3DFACE"}};
  std::vector<Line> corners =
      cornerLines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "7", "8", "9"});
  lines.insert(lines.end(), corners.begin(), corners.end());
  Parsed layer(entity(lines));
  ASSERT_EQ(Status::kOk, layer.status);
  EXPECT_EQ(2, layer.counted);
  ASSERT_EQ(1, layer.faces);
  expectFace(layer, 0, p0, p1, p2);

  // More markers claimed than exist.
  Parsed claimed(dxfWithFaces({triangle(p0, p1, p2)}), 5);
  ASSERT_EQ(Status::kOk, claimed.status);
  EXPECT_EQ(1, claimed.faces);
}

// An overflowing value makes the drawing kUnprocessable only when it is a corner the parse uses;
// huge's sixth value is corner 11's Z.
TEST(DxfFaces, RefusesTheDrawingOnlyForValuesItUses) {
  const std::string good = dxfWithFaces({triangle({1, 2, 3}, {4, 5, 6}, {7, 8, 9})});
  const char* const huge[] = {"1", "2", "3", "4", "5", "1e999", "7", "8", "9", "7", "8", "9"};
  std::vector<Line> unusedHuge = {{" 40", "1e999"}};
  std::vector<Line> corners = cornerLines(huge);
  // Index 5 is corner 11's Z, so this copy holds the overflowing text only under code 40.
  corners[5].value = "6";
  unusedHuge.insert(unusedHuge.end(), corners.begin(), corners.end());
  struct Case {
    const char* name;
    std::string text;
    Status status;
  };
  const Case cases[] = {
      {"a corner value beyond the range of a double", good + entity(cornerLines(huge)),
       Status::kUnprocessable},
      {"the same text in another group", good + entity(unusedHuge), Status::kOk},
      {"a repeated code read by pairs: only the first is used",
       good + entity({{" 20", "2"},
                      {" 10", "1"},
                      {" 10", "1e999"},
                      {" 30", "3"},
                      {" 11", "4"},
                      {" 21", "5"},
                      {" 31", "6"},
                      {" 12", "7"},
                      {" 22", "8"},
                      {" 32", "9"}}),
       Status::kOk},
      {"an entity without all its corners", good + entity({{" 10", "1e999"}}), Status::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(c.text);
    EXPECT_EQ(c.status, p.status);
  }
}

// Without at least one complete face, the parse returns kUnprocessable even when a marker is
// present.
TEST(DxfFaces, RefusesADrawingWithoutAnyCompleteFace) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"no marker", "  0\r\nEOF\r\n"},
      {"a marker and nothing after it", "  0\r\n3DFACE\r"},
      {"corners missing", entity({{" 10", "1"}, {" 20", "2"}, {" 30", "3"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(c.text);
    EXPECT_EQ(Status::kUnprocessable, p.status);
  }
}

TEST(DxfFaces, NeverWritesBeyondTheTable) {
  const std::string text = dxfWithFaces({quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}),
                                         quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1})});
  // A count whose double does not fit an int is refused before anything
  // is written.
  FaceTable table;
  ASSERT_EQ(Status::kOk, allocateFaceTable(&table, 1));
  int faces = -1;
  EXPECT_EQ(Status::kUnprocessable,
            parseFaces(bytesOf(text), sizeOf(text), int64_t{INT_MAX} / 2 + 1, &table, &faces));
  EXPECT_EQ(-1, faces);
  EXPECT_EQ(0.0, table.x[1]);
  // A table with room for one entity's two triangles takes only those.
  EXPECT_EQ(Status::kOk, parseFaces(bytesOf(text), sizeOf(text), 2, &table, &faces));
  EXPECT_EQ(2, faces);
  releaseFaceTable(&table);
}

// ---------------------------------------------------------------------------
// Drawings written by other programs (see SOURCES.md beside them).

TEST(DxfFaces, AMissingSharedDrawingFailsInsteadOfSkipping) {
  // Both are static, so the folder and its file outlive the test body and the file is written only
  // on the first run in the process.
  static TempDir folder;
  static const bool present = writeFileBytes(folder.file("here.dxf"), "0\r\nEOF\r\n");
  ASSERT_TRUE(present);
  EXPECT_TRUE(sharedDrawingsPresent(folder.path(), {"here.dxf"}));
  // The missing file must be reported as a non-fatal failure whose message names gone.dxf.
  EXPECT_NONFATAL_FAILURE(sharedDrawingsPresent(folder.path(), {"here.dxf", "gone.dxf"}),
                          "gone.dxf");
}

TEST(DxfFaces, ReadsTheSharedDrawingsAsTheirSourcesSay) {
  const std::string dir = sharedFixtureDir();
  // Without the shared folder the test is skipped with the kNoSharedDrawings message.
  if (dir.empty()) GTEST_SKIP() << kNoSharedDrawings;
  struct Case {
    const char* file;
    bool polyline;    // refused for "POLYLINE" / "polyline" outside LWPOLYLINE
    int64_t counted;  // face markers; 0: refused for having none
    int faces;        // parseFaces' result for accepted drawings
  };
  const Case cases[] = {
      {"zcad_teapot_r2000_crlf.dxf", false, 1152, 2304},
      {"lightwave_pinkegg_crlf.dxf", false, 288, 576},
      {"lightwave_pinkegg_lf.dxf", false, 288, 576},
      {"vision3d_linetest_r10_crlf.dxf", false, 2, 3},
      {"dxflib_3dface_r2007_crlf.dxf", false, 1, 2},
      {"bezitopo_tinytin_r2013_crlf.dxf", false, 4, 4},
      {"libredwg_gh109_blockfaces_r2013_crlf.dxf", false, 132, 248},
      {"libredwg_entities3d_r12_crlf.dxf", true, 1, 0},
      {"subsurface_shafts_small_lf.dxf", false, 343, 343},
      {"ezdxf_3dface_r2018_lf.dxf", false, 46, 84},
      {"gdal_3dface_min_lf.dxf", false, 2, 3},
      {"ezdxf_poli_all210_r12_lf.DXF", true, 1, 0},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.file);
  // Every listed file must be there; a missing one fails the test instead of skipping it.
  ASSERT_TRUE(sharedDrawingsPresent(dir, names));
  int read = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WorkBuffer work;
    int64_t length = 0;
    ASSERT_EQ(Status::kOk, loadDxfFile((dir + "/" + c.file).c_str(), &work, &length).status);
    ++read;
    EXPECT_EQ(c.polyline, holdsPolyline(work.bytes, length));
    // A nonzero count and a found marker must go together for each file.
    EXPECT_EQ(c.counted > 0, findMarker(work.bytes, "3DFACE\r", "3dface\r", 0, length) != -1);
    const int64_t counted = countFaces(work.bytes, length);
    EXPECT_EQ(c.counted, counted);
    // Drawings refused for POLYLINE or for having no marker are not parsed; this work buffer is a
    // local one, so it is released here before moving on.
    if (c.polyline || counted == 0) {
      releaseWorkBuffer(&work);
      continue;
    }
    FaceTable table;
    ASSERT_EQ(Status::kOk, allocateFaceTable(&table, counted));
    int faces = 0;
    EXPECT_EQ(Status::kOk, parseFaces(work.bytes, length, counted, &table, &faces));
    EXPECT_EQ(c.faces, faces);
    // Every slot of every face read must hold finite X, Y and Z values.
    for (int64_t j = 0; j < 4 * static_cast<int64_t>(faces); ++j) {
      ASSERT_TRUE(std::isfinite(table.x[j]) && std::isfinite(table.y[j]) &&
                  std::isfinite(table.z[j]));
    }
    if (std::string(c.file) == "lightwave_pinkegg_crlf.dxf") {
      // The first entity as its text reads, corners written 13 to 10:
      // 13 (0, -2.1, 0.05), 12 (0.556461, -2.028444, 0.05),
      // 11 and 10 both (0.5375, -2.028444, -0.120818).
      const int64_t slots[] = {0, 1, 2, 6};
      const Corner expected[] = {{0.5375, -2.028444, -0.120818},
                                 {0.5375, -2.028444, -0.120818},
                                 {0.556461, -2.028444, 0.05},
                                 {0, -2.1, 0.05}};
      for (int i = 0; i < 4; ++i) {
        expectCorner(expected[i], {table.x[slots[i]], table.y[slots[i]], table.z[slots[i]]});
      }
    }
    releaseFaceTable(&table);
    releaseWorkBuffer(&work);
  }
  // Reports how many shared drawings were loaded under this suite's name.
  reportSharedDrawings("DxfFaces", read);
}

}  // namespace
