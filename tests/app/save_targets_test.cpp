/*
 * Checks how saveTargets names and orders a Save's files from a drawing path and a SaveRequest,
 * how heightFormatNamed and heightsTarget choose the format of "Save heights as…", and how
 * findSaveClash finds a file that two drawings would both write. Most tests are case tables run
 * under SCOPED_TRACE, each row a request and the paths expected back. Only the encoder and "Save
 * heights as…" rows read outputKindBuilt; the naming and the ordering of paths are the same in
 * every build.
 */
#include "app/save_targets.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// These three kinds are already in Save's order, so a correct result lists its paths in the order
// the rows give them.
const std::vector<OutputKind> kWithWorldFile = {OutputKind::kBitmap, OutputKind::kTerrain,
                                                OutputKind::kWorldFile};

// Keeps only the paths, so a whole result compares with one EXPECT_EQ; the kinds are checked
// separately where they matter.
std::vector<std::string> pathsOf(const std::vector<SaveTarget>& targets) {
  std::vector<std::string> paths;
  for (const SaveTarget& t : targets) paths.push_back(t.path);
  return paths;
}

// The stem is the file name up to its last dot, with its case kept: "a.b/c.d.dxf" gives "a.b/c.d"
// plus each ending, and a name with no dot keeps all of it. An outputDir replaces the drawing's
// folder, with or without a trailing separator.
TEST(SaveTargets, NamesEachFileAfterTheDrawingBesideItOrInTheFolder) {
  const struct {
    const char* name;
    std::string drawing;
    std::string outputDir;
    std::vector<std::string> paths;  // bitmap, terrain file, world file
  } cases[] = {
    {"beside", "site.dxf", "", {"site.bmp", "site.ter", "site.bpw"}},
    {"any case", "sub/Site.DxF", "", {"sub/Site.bmp", "sub/Site.ter", "sub/Site.bpw"}},
    {"saved before", "/a/site.ter", "", {"/a/site.bmp", "/a/site.ter", "/a/site.bpw"}},
    {"only the last dot counts", "a.b/c.d.dxf", "", {"a.b/c.d.bmp", "a.b/c.d.ter", "a.b/c.d.bpw"}},
    {"a bare extension", "/x/.dxf", "", {"/x/.bmp", "/x/.ter", "/x/.bpw"}},
    // Too short to lose three characters without reaching into the folder.
    {"short name", "/abc/de", "", {"/abc/de.bmp", "/abc/de.ter", "/abc/de.bpw"}},
    {"into a folder", "survey/site.dxf", "out", {"out/site.bmp", "out/site.ter", "out/site.bpw"}},
    {"folder with a slash",
     "/s/site.dxf",
     "out/",
     {"out/site.bmp", "out/site.ter", "out/site.bpw"}},
    {"folder at the root", "site.dxf", "/", {"/site.bmp", "/site.ter", "/site.bpw"}},
    {"folders with dots", "s.v/site.dxf", "o.d", {"o.d/site.bmp", "o.d/site.ter", "o.d/site.bpw"}},
#if defined(_WIN32)
    // Windows' separators, a drive, and a drive's current folder.
    {"Windows' separators",
     "C:\\s.v\\site.dxf",
     "D:\\out\\",
     {"D:\\out\\site.bmp", "D:\\out\\site.ter", "D:\\out\\site.bpw"}},
    {"a drive's current folder", "C:site.dxf", "D:", {"D:site.bmp", "D:site.ter", "D:site.bpw"}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveRequest request;
    request.outputDir = c.outputDir;
    request.kinds = kWithWorldFile;
    const std::vector<SaveTarget> targets = saveTargets(c.drawing, request);
    EXPECT_EQ(c.paths, pathsOf(targets));
    // This is an ASSERT, so a short result ends the row before targets[1] or targets[2] is read.
    ASSERT_EQ(3u, targets.size());
    EXPECT_EQ(OutputKind::kBitmap, targets[0].kind);
    EXPECT_EQ(OutputKind::kTerrain, targets[1].kind);
    EXPECT_EQ(OutputKind::kWorldFile, targets[2].kind);
  }
}

// The window's Save: the bitmap, then the terrain file; any other choice
// in Save's own order, whatever order it was asked in, each file once.
TEST(SaveTargets, WritesTheKindsAskedForInSavesOrderEachOnce) {
  // A default SaveRequest writes the bitmap and the terrain file, with no world file.
  EXPECT_EQ((std::vector<std::string>{"site.bmp", "site.ter"}),
            pathsOf(saveTargets("site.dxf", SaveRequest{})));
  SaveRequest request;
  // The world file is asked for twice and before the terrain file, yet it comes back once and
  // after it.
  request.kinds = {OutputKind::kWorldFile, OutputKind::kTerrain, OutputKind::kWorldFile};
  EXPECT_EQ((std::vector<std::string>{"site.ter", "site.bpw"}),
            pathsOf(saveTargets("site.dxf", request)));
  // PNG and GeoTIFF paths are listed even in a build that cannot write them; only their encoders
  // reflect the build.
  request.kinds = {OutputKind::kGeoTiff,   OutputKind::kRawLevels, OutputKind::kPng,
                   OutputKind::kWorldFile, OutputKind::kTerrain,   OutputKind::kBitmap};
  EXPECT_EQ((std::vector<std::string>{"site.bmp", "site.ter", "site.bpw", "site.png", "site.r16",
                                      "site.tif"}),
            pathsOf(saveTargets("site.dxf", request)));
}

// The PNG and the GeoTIFF carry this build's encoders, where it has them;
// the EPSG code goes to the GeoTIFF alone.
TEST(SaveTargets, HeightImagesCarryTheBuildsEncodersAndTheGeoTiffItsCode) {
  SaveRequest request;
  request.kinds = {OutputKind::kBitmap, OutputKind::kTerrain, OutputKind::kPng,
                   OutputKind::kRawLevels, OutputKind::kGeoTiff};
  // Any non-zero code will do here; only the GeoTIFF target may carry it, and every other target
  // keeps 0.
  request.epsg = 32633;
  for (const SaveTarget& t : saveTargets("site.dxf", request)) {
    SCOPED_TRACE(t.path);
    const bool encoded = t.kind == OutputKind::kPng || t.kind == OutputKind::kGeoTiff;
    // A target has an encoder only if it is a built PNG or GeoTIFF; the bitmap, terrain and RAW
    // targets have a null encode.
    EXPECT_EQ(encoded && outputKindBuilt(t.kind), t.encode != nullptr);
    EXPECT_EQ(t.kind == OutputKind::kGeoTiff ? 32633 : 0, t.epsg);
  }
#ifdef ORVALIS_HAVE_EXPORT
  EXPECT_TRUE(outputKindBuilt(OutputKind::kPng));
  EXPECT_TRUE(outputKindBuilt(OutputKind::kGeoTiff));
#else
  EXPECT_FALSE(outputKindBuilt(OutputKind::kPng));
  EXPECT_FALSE(outputKindBuilt(OutputKind::kGeoTiff));
#endif
  EXPECT_TRUE(outputKindBuilt(OutputKind::kRawLevels));
}

// heightFormatNamed matches only the exact lower-case ending, without its dot, whatever the build.
// On no match it returns false and leaves the out-parameter alone. "bpw" belongs to the world file
// and is refused.
TEST(SaveTargets, FormatsAreNamedByTheirEndings) {
  const struct {
    const char* name;
    bool named;
    OutputKind kind;
  } cases[] = {
      {"ter", true, OutputKind::kTerrain}, {"bmp", true, OutputKind::kBitmap},
      {"png", true, OutputKind::kPng},     {"r16", true, OutputKind::kRawLevels},
      {"tif", true, OutputKind::kGeoTiff}, {"bpw", false, OutputKind::kBitmap},
      {"PNG", false, OutputKind::kBitmap}, {"tiff", false, OutputKind::kBitmap},
      {"", false, OutputKind::kBitmap},    {"raw", false, OutputKind::kBitmap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded with kBitmap so that an untouched out-parameter shows: every refused row expects
    // kBitmap back.
    OutputKind kind = OutputKind::kBitmap;
    EXPECT_EQ(c.named, heightFormatNamed(c.name, &kind));
    EXPECT_EQ(c.kind, kind);
  }
}

// "Save heights as…": the name's ending chooses the format when it names
// one; otherwise the filter does, and its ending is added.
TEST(SaveTargets, SaveHeightsAsTakesTheFormatFromTheNameOrTheFilter) {
  // Unlike heightFormatNamed, this matches an ending in any case and honours the build. An ending
  // that names no writable format is kept and the filter's ending is appended: "site.txt" filtered
  // as bitmap becomes "site.txt.bmp". A dot that appears only in a folder counts as no ending.
  const bool tif = outputKindBuilt(OutputKind::kGeoTiff);
  const struct {
    const char* name;
    std::string path;
    OutputKind filtered;
    std::string written;
    OutputKind kind;
  } cases[] = {
      {"ending of the filter", "out/site.r16", OutputKind::kRawLevels, "out/site.r16",
       OutputKind::kRawLevels},
      {"no ending", "out/site", OutputKind::kRawLevels, "out/site.r16", OutputKind::kRawLevels},
      {"another format's ending", "site.ter", OutputKind::kRawLevels, "site.ter",
       OutputKind::kTerrain},
      {"in capitals", "SITE.BMP", OutputKind::kRawLevels, "SITE.BMP", OutputKind::kBitmap},
      {"a dot in a folder only", "a.b/site", OutputKind::kTerrain, "a.b/site.ter",
       OutputKind::kTerrain},
      {"an ending of no format", "site.txt", OutputKind::kBitmap, "site.txt.bmp",
       OutputKind::kBitmap},
      {"the world file's", "site.bpw", OutputKind::kBitmap, "site.bpw.bmp", OutputKind::kBitmap},
      // A format this build lacks cannot be chosen by its ending either.
      {"GeoTIFF", "site.tif", OutputKind::kRawLevels, tif ? "site.tif" : "site.tif.r16",
       tif ? OutputKind::kGeoTiff : OutputKind::kRawLevels},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SaveTarget target = heightsTarget(c.path, c.filtered);
    EXPECT_EQ(c.written, target.path);
    EXPECT_EQ(c.kind, target.kind);
    // heightsTarget never sets an EPSG code, not even for the GeoTIFF row.
    EXPECT_EQ(0, target.epsg);
  }
}

// findSaveClash returns the first path two drawings would share, here the bitmap since it comes
// first in Save's order, or "" when there is none. With an output folder, the same stem clashes
// whatever its folder. Beside the drawings, only one folder with one stem clashes.
TEST(SaveTargets, FindsTwoDrawingsSavedUnderOneName) {
  const struct {
    const char* name;
    std::vector<std::string> drawings;
    std::string outputDir;
    std::string clash;  // "" when none
  } cases[] = {
      {"one folder, one name", {"a/hill.dxf", "b/hill.dxf"}, "out", "out/hill.bmp"},
      {"the same drawing twice", {"hill.dxf", "./hill.dxf"}, "out", "out/hill.bmp"},
      {"names that differ in case only", {"x.DXF", "x.dxf"}, "out", "out/x.bmp"},
      {"the third clashes with the first", {"a.dxf", "b.dxf", "s/a.dxf"}, "out", "out/a.bmp"},
      {"different names", {"a/hill.dxf", "b/dale.dxf"}, "out", ""},
      {"beside different drawings", {"a/hill.dxf", "b/hill.dxf"}, "", ""},
      {"beside one drawing twice", {"hill.dxf", "hill.dxf"}, "", "hill.bmp"},
      {"one drawing", {"hill.dxf"}, "out", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveRequest request;
    request.outputDir = c.outputDir;
    request.kinds = kWithWorldFile;
    EXPECT_EQ(c.clash, findSaveClash(c.drawings, request));
  }
  // Every file counts, whichever formats are chosen.
  SaveRequest heights;
  heights.outputDir = "out";
  heights.kinds = {OutputKind::kRawLevels};
  // With RAW levels alone the clash is on the .r16 file, so the check follows the chosen kinds.
  EXPECT_EQ("out/hill.r16", findSaveClash({"a/hill.dxf", "b/hill.dxf"}, heights));
}

}  // namespace
