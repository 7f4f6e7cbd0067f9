// Drawings as other programs write them, dropped, converted and saved
// through the handlers: an LF-only drawing gives everything its CR LF twin
// gives (captions, messages, faces, files), and POLYLINE inside the entity
// name LWPOLYLINE does not refuse a drawing while every other POLYLINE does.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "core/app_state.h"
#include "core/texts.h"
#include "tests/app/saved_files.h"
#include "tests/support/dxf_text.h"
#include "tests/support/recording_port.h"
#include "tests/support/test_files.h"

namespace {

// Three faces once the quad is split.
const std::vector<FaceCorners> kHill = {
    triangle({0, 0, 1}, {20, 0, 2}, {0, 10, 3}),
    quad({20, 0, 2}, {20, 10, 4}, {0, 10, 3}, {10, 5, 6}),
};

std::string withoutCrs(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// An entity of another type, written between the faces.
std::string otherEntity(const std::string& type, const std::string& layer) {
  return "  0\r\n" + type + "\r\n  8\r\n" + layer + "\r\n 90\r\n2\r\n 10\r\n0\r\n 20\r\n0\r\n";
}

// kHill with `entity` standing before its faces.
std::string hillWith(const std::string& entity) {
  std::string text = dxfWithFaces(kHill);
  return text.insert(text.find("  0\r\n3DFACE"), entity);
}

// Everything a drop, Convert and Save leave that the user sees or gets.
struct Outcome {
  bool accepted = false;
  std::vector<std::string> said;  // captions and messages, in order
  int faceCount = 0;
  std::vector<double> faces;  // X, Y and Z of every valid slot
  std::string bmp, ter;

  bool operator==(const Outcome&) const = default;
};

class LineEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    port.onBoxWritten = [](BoxId box) {
      runCommand(box == gridBox ? kCommandGrid : kCommandVerticalScale);
    };
  }
  void TearDown() override { resetAppState(); }

  // Drops `bytes` as dir/name on a fresh state, then converts and saves.
  Outcome dropConvertSave(const std::string& name, const std::string& bytes) {
    resetAppState();
    port.events.clear();
    const std::string path = dir.file(name);
    EXPECT_TRUE(writeFileBytes(path, bytes));
    Outcome o;
    o.accepted = onFileDropped(path.c_str()).status == Status::kOk;
    if (o.accepted) {
      onConvert();
      onSave();
      o.faceCount = app.faceCount;
      for (const double* array : {app.faces.x, app.faces.y, app.faces.z})
        o.faces.insert(o.faces.end(), array, array + 4 * app.faceCount);
      const std::string stem = path.substr(0, path.rfind('.'));
      o.bmp = readFileBytes(stem + ".bmp");
      o.ter = readFileBytes(stem + ".ter");
      std::remove((stem + ".bmp").c_str());
      std::remove((stem + ".ter").c_str());
    }
    for (const RecordingPort::Event& e : port.events) {
      if (e.kind == "caption" || e.kind == "message") o.said.push_back(e.title + e.text);
    }
    return o;
  }

  TempDir dir;
  RecordingPort port;
};

// Each drawing is written with CR LF line ends; its LF-only form, the same
// bytes without their CRs, must give the very same outcome.
TEST_F(LineEnds, LfOnlyDrawingsGiveWhatTheirCrLfTwinsGive) {
  DxfStyle atLineStart;
  atLineStart.rightJustified = false;
  atLineStart.lowerCase = true;
  std::string unended = dxfWithFaces(kHill);
  unended.resize(unended.rfind(" 33\r\n") + 6);  // up to the last value's first digit
  const struct {
    const char* name;
    std::string crLf;
    const char* message;  // nullptr: accepted
    int faces;
  } cases[] = {
      // A lower-case marker, a handle reading 10 (taken for group code 10,
      // so X is read from the layer's code line), codes at line start and
      // right-justified, and a fourth corner that splits the entity.
      {"search quirks",
       "  0\r\n3dface\r\n  5\r\n10\r\n  8\r\n0\r\n10\r\n1.5\r\n 20\r\n2\r\n30\r\n3\r\n"
       " 11\r\n4\r\n21\r\n5\r\n 31\r\n6\r\n12\r\n7\r\n 22\r\n8\r\n32\r\n9\r\n"
       " 13\r\n10\r\n23\r\n11\r\n 33\r\n12\r\n  0\r\nEOF\r\n",
       nullptr, 2},
      {"codes at line start, small letters", dxfWithFaces(kHill, atLineStart), nullptr, 3},
      {"last value without a line end", unended, nullptr, 3},
      {"a value of more than 255 bytes",
       replaceAll(dxfWithFaces(kHill), " 31\r\n2\r\n", " 31\r\n" + std::string(300, ' ') + "2\r\n"),
       nullptr, 3},
      {"LWPOLYLINE only", hillWith(otherEntity("LWPOLYLINE", "0")), nullptr, 3},
      {"lwpolyline only", hillWith(otherEntity("lwpolyline", "0")), nullptr, 3},
      {"LWPOLYLINE and a POLYLINE",
       hillWith(otherEntity("LWPOLYLINE", "0") + otherEntity("POLYLINE", "0")), kTextPolyline, 0},
      {"polyline as a layer name", hillWith(otherEntity("LINE", "polyline")), kTextPolyline, 0},
      {"LWpolyline", hillWith(otherEntity("LWpolyline", "0")), kTextPolyline, 0},
      {"lwPOLYLINE", hillWith(otherEntity("lwPOLYLINE", "0")), kTextPolyline, 0},
      {"no face marker", "  0\r\nSECTION\r\n  0\r\nEOF\r\n", kTextUnprocessable, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome twin = dropConvertSave("drawing.dxf", c.crLf);
    const Outcome lf = dropConvertSave("drawing.dxf", withoutCrs(c.crLf));
    EXPECT_EQ(c.message == nullptr, twin.accepted);
    EXPECT_EQ(c.faces, twin.faceCount);
    if (c.message != nullptr) {
      EXPECT_EQ(std::string(kTextErrorTitle) + c.message, twin.said.back());
    } else {
      EXPECT_EQ(bitmapBytes(2), twin.bmp.size());
    }
    EXPECT_TRUE(twin == lf);
  }
}

// A drawing with a single CR is read as it stands: its lines end in LF, so
// it holds no face marker.
TEST_F(LineEnds, OneCrMakesTheFileBeReadAsItStands) {
  DxfStyle lfOnly;
  lfOnly.lineEnd = "\n";
  const std::string lf = dxfWithFaces(kHill, lfOnly);
  EXPECT_TRUE(dropConvertSave("plain.dxf", lf).accepted);
  for (const std::string& text : {"999\nstray\r\n" + lf, lf + "999\nstray\r"}) {
    const Outcome o = dropConvertSave("stray.dxf", text);
    EXPECT_FALSE(o.accepted);
    EXPECT_EQ(std::string(kTextErrorTitle) + kTextUnprocessable, o.said.back());
  }
}

// The drawings written by other programs (see SOURCES.md beside them), each
// copied into a scratch folder so that Save writes there.
TEST_F(LineEnds, ConvertsTheSharedDrawingsButThoseWithPolylines) {
  const std::string shared = sharedFixtureDir();
  if (shared.empty()) GTEST_SKIP() << kNoSharedDrawings;
  const struct {
    const char* file;
    bool refused;  // for its POLYLINE entities
  } cases[] = {
      {"zcad_teapot_r2000_crlf.dxf", false},
      {"lightwave_pinkegg_crlf.dxf", false},
      {"lightwave_pinkegg_lf.dxf", false},
      {"vision3d_linetest_r10_crlf.dxf", false},
      {"dxflib_3dface_r2007_crlf.dxf", false},
      {"bezitopo_tinytin_r2013_crlf.dxf", false},
      {"libredwg_gh109_blockfaces_r2013_crlf.dxf", false},
      {"libredwg_entities3d_r12_crlf.dxf", true},
      {"subsurface_shafts_small_lf.dxf", false},
      {"ezdxf_3dface_r2018_lf.dxf", false},
      {"gdal_3dface_min_lf.dxf", false},
      {"ezdxf_poli_all210_r12_lf.DXF", true},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.file);
  ASSERT_TRUE(sharedDrawingsPresent(shared, names));
  Outcome crLfEgg, lfEgg;
  int converted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome o = dropConvertSave(c.file, readFileBytes(shared + "/" + c.file));
    EXPECT_EQ(!c.refused, o.accepted);
    if (c.refused) {
      EXPECT_EQ(std::string(kTextErrorTitle) + kTextPolyline, o.said.back());
    } else {
      EXPECT_GT(o.faceCount, 0);
      EXPECT_EQ(bitmapBytes(2), o.bmp.size());
      EXPECT_FALSE(o.ter.empty());
      ++converted;
    }
    if (std::string(c.file) == "lightwave_pinkegg_crlf.dxf") crLfEgg = o;
    if (std::string(c.file) == "lightwave_pinkegg_lf.dxf") lfEgg = o;
  }
  EXPECT_EQ(10, converted);
  // Only the line ends tell the two eggs apart.
  EXPECT_EQ(crLfEgg.faces, lfEgg.faces);
  EXPECT_TRUE(crLfEgg.bmp == lfEgg.bmp);
  EXPECT_TRUE(crLfEgg.ter == lfEgg.ter);
  reportSharedDrawings("LineEnds", static_cast<int>(std::size(cases)));
}

}  // namespace
