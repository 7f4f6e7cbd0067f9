// The load step's twin rule: a file without a single CR is loaded as its
// CR LF twin, expanded in place; any other file as it stands.
#include "mesh/load_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "core/app_state.h"
#include "core/worker_threads.h"
#include "mesh/dxf_reader.h"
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
  void expectLoadedAs(const std::string& bytes, const std::string& expected, int parts = 0,
                      int64_t slice = int64_t{1} << 20) {
    const std::string path = dir.file("drawing.dxf");
    ASSERT_TRUE(writeFileBytes(path, bytes));
    int64_t length = -1;
    ASSERT_EQ(Status::kOk,
              loadDxfFileInParts(path.c_str(), &buffer, &length, nullptr, parts, slice).status);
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

// The twin is made part by part, each part's first bytes over the end of
// the part before: any cut gives the same twin, for texts thick with LFs
// (where a part's twin starts beyond the part's own end), texts whose LFs
// are few and far apart, and parts without any.
TEST_F(LoadFile, AnLfOnlyFileReadInPartsGivesTheSameTwin) {
  std::mt19937 random(1213);
  const std::string dense(3000, '\n');
  std::string sparse(20000, 'a');
  for (int k = 0; k < 12; ++k) sparse[random() % sparse.size()] = '\n';
  std::string mixed = std::string(5000, 'b') + std::string(4000, '\n') + std::string(7000, 'c');
  mixed += "\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"only LFs", dense},
      {"a few LFs far apart", sparse},
      {"no LF in the first or the last part", mixed},
      {"random lines", randomLfText(30000, 31)},
      {"one byte", "\n"},
  };
  for (const auto& c : cases) {
    for (int parts : {2, 3, 5, 9, 64}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(parts) + " parts");
      expectLoadedAs(c.text, crLfTwin(c.text), parts, 4096);
      if (HasFailure()) return;
    }
  }
  // Beyond the buffer's minimum, so that the buffer grows for the twin.
  const std::string large = randomLfText(kMinWorkBufferBytes + 5000, 32);
  for (int parts : {2, 3}) {
    SCOPED_TRACE("large, " + std::to_string(parts) + " parts");
    expectLoadedAs(large, crLfTwin(large), parts);
  }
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

// Texts made of pieces that make or almost make face markers and POLYLINEs,
// in both line-end forms, with CRs or without any.
std::string randomMarkerText(std::mt19937& random, bool withCrs) {
  static const char* const kPieces[] = {
      "3DFACE\r\n", "3dface\r\n", "3DFACE\n", "3dface\n", "3DFACE",   "LWPOLYLINE",
      "lwpolyline", "LW",         "lw",       "\r\n",     "\n",       "\r",
      " 10",        "x",          "3D",       "FACE\n",   "POLYLINE", "polyline",
      "LWpolyline", "W",          "L",        "3d",       "face\r\n"};
  constexpr int kPieceCount = sizeof kPieces / sizeof kPieces[0];
  std::string text;
  const int pieces = static_cast<int>(random() % 120);
  for (int k = 0; k < pieces; ++k) {
    int piece = static_cast<int>(random() % kPieceCount);
    // A POLYLINE that refuses the drawing is made rare, so that most texts
    // get through and their markers count.
    if (piece >= 16 && piece <= 18 && random() % 8 != 0) piece = 0;
    for (const char* c = kPieces[piece]; *c != '\0'; ++c) {
      if (*c != '\r' || withCrs) text += *c;
    }
  }
  return text;
}

TEST_F(LoadFile, ScanTellsWhatTheSearchesTellOfTheLoadedText) {
  // The scan's parts and slices cut the text everywhere: each text is loaded
  // whole and cut into 2, 3 and 7 parts, read in slices of 1, 7 and 64 bytes,
  // and what the scan found is compared with the searches over the text the
  // load left in the buffer (an LF-only text's twin).
  std::mt19937 random(2024);
  int loads = 0;
  int refused = 0;
  int withMarkers = 0;
  const std::string path = dir.file("drawing.dxf");
  for (int t = 0; t < 150; ++t) {
    const std::string text = randomMarkerText(random, t % 3 != 0);
    ASSERT_TRUE(writeFileBytes(path, text));
    for (int parts : {1, 2, 3, 7}) {
      for (int64_t slice : {int64_t{1}, int64_t{7}, int64_t{64}}) {
        SCOPED_TRACE("text " + std::to_string(t) + ", " + std::to_string(parts) +
                     " parts, slices of " + std::to_string(slice));
        DrawingScan scan;
        int64_t length = -1;
        ASSERT_EQ(Status::kOk,
                  loadDxfFileInParts(path.c_str(), &buffer, &length, &scan, parts, slice).status);
        ASSERT_EQ(holdsPolyline(buffer.bytes, length), scan.polyline);
        ASSERT_EQ(countFaces(buffer.bytes, length), scan.faceMarkers);
        // Each part's markers, of the twin when the text was an LF-only
        // file's.
        ASSERT_EQ(parts, scan.parts);
        for (int k = 0; k < scan.parts; ++k) {
          int64_t first;
          EXPECT_EQ(countFaceMarkers(buffer.bytes, length, scan.partBegin[k], scan.partBegin[k + 1],
                                     &first),
                    scan.partMarkers[k]);
          EXPECT_EQ(first, scan.partFirstMarker[k]);
        }
        if (scan.parts > 0) {
          ASSERT_EQ(length, scan.partBegin[scan.parts]);
        }
        ++loads;
        refused += scan.polyline;
        withMarkers += scan.faceMarkers > 0;
      }
    }
  }
  // Both outcomes were met often.
  EXPECT_GT(refused, loads / 10);
  EXPECT_GT(withMarkers, loads / 2);
  EXPECT_LT(refused, loads / 2);
}

TEST_F(LoadFile, PartsAndSlicesAreCheckedBeforeAnythingIsRead) {
  const std::string path = dir.file("drawing.dxf");
  ASSERT_TRUE(writeFileBytes(path, "0\r\n3DFACE\r\n"));
  int64_t length = 99;
  for (const auto& [parts, slice] :
       {std::pair<int, int64_t>{-1, 64}, {kMaxWorkerThreads + 1, 64}, {2, 0}}) {
    EXPECT_EQ(Status::kUnreadable,
              loadDxfFileInParts(path.c_str(), &buffer, &length, nullptr, parts, slice).status);
  }
  EXPECT_EQ(99, length);
  EXPECT_EQ(nullptr, buffer.bytes);
}

}  // namespace
