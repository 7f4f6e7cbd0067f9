#include "app/save_targets.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::vector<OutputKind> kWithWorldFile = {OutputKind::kBitmap, OutputKind::kTerrain,
                                                OutputKind::kWorldFile};

std::vector<std::string> pathsOf(const std::vector<SaveTarget>& targets) {
  std::vector<std::string> paths;
  for (const SaveTarget& t : targets) paths.push_back(t.path);
  return paths;
}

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
      {"only the last dot counts",
       "a.b/c.d.dxf",
       "",
       {"a.b/c.d.bmp", "a.b/c.d.ter", "a.b/c.d.bpw"}},
      {"a bare extension", "/x/.dxf", "", {"/x/.bmp", "/x/.ter", "/x/.bpw"}},
      // Too short to lose three characters without reaching into the folder.
      {"short name", "/abc/de", "", {"/abc/de.bmp", "/abc/de.ter", "/abc/de.bpw"}},
      {"into a folder", "survey/site.dxf", "out", {"out/site.bmp", "out/site.ter", "out/site.bpw"}},
      {"folder with a slash",
       "/s/site.dxf",
       "out/",
       {"out/site.bmp", "out/site.ter", "out/site.bpw"}},
      {"folder at the root", "site.dxf", "/", {"/site.bmp", "/site.ter", "/site.bpw"}},
      {"folders with dots",
       "s.v/site.dxf",
       "o.d",
       {"o.d/site.bmp", "o.d/site.ter", "o.d/site.bpw"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveRequest request;
    request.outputDir = c.outputDir;
    request.kinds = kWithWorldFile;
    const std::vector<SaveTarget> targets = saveTargets(c.drawing, request);
    EXPECT_EQ(c.paths, pathsOf(targets));
    ASSERT_EQ(3u, targets.size());
    EXPECT_EQ(OutputKind::kBitmap, targets[0].kind);
    EXPECT_EQ(OutputKind::kTerrain, targets[1].kind);
    EXPECT_EQ(OutputKind::kWorldFile, targets[2].kind);
  }
}

// The window's Save: the bitmap, then the terrain file; the files follow
// the order asked for, each once.
TEST(SaveTargets, WritesTheKindsAskedForInTheirOrderEachOnce) {
  EXPECT_EQ((std::vector<std::string>{"site.bmp", "site.ter"}),
            pathsOf(saveTargets("site.dxf", SaveRequest{})));
  SaveRequest request;
  request.kinds = {OutputKind::kWorldFile, OutputKind::kTerrain, OutputKind::kWorldFile};
  EXPECT_EQ((std::vector<std::string>{"site.bpw", "site.ter"}),
            pathsOf(saveTargets("site.dxf", request)));
}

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
}

}  // namespace
