// The reader cut into parts read side by side against the one-thread reader:
// small drawings full of quirks, cut at every position.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/worker_threads.h"
#include "mesh/dxf_reader.h"
#include "mesh/face_table.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

namespace {

// Corner lines " 10" .. " 33" (or without the blank) with the given values.
std::string corners(const std::vector<std::string>& v, bool rightJustified = true) {
  static const char* const codes[12] = {"10", "20", "30", "11", "21", "31",
                                        "12", "22", "32", "13", "23", "33"};
  std::string out;
  for (size_t k = 0; k < v.size(); ++k) {
    out += std::string(rightJustified ? " " : "") + codes[k] + "\r\n" + v[k] + "\r\n";
  }
  return out;
}

std::string marker(const char* type = "3DFACE") {
  return std::string("  0\r\n") + type + "\r\n  8\r\nT\r\n";
}

const std::vector<std::string> kTriangle = {"1", "2", "3", "4", "5", "6",
                                            "7", "8", "9", "7", "8", "9"};
const std::vector<std::string> kQuad = {"0",  "0",  "1.5",  "10", "0",  "2",
                                        "10", "10", "2.25", "0",  "10", "1e1"};

// Entities of every kind the reader knows, one after the other.
std::string quirks() {
  std::string out;
  // Small letters, codes at the start of their lines, a value with blanks.
  out += marker("3dface") +
         corners({"  -1.25", "2", "3", "4", "5e-1", "6", "7", "8", "9", "7", "8", "9"}, false);
  // Mixed case is no marker; its corners are the next marker's business.
  out += marker("3DFace") + corners(kTriangle);
  // A layer named 3DFACE: counted, but passed over by the search.
  out += "  0\r\n3DFACE\r\n  8\r\n3DFACE\r\n" + corners(kQuad);
  // Out of the layout's order: read by its own pairs, up to the next 0 line.
  out += marker() + " 20\r\n2\r\n 10\r\n1\r\n 30\r\n3\r\n 11\r\n4\r\n 21\r\n5\r\n" +
         " 31\r\n6\r\n 12\r\n7\r\n 22\r\n8\r\n 32\r\n9\r\n";
  // A corner missing: no face.
  out += marker() + " 20\r\n2\r\n 10\r\n1\r\n 30\r\n3\r\n 11\r\n4\r\n";
  // Group code 33 missing and no 0 line before the next entity: that
  // entity's marker line stands where a group code belongs, so this one's
  // own pairs run on to the first value reading 0 and no face comes of
  // either; the next marker is sought past the one passed by.
  out += marker() + corners({"1", "1", "1", "2", "2", "2", "3", "3", "3", "4", "4"}) +
         "3DFACE\r\n" + corners(kQuad);
  // An empty value and one that is no number read as 0.
  out += marker() + corners({"", "x", "3", "4", "5", "6", "7", "8", "9", "7", "8", "9"});
  // A layer named 10: found as group code 10.
  out += "  0\r\n3DFACE\r\n  8\r\n10\r\n" + corners(kTriangle);
  out += marker() + corners(kQuad);
  out += marker() + corners(kTriangle);
  return out;
}

std::string section(const std::string& entities) {
  return "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + entities + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

// What one reading gives: its status, its count and the whole table.
struct Reading {
  Status status = Status::kOk;
  int faces = -1;
  std::vector<double> x, y, z;

  bool operator==(const Reading& o) const {
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 8) == 0;
    };
    return status == o.status && faces == o.faces && same(x, o.x) && same(y, o.y) && same(z, o.z);
  }
};

// Reads `text` into a table with room for `tableCount` counted markers,
// claiming `claimed` of them, cut at `cuts` (none: one thread).
Reading read(const std::string& text, int64_t tableCount, int64_t claimed,
             const std::vector<int64_t>& cuts, const DrawingScan* scan = nullptr) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
  FaceTable table;
  Reading r;
  if (allocateFaceTable(&table, tableCount) != Status::kOk) return r;
  r.status = parseFacesInParts(data, static_cast<int64_t>(text.size()), claimed, &table, &r.faces,
                               cuts, scan);
  const size_t n = static_cast<size_t>(table.capacity) * 4;
  r.x.assign(table.x, table.x + n);
  r.y.assign(table.y, table.y + n);
  r.z.assign(table.z, table.z + n);
  releaseFaceTable(&table);
  return r;
}

struct Drawing {
  const char* name;
  std::string text;
  int64_t extraMarkers = 0;  // claimed beyond those counted (negative: fewer)
  int64_t tableCount = -1;   // markers the table has room for; -1: those counted
};

std::vector<Drawing> drawings() {
  return {
      {"quirks after a triangle", section(marker() + corners(kTriangle) + quirks())},
      {"quirks after a quad", section(marker() + corners(kQuad) + quirks())},
      {"quads only", section(marker() + corners(kQuad) + marker("3dface") + corners(kQuad) +
                             marker() + corners(kQuad))},
      {"a value beyond a double's range",
       section(quirks() + marker() + corners({"1", "2", "1e999", "4", "5", "6", "7", "8", "9"}) +
               marker() + corners(kTriangle))},
      {"fewer markers claimed than there are", section(quirks()), -3},
      {"more markers claimed than there are", section(quirks()), 4},
      {"a table too small for every face", section(quirks()), 0, 4},
  };
}

class DxfParts : public ::testing::Test {
 protected:
  void TearDown() override { setWorkerThreadCount(0); }
};

TEST_F(DxfParts, EveryCutGivesWhatOneThreadReads) {
  for (const Drawing& d : drawings()) {
    SCOPED_TRACE(d.name);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(d.text.data());
    const int64_t length = static_cast<int64_t>(d.text.size());
    const int64_t counted = countFacesInParts(data, length, {});
    const int64_t tableCount = d.tableCount >= 0 ? d.tableCount : counted;
    const int64_t claimed = counted + d.extraMarkers;
    const Reading one = read(d.text, tableCount, claimed, {});
    ASSERT_GT(counted, 2);
    for (int64_t cut = 0; cut <= length; ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_EQ(counted, countFacesInParts(data, length, {cut}));
      ASSERT_TRUE(one == read(d.text, tableCount, claimed, {cut}));
    }
    // Two and three cuts, close together and far apart, so that a part can
    // be empty or lie inside one entity.
    for (int64_t cut = 0; cut <= length; cut += 11) {
      for (int64_t gap : {int64_t{1}, int64_t{40}, length / 3}) {
        const std::vector<int64_t> cuts = {cut, cut + gap, cut + 2 * gap + 5};
        SCOPED_TRACE("cuts at " + std::to_string(cut) + " + " + std::to_string(gap));
        EXPECT_EQ(counted, countFacesInParts(data, length, cuts));
        ASSERT_TRUE(one == read(d.text, tableCount, claimed, {cuts[0], cuts[1]}));
        ASSERT_TRUE(one == read(d.text, tableCount, claimed, cuts));
      }
    }
  }
}

TEST_F(DxfParts, TheLoadsCountsOnTheSameCutsGiveWhatOneThreadReads) {
  // The load reads a drawing in parts and counts each part's markers; the
  // reader, cut where the load cut, takes those counts instead of its own.
  // The drawing without its CRs loads as its CR LF twin, the very text, cut
  // where the parts of the file went in the twin.
  TempDir dir;
  const std::string path = dir.file("drawing.dxf");
  for (const Drawing& d : drawings()) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(d.text.data());
    const int64_t counted = countFacesInParts(data, static_cast<int64_t>(d.text.size()), {});
    const int64_t tableCount = d.tableCount >= 0 ? d.tableCount : counted;
    const Reading one = read(d.text, tableCount, counted + d.extraMarkers, {});
    for (bool lfOnly : {false, true}) {
      SCOPED_TRACE(std::string(d.name) + (lfOnly ? ", LF only" : ""));
      ASSERT_TRUE(writeFileBytes(path, lfOnly ? replaceAll(d.text, "\r\n", "\n") : d.text));
      for (int parts = 2; parts <= 9; ++parts) {
        SCOPED_TRACE(std::to_string(parts) + " parts");
        WorkBuffer buffer;
        int64_t length = 0;
        DrawingScan scan;
        ASSERT_EQ(Status::kOk,
                  loadDxfFileInParts(path.c_str(), &buffer, &length, &scan, parts, 5).status);
        const std::string loaded(reinterpret_cast<const char*>(buffer.bytes),
                                 static_cast<size_t>(length));
        releaseWorkBuffer(&buffer);
        ASSERT_EQ(d.text, loaded);
        ASSERT_EQ(parts, scan.parts);
        ASSERT_EQ(counted, scan.faceMarkers);
        const std::vector<int64_t> cuts(scan.partBegin + 1, scan.partBegin + parts);
        ASSERT_TRUE(one == read(d.text, tableCount, counted + d.extraMarkers, cuts, &scan));
      }
    }
  }
}

TEST_F(DxfParts, TheDrawingsHoldWhatTheyClaim) {
  // The cases above mean something only if the one-thread reader does meet
  // each quirk in them.
  const std::vector<Drawing> all = drawings();
  struct Expect {
    Status status;
    int faces;
  };
  const Expect expected[] = {
      {Status::kOk, 10}, {Status::kOk, 11}, {Status::kOk, 6}, {Status::kUnprocessable, -1},
      {Status::kOk, 8},  {Status::kOk, 9},  {Status::kOk, 8},
  };
  ASSERT_EQ(std::size(expected), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const Drawing& d = all[i];
    SCOPED_TRACE(d.name);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(d.text.data());
    const int64_t counted = countFacesInParts(data, static_cast<int64_t>(d.text.size()), {});
    const Reading one =
        read(d.text, d.tableCount >= 0 ? d.tableCount : counted, counted + d.extraMarkers, {});
    EXPECT_EQ(expected[i].status, one.status);
    if (one.status == Status::kOk) {
      EXPECT_EQ(expected[i].faces, one.faces);
    }
  }
}

TEST_F(DxfParts, LargeDrawingsAreCutForEveryThread) {
  // A drawing of several megabytes is cut into a part for each thread that
  // has enough of it to read (two here); the faces and the count are those
  // of one thread.
  std::vector<FaceCorners> faces;
  for (int i = 0; i < 64000; ++i) {
    const double x = i % 300, y = i / 300;
    if (i % 3 == 0)
      faces.push_back(quad({x, y, 1}, {x + 1, y, 2}, {x + 1, y + 1, 3}, {x, y + 1, 4.5}));
    else
      faces.push_back(triangle({x, y, 1}, {x + 1, y, 2}, {x + 1, y + 1, 3.25}));
  }
  const std::string text = dxfWithFaces(faces);
  ASSERT_GT(text.size(), size_t{2} << 22);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
  const int64_t length = static_cast<int64_t>(text.size());
  setWorkerThreadCount(1);
  const int64_t counted = countFaces(data, length);
  FaceTable one;
  int oneFaces = 0;
  ASSERT_EQ(Status::kOk, allocateFaceTable(&one, counted));
  ASSERT_EQ(Status::kOk, parseFaces(data, length, counted, &one, &oneFaces));
  // Every third entity is a quad, split in two (a few more split where the
  // search takes a coordinate such as 20 for a group code).
  EXPECT_GT(oneFaces, 64000 + 64000 / 3);
  for (int threads : {2, 3}) {
    SCOPED_TRACE(threads);
    setWorkerThreadCount(threads);
    EXPECT_EQ(counted, countFaces(data, length));
    FaceTable many;
    int manyFaces = 0;
    ASSERT_EQ(Status::kOk, allocateFaceTable(&many, counted));
    ASSERT_EQ(Status::kOk, parseFaces(data, length, counted, &many, &manyFaces));
    EXPECT_EQ(oneFaces, manyFaces);
    const size_t bytes = static_cast<size_t>(one.capacity) * 4 * sizeof(double);
    EXPECT_EQ(0, std::memcmp(one.x, many.x, bytes));
    EXPECT_EQ(0, std::memcmp(one.y, many.y, bytes));
    EXPECT_EQ(0, std::memcmp(one.z, many.z, bytes));
    releaseFaceTable(&many);
  }
  releaseFaceTable(&one);
}

TEST_F(DxfParts, SearchesSharedOutFindTheEarliestMatch) {
  // Three parts of 4 MiB: a pattern may straddle a part's end, and the
  // earliest match may lie in any part, or in none.
  const int64_t length = 3 * kReaderBytesPerThread + 5;
  const int64_t cut = partStart(length, 3, 1);
  std::string data(static_cast<size_t>(length), 'x');
  struct Case {
    const char* name;
    std::vector<int64_t> at;  // where "polyline" stands
    int64_t start;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"straddling the first cut", {cut - 3}, 0},
      {"just before the cut, another after it", {cut - 8, cut + 1}, 0},
      {"only in the last part", {length - 8}, 0},
      {"before the start and after it", {10, 2 * cut + 7}, 11},
      {"ending past the searched length", {length - 7}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = data;
    for (int64_t p : c.at) text.replace(static_cast<size_t>(p), 8, p % 2 ? "POLYLINE" : "polyline");
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    setWorkerThreadCount(1);
    const int64_t one = findMarker(bytes, "POLYLINE", "polyline", c.start, length);
    for (int threads : {2, 3}) {
      SCOPED_TRACE(threads);
      setWorkerThreadCount(threads);
      EXPECT_EQ(one, findMarker(bytes, "POLYLINE", "polyline", c.start, length));
    }
    int64_t expected = -1;
    for (int64_t p : c.at) {
      if (p >= c.start && p + 8 <= length && (expected < 0 || p < expected)) expected = p;
    }
    EXPECT_EQ(expected, one);
  }
}

}  // namespace
