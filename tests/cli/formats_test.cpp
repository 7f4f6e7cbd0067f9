// orvalis-convert's choice of formats: --format and --epsg read and
// checked, the files written in Save's order whatever the list's, the
// JSON's heights and import figures, and the warning of a terrain file that
// stores points at its ceiling.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/save_targets.h"
#include "core/cli_texts.h"
#include "tests/app/saved_files.h"
#include "tests/cli/convert_fixture.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

namespace {

// A 10 x 10 site 500 above the datum: at N = 1 its points pass even the
// terrain file's coarse scale, 500 / (10 / 256) x 8 = 102400.
std::string highSite() {
  return dxfWithFaces({quad({0, 0, 500}, {10, 0, 501}, {10, 10, 503}, {0, 10, 502})});
}

// Points of a terrain file stored at its ceiling.
int64_t pointsAtCeiling(const std::string& terrain) {
  int64_t count = 0;
  // Reads two-byte values from offset 48 up to, but not into, the last 6 bytes; a pair counts when
  // its bytes are 0xFF then 0x7F, which read low byte first is 0x7FFF = 32767, the largest signed
  // 16-bit value.
  for (size_t at = 48; at + 1 < terrain.size() - 6; at += 2)
    count += static_cast<unsigned char>(terrain[at]) == 0xFF &&
             static_cast<unsigned char>(terrain[at + 1]) == 0x7F;
  return count;
}

// The warning for `points` clipped in `path`, as this build words it.
std::string clippedWarning(const std::string& path, int64_t points, bool japanese) {
  // The base text is chosen by language; a build that writes GeoTIFF adds its own sentence below,
  // so the expected warning matches this build's wording exactly.
  std::string text = japanese ? kCliTerrainClippedJapanese : kCliTerrainClipped;
  if (outputKindBuilt(OutputKind::kGeoTiff))
    text += japanese ? kCliTerrainClippedGeoTiffJapanese : kCliTerrainClippedGeoTiff;
  // Only the first {path} and the first {points} are filled in; the lengths 6 and 8 are those of
  // the placeholders themselves.
  text.replace(text.find("{path}"), 6, path);
  text.replace(text.find("{points}"), 8, std::to_string(points));
  // The program's name in front and the newline after make this the whole expected line on
  // standard error.
  return "orvalis-convert: " + text + "\n";
}

TEST_F(OrvalisConvert, FormatAndEpsgUsageErrorsGiveStatusTwoAndDoNothing) {
  // Read once, so that cases about --epsg codes are skipped in a build that cannot write tif.
  const bool tif = outputKindBuilt(OutputKind::kGeoTiff);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // part of the error line
    // True when the case is reachable only with tif built; otherwise the run stops earlier with
    // "this build cannot write tif".
    bool needsTif;
  } cases[] = {
      {"empty list", {"--format", "", "hill.dxf"}, "--format \"\" holds an empty entry", false},
      {"empty entry", {"--format", "ter,,bmp", "hill.dxf"}, "holds an empty entry", false},
      {"trailing comma", {"--format=ter,", "hill.dxf"}, "holds an empty entry", false},
      {"unknown format", {"--format", "ter,jpg", "hill.dxf"}, "unknown format \"jpg\"", false},
      {"names in small letters only", {"--format", "R16", "hill.dxf"}, "unknown format", false},
      {"the world file is no format", {"--format", "bpw", "hill.dxf"}, "unknown format", false},
      {"format without its value", {"hill.dxf", "--format"}, "needs a value", false},
      {"world file without the bitmap",
       {"--format", "ter", "--world-file", "hill.dxf"},
       "add bmp to --format",
       false},
      {"code without the GeoTIFF",
       {"--format", "r16", "--epsg", "32633", "hill.dxf"},
       "add tif to --format",
       false},
      {"code by default", {"--epsg", "32633", "hill.dxf"}, "add tif to --format", false},
      {"code not a number",
       {"--format", "tif", "--epsg", "32633x", "hill.dxf"},
       "--epsg needs an EPSG code",
       true},
      {"code 0", {"--format", "tif", "--epsg", "0", "hill.dxf"}, "--epsg needs an EPSG code", true},
      {"code of a vertical system",
       {"--format", "tif", "--epsg", "5703", "hill.dxf"},
       "unknown EPSG code 5703",
       true},
      {"code of nothing",
       {"--format", "tif", "--epsg", "65000", "hill.dxf"},
       "unknown EPSG code 65000",
       true},
      {"steps and a format",
       {"--format", "r16", "--steps", "drop=hill.dxf;convert;save"},
       "--format, --epsg",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsTif && !tif) continue;
    const Outcome r = run(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    // The error line must begin the output, starting with the program's name at offset 0.
    EXPECT_EQ(0u, r.err.find("orvalis-convert: ")) << r.err;
    // The expected text is sought only in the first line, so that the usage text printed after it
    // cannot satisfy the check.
    EXPECT_NE(std::string::npos, r.err.substr(0, r.err.find('\n')).find(c.error)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("usage: orvalis-convert")) << r.err;
  }
  // No case, including the ones with a valid drawing named, may leave any output file of any
  // format beside hill.dxf.
  for (OutputKind kind : kSaveOrder) {
    EXPECT_FALSE(fileExists(dir.file(std::string("hill.") + outputExtension(kind))));
  }

  // The help names the formats this build writes, and only those.
  const Outcome help = run({"--help"});
  EXPECT_EQ(0, help.status);
  for (OutputKind kind : kSaveOrder) {
    if (kind == OutputKind::kWorldFile) continue;
    // Each built format appears in the help as its extension after 27 spaces and before two more;
    // the world file is skipped because it is not a format.
    const std::string line = std::string(27, ' ') + outputExtension(kind) + "  ";
    EXPECT_EQ(outputKindBuilt(kind), help.out.find(line) != std::string::npos) << line;
  }
  // --epsg is listed exactly when tif is built.
  EXPECT_EQ(tif, help.out.find("--epsg CODE") != std::string::npos);
  for (const char* field : {"height_min", "ter_clipped", "unity", "position_y", "location_z"})
    EXPECT_NE(std::string::npos, help.out.find(field)) << field;
  // In a build without tif, asking for it is still a usage error, with its own message.
  if (!tif) {
    const Outcome lacking = run({"--format", "tif", "hill.dxf"});
    EXPECT_EQ(2, lacking.status);
    EXPECT_EQ(0u, lacking.err.find("orvalis-convert: this build cannot write tif"));
  }
}

// Whatever the order of --format, the files are written, named and
// reported in Save's order; ter,bmp is today's Save to the byte.
TEST_F(OrvalisConvert, FormatsAreWrittenInSavesOrderWhateverTheListsOrder) {
  // A default run gives the reference files that the list bmp,ter, repeated entry included, must
  // reproduce byte for byte.
  ASSERT_EQ(0, run({"-q", "hill.dxf"}).status);
  const std::string bitmap = readFileBytes(dir.file("hill.bmp"));
  const std::string terrain = readFileBytes(dir.file("hill.ter"));
  const Outcome same = run({"--format", "bmp,ter,bmp", "hill.dxf"});
  EXPECT_EQ(0, same.status);
  // The files are named in Save's order, bitmap first, even though the list puts the terrain file
  // second.
  EXPECT_EQ("hill.dxf: 3 faces, grid 513 x 513, cell 0.03906, saved hill.bmp and hill.ter",
            resultLineStart(same.out));
  EXPECT_EQ(bitmap, readFileBytes(dir.file("hill.bmp")));
  EXPECT_EQ(terrain, readFileBytes(dir.file("hill.ter")));

  // Each order, with or without a repeat, must report ter before r16 and write each file once.
  for (const char* list : {"r16,ter", "ter,r16", "r16,ter,r16"}) {
    SCOPED_TRACE(list);
    const Outcome r = run({"--json", "--format", list, "hill.dxf"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    // Parsing without exceptions: bad output yields a discarded value, so the checks below fail
    // instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_EQ(nlohmann::json({"hill.ter", "hill.r16"}), j["written"]);
    EXPECT_EQ(terrainBytes(2), readFileBytes(dir.file("hill.ter")).size());
    // Two bytes per grid point: 2 x 513 x 513 = 526338 bytes at N = 2.
    EXPECT_EQ(2u * 513 * 513, readFileBytes(dir.file("hill.r16")).size());
  }
  // The trace shows the window's Japanese caption for the r16 save, with its trailing padding.
  const Outcome traced = run({"--trace", "--format", "r16", "hill.dxf"});
  EXPECT_NE(std::string::npos,
            traced.out.find(std::string("caption\t") + "r16を保存しました。（hill.r16）      　\n"))
      << traced.out;
}

TEST_F(OrvalisConvert, JsonGivesTheHeightsAndTheImportFigures) {
  // hill: heights 1 to 6 over 20 x 10 at N = 2.
  Outcome r = run({"--json", "--format", "r16", "hill.dxf"});
  nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(j.is_object()) << r.out;
  // The heights are sampled from the faces, so they lie within the drawing's 1 to 6 and must
  // differ.
  const double min = j["height_min"].get<double>();
  const double max = j["height_max"].get<double>();
  EXPECT_GE(min, 1.0);
  EXPECT_LT(min, max);
  EXPECT_LE(max, 6.0);
  EXPECT_EQ(0, j["ter_clipped"]);
  // Without -f the drawing is taken to be in metres.
  EXPECT_EQ(1.0, j["metres_per_unit"].get<double>());
  const double cell = j["cell_size"].get<double>();
  // Unity's width and length span the 512 cells between the 513 points, not the points themselves.
  EXPECT_EQ(512 * cell, j["unity"]["width"].get<double>());
  EXPECT_EQ(512 * cell, j["unity"]["length"].get<double>());
  EXPECT_EQ(max - min, j["unity"]["height"].get<double>());
  EXPECT_EQ(min, j["unity"]["position_y"].get<double>());
  // Unreal's horizontal scale is the cell size in centimetres.
  EXPECT_EQ(cell * 100, j["unreal"]["scale_x"].get<double>());
  EXPECT_EQ(cell * 100, j["unreal"]["scale_y"].get<double>());
  EXPECT_GT(j["unreal"]["scale_z"].get<double>(), 0.0);
  EXPECT_GT(j["unreal"]["location_z"].get<double>(), min * 100);

  // A drawing in millimetres under FIX: the figures in metres.
  ASSERT_TRUE(writeFileBytes(
      dir.file("mm.dxf"), dxfWithFaces({triangle({0, 0, 100}, {9000, 0, 200}, {0, 9000, 300})})));
  // Under -f the millimetre drawing is scaled to metres: width 512 x 100 x 0.001 = 51.2, and
  // scale_x 100 x 100 x 0.001 = 10.
  r = run({"--json", "-f", "--format", "r16", "mm.dxf"});
  j = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_EQ(0.001, j["metres_per_unit"].get<double>());
  EXPECT_EQ(100.0, j["cell_size"].get<double>());
  EXPECT_EQ(512 * 100.0 * 0.001, j["unity"]["width"].get<double>());
  EXPECT_EQ(100.0 * 100 * 0.001, j["unreal"]["scale_x"].get<double>());

  // FIX in metres leaves a drawing far from (0, 0) off the grid: no face
  // covers a cell, and there is no range of heights.
  ASSERT_TRUE(writeFileBytes(
      dir.file("far.dxf"), dxfWithFaces({triangle({100, 100, 1}, {110, 100, 2}, {100, 110, 3})})));
  r = run({"--json", "-f", "--format", "r16", "far.dxf"});
  j = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_EQ("saved", j["status"]);
  // With no face covering a cell there is no height range, so both figures are null rather than
  // numbers.
  EXPECT_TRUE(j["height_min"].is_null());
  EXPECT_TRUE(j["height_max"].is_null());
  // The r16 file is still written, all 2 x 513 x 513 bytes zero.
  EXPECT_EQ(std::string(2u * 513 * 513, '\0'), readFileBytes(dir.file("far.r16")));
}

// A small site high above the datum: the terrain file stores its points at
// its ceiling, and says so once on standard error, in the user's language.
TEST_F(OrvalisConvert, ATerrainFileAtItsCeilingIsToldOnce) {
  ASSERT_TRUE(writeFileBytes(dir.file("high.dxf"), highSite()));
  // N = 1 gives a 257 x 257 grid, 66049 points, at the coarsest scale.
  Outcome r = run({"--json", "-n", "1", "high.dxf"});
  EXPECT_EQ(0, r.status);
  const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
  const int64_t clipped = pointsAtCeiling(readFileBytes(dir.file("high.ter")));
  // More than 62500 of the 66049 points must be clipped for the test to show the case at all.
  EXPECT_GT(clipped, 250 * 250);
  // The count in the JSON must equal the points found at the ceiling in the file itself.
  EXPECT_EQ(clipped, j["ter_clipped"].get<int64_t>());
  // With --json, standard error holds the warning and nothing else.
  EXPECT_EQ(clippedWarning("high.ter", clipped, false), r.err);

  // The warning must survive -q, the Japanese locale, an output folder and steps mode, and be
  // absent when no terrain file is written or nothing is clipped.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<EnvVar> env;
    std::string err;
  } cases[] = {
      {"Japanese",
       {"-n", "1", "high.dxf"},
       {{"LC_ALL", "ja_JP.UTF-8"}},
       clippedWarning("high.ter", clipped, true)},
      {"quiet", {"-q", "-n", "1", "high.dxf"}, {}, clippedWarning("high.ter", clipped, false)},
      {"in a folder",
       {"-n", "1", "-o", "sub", "high.dxf"},
       {},
       clippedWarning("sub/high.ter", clipped, false)},
      {"steps",
       {"--steps", "grid=1;drop=high.dxf;convert;save"},
       {},
       clippedWarning("high.ter", clipped, false)},
      {"no terrain file written", {"-n", "1", "--format", "bmp,r16", "high.dxf"}, {}, ""},
      {"nothing clipped", {"-n", "1", "hill.dxf"}, {}, ""},
  };
  // The output folder must exist beforehand, since a missing -o folder is a usage error.
  ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r = run(c.args, c.env);
    EXPECT_EQ(0, r.status);
    // The whole of standard error is compared, so a repeated warning would fail the case.
    EXPECT_EQ(c.err, r.err);
  }
}

}  // namespace
