// orvalis-convert run as a separate program on small drawings: the files it
// writes, its output and its exit status.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/texts.h"
#include "tests/app/saved_files.h"
#include "tests/cli/convert_fixture.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

namespace {

uint32_t littleEndian32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(OrvalisConvert, ConvertsEachDrawingBesideItself) {
  ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
  ASSERT_TRUE(writeFileBytes(dir.file("sub/Two.DXF"), hill));
  // Relative paths are taken from the current folder.
  Outcome r = run({"hill.dxf", "sub/Two.DXF"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);  // not a terminal: no progress
  for (const char* stem : {"hill", "sub/Two"}) {
    SCOPED_TRACE(stem);
    EXPECT_EQ(bitmapBytes(2), readFileBytes(dir.file(std::string(stem) + ".bmp")).size());
    EXPECT_EQ(terrainBytes(2), readFileBytes(dir.file(std::string(stem) + ".ter")).size());
  }
  // One line per drawing; the cell is 20 / 512 with 4 significant digits.
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(r.out.substr(at, end - at));
  }
  ASSERT_EQ(2u, lines.size()) << r.out;
  EXPECT_EQ("hill.dxf: 3 faces, grid 513 x 513, cell 0.03906, saved hill.bmp and hill.ter",
            resultLineStart(lines[0]));
  EXPECT_EQ("sub/Two.DXF: 3 faces, grid 513 x 513, cell 0.03906, saved sub/Two.bmp and sub/Two.ter",
            resultLineStart(lines[1]));
  EXPECT_EQ(" s)", lines[0].substr(lines[0].size() - 3));

  r = run({"-q", "-n", "1", "hill.dxf"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(bitmapBytes(1), readFileBytes(dir.file("hill.bmp")).size());
}

TEST_F(OrvalisConvert, TraceShowsEveryWindowOperationInOrder) {
  // -n 12 is corrected to 8 at the drop; A writes the vertical-scale box.
  Outcome r = run({"--trace", "-n", "12", "-f", "-a", "hill.dxf"});
  EXPECT_EQ(0, r.status);
  std::string expected = std::string("box\tgrid\t8\n") + "caption\t" + kTextPleaseWait + "\n" +
                         "caption\t" + filled(kTextFaceCount, "3") + "\n" + "caption\t" +
                         kTextFixedMetres + "\n" + "caption\t" + kTextPleaseWait + "\n" +
                         "caption\t" + kTextConverted + "\n" +
                         // maxZ 6 / cellSize 0.1 x 4 / 8 / 255
                         "box\tvscale\t0.1176\n" + "caption\t" + kTextSaving + "\n" + "caption\t" +
                         filled(kTextSaved, "hill.ter") + "\n";
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ(bitmapBytes(8), readFileBytes(dir.file("hill.bmp")).size());
}

TEST_F(OrvalisConvert, StepsRunAsGiven) {
  ASSERT_TRUE(writeFileBytes(dir.file("other.dxf"), hill));
  Outcome r = run({"--trace", "--steps",
                   "save;drop=hill.dxf;grid=3;convert;vscale=50;drop=notes.txt;convert;save;"
                   "preview=view.bmp;drop=other.dxf;grid=0;fix"});
  EXPECT_EQ(1, r.status);  // the refused drop and the Save before Convert
  std::string expected = std::string("caption\t") + kTextSaveNeedsConvert + "\n" +  // save
                         "caption\t" + kTextPleaseWait + "\n" +                     // drop=hill.dxf
                         "caption\t" + filled(kTextFaceCount, "3") + "\n" +         //
                         "caption\t" + kTextPleaseWait + "\n" +            // convert (grid 3 kept)
                         "caption\t" + kTextConverted + "\n" +             //
                         "message\t" + kTextErrorTitle + "\t" +            // drop=notes.txt
                         "このファイルはDxfデータではありません。\\n\n" +  //
                         "caption\t" + kTextPleaseWait + "\n" +  // convert: the earlier drawing
                         "caption\t" + kTextConverted + "\n" +   //
                         "caption\t" + kTextSaving + "\n" +      // save: beside it
                         "caption\t" + filled(kTextSaved, "hill.ter") + "\n" +  //
                         "caption\t" + kTextPleaseWait + "\n" +                 // drop=other.dxf
                         "caption\t" + filled(kTextFaceCount, "3") + "\n" +     //
                         "caption\t" + kTextFixedMetres + "\n";  // grid=0 leaves N; fix
  EXPECT_EQ(expected, r.out);
  // One error line each for the Save before Convert and the refused drop,
  // and no result lines: the trace is standard output's whole content.
  EXPECT_EQ(std::string("orvalis-convert: ") + englishReason(Status::kNotReady) + "\n" +
                "orvalis-convert: notes.txt: " + englishReason(Status::kNotDxf) + "\n",
            r.err);
  // Saved after a drop that was refused: still beside hill.dxf, at N = 3.
  EXPECT_EQ(bitmapBytes(3), readFileBytes(dir.file("hill.bmp")).size());
  EXPECT_FALSE(fileExists(dir.file("notes.bmp")));
  EXPECT_FALSE(fileExists(dir.file("other.bmp")));

  std::string preview = readFileBytes(dir.file("view.bmp"));
  ASSERT_EQ(397890u, preview.size());
  EXPECT_EQ("BM", preview.substr(0, 2));
  EXPECT_EQ(397890u, littleEndian32(preview, 2));  // file size
  EXPECT_EQ(54u, littleEndian32(preview, 10));     // offset of the pixels
}

TEST_F(OrvalisConvert, FailuresGiveStatusOneAndNameTheDrawing) {
  ASSERT_TRUE(writeFileBytes(dir.file("point.dxf"),
                             dxfWithFaces({triangle({2, 3, 1}, {2, 3, 4}, {2, 3, 9})})));
  ASSERT_TRUE(writeFileBytes(dir.file("lines.dxf"), hill + "999\r\nPOLYLINE\r\n"));
  ASSERT_EQ(0, mkdir(dir.file("blocked.bmp").c_str(), 0755));
  ASSERT_TRUE(writeFileBytes(dir.file("blocked.dxf"), hill));
  const std::string english = "orvalis-convert: ";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // the whole of standard error, or its start when `whole` is false
    bool whole;
  } cases[] = {
      {"not a drawing",
       {"hill.dxf", "notes.txt"},
       english + "notes.txt: " + englishReason(Status::kNotDxf) + "\n",
       true},
      {"missing",
       {"missing.dxf"},
       english + "missing.dxf: cannot read the drawing: No such file or directory\n",
       true},
      {"polyline",
       {"lines.dxf"},
       english + "lines.dxf: " + englishReason(Status::kPolyline) + "\n",
       true},
      {"no range",
       {"point.dxf"},
       english + "point.dxf: " + englishReason(Status::kBadRange) + "\n",
       true},
      // The failed file is named, never a drawing or a temporary file.
      {"cannot write", {"blocked.dxf"}, english + "blocked.bmp: ", false},
      {"preview cannot be written",
       {"-q", "-p", "sub/none/view.bmp", "hill.dxf"},
       english + "cannot write the preview sub/none/view.bmp: No such file or directory\n",
       true},
      {"steps: save failed",
       {"--steps", "drop=blocked.dxf;convert;save"},
       english + "blocked.bmp: ",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(c.args);
    EXPECT_EQ(1, r.status);
    if (c.whole) {
      EXPECT_EQ(c.error, r.err);
    } else {
      EXPECT_EQ(0u, r.err.find(c.error)) << r.err;
      EXPECT_EQ(" (earlier files kept)\n", r.err.substr(r.err.size() - 22)) << r.err;
      EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << "one line";
    }
    // Only saved drawings have a result line.
    EXPECT_EQ(c.args[0] == "hill.dxf", r.out.find("hill.dxf: 3 faces") == 0) << r.out;
  }
  EXPECT_TRUE(fileExists(dir.file("hill.ter")));  // the good drawing beside a bad one
  for (const char* file : {"point.bmp", "point.ter", "lines.bmp", "lines.ter"}) {
    EXPECT_FALSE(fileExists(dir.file(file))) << file;
  }
}

TEST_F(OrvalisConvert, ReasonsFollowTheLocale) {
  ASSERT_EQ(0, mkdir(dir.file("blocked.bmp").c_str(), 0755));
  ASSERT_TRUE(writeFileBytes(dir.file("blocked.dxf"), hill));
  ASSERT_TRUE(writeFileBytes(dir.file("lines.dxf"), "0\r\nPOLYLINE\r\n0\r\nEOF\r\n"));
  const std::string japaneseNotDxf = "x.txt: このファイルはDxfデータではありません。\n";
  const std::string englishNotDxf = std::string("x.txt: ") + englishReason(Status::kNotDxf) + "\n";
  const struct {
    const char* name;
    std::vector<EnvVar> env;
    std::vector<std::string> args;
    std::string error;  // standard error after "orvalis-convert: "
  } cases[] = {
      {"LANG alone", {{"LC_ALL", nullptr}, {"LANG", "ja_JP.UTF-8"}}, {"x.txt"}, japaneseNotDxf},
      {"LC_ALL first", {{"LC_ALL", "C.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, {"x.txt"}, englishNotDxf},
      {"LC_MESSAGES before LANG",
       {{"LC_ALL", ""}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "C"}},
       {"x.txt"},
       japaneseNotDxf},
      {"empty LC_MESSAGES skipped",
       {{"LC_ALL", nullptr}, {"LC_MESSAGES", ""}, {"LANG", "ja"}},
       {"x.txt"},
       japaneseNotDxf},
      {"another language", {{"LC_ALL", "de_DE.UTF-8"}}, {"x.txt"}, englishNotDxf},
      // The window's two-line message on one line.
      {"polyline",
       {{"LC_ALL", "ja_JP.UTF-8"}},
       {"lines.dxf"},
       "lines.dxf: POLYLINE形式のDxfには対応してません Dxfオプションは3DFACEにしてください。\n"},
      {"failed save",
       {{"LC_ALL", "ja_JP.UTF-8"}},
       {"blocked.dxf"},
       "保存できませんでした。（blocked.bmp）: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(c.args, c.env);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("orvalis-convert: " + c.error)) << r.err;
  }
  // The result line stays English.
  Outcome saved = run({"hill.dxf"}, {{"LC_ALL", "ja_JP.UTF-8"}});
  EXPECT_EQ(0u, saved.out.find("hill.dxf: 3 faces, grid 513 x 513")) << saved.out;
}

// Under a file size limit the write fails (the program ignores SIGXFSZ),
// the earlier files stay byte for byte and the reason is shown.
TEST_F(OrvalisConvert, SizeLimitFailsTheSaveAndKeepsTheEarlierFiles) {
  ASSERT_EQ(0, run({"-q", "-n", "1", "hill.dxf"}).status);
  const std::string bitmap = readFileBytes(dir.file("hill.bmp"));
  const std::string terrain = readFileBytes(dir.file("hill.ter"));
  ASSERT_EQ(bitmapBytes(1), bitmap.size());
  const std::vector<std::string> before = folderEntries(dir.path());
  // Room for the N = 1 files, not for the bitmap of N = 2.
  Outcome r = runUnderSizeLimit({"-q", "-n", "2", "hill.dxf"}, 300000);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("orvalis-convert: hill.bmp: File too large (earlier files kept)\n", r.err);
  EXPECT_EQ(bitmap, readFileBytes(dir.file("hill.bmp")));
  EXPECT_EQ(terrain, readFileBytes(dir.file("hill.ter")));
  EXPECT_EQ(before, folderEntries(dir.path()));
}

// The preview is written after Save (here its world file too) and fails
// under a size limit that the N = 1 files pass: the earlier preview stays
// byte for byte, the files of the Save stay whole, nothing is left beside
// them, and the failure is told.
TEST_F(OrvalisConvert, FailedPreviewKeepsTheEarlierPreviewAndTheSavedFiles) {
  ASSERT_TRUE(writeFileBytes(dir.file("view.bmp"), "an earlier preview"));
  Outcome r = runUnderSizeLimit({"-n", "1", "--world-file", "-p", "view.bmp", "hill.dxf"}, 300000);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("orvalis-convert: cannot write the preview view.bmp: File too large\n", r.err);
  EXPECT_EQ(
      "hill.dxf: 3 faces, grid 257 x 257, cell 0.07812, saved hill.bmp, hill.ter and hill.bpw",
      resultLineStart(r.out));
  EXPECT_EQ("an earlier preview", readFileBytes(dir.file("view.bmp")));
  EXPECT_EQ("0.078125\n0\n0\n-0.078125\n0.0390625\n20.0390625\n",
            readFileBytes(dir.file("hill.bpw")));
  EXPECT_EQ(bitmapBytes(1), readFileBytes(dir.file("hill.bmp")).size());
  EXPECT_EQ(terrainBytes(1), readFileBytes(dir.file("hill.ter")).size());
  EXPECT_EQ((std::vector<std::string>{"hill.bmp", "hill.bpw", "hill.dxf", "hill.ter", "view.bmp"}),
            folderEntries(dir.path()));
}

// With --world-file the world file is one of Save's files: one that cannot
// be written keeps the earlier bitmap and terrain file too.
TEST_F(OrvalisConvert, BlockedWorldFileKeepsTheEarlierFiles) {
  ASSERT_EQ(0, run({"-q", "hill.dxf"}).status);
  const std::string bitmap = readFileBytes(dir.file("hill.bmp"));
  const std::string terrain = readFileBytes(dir.file("hill.ter"));
  ASSERT_EQ(0, mkdir(dir.file("hill.bpw").c_str(), 0755));
  Outcome r = run({"--json", "-n", "1", "--world-file", "hill.dxf"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("orvalis-convert: hill.bpw: Is a directory (earlier files kept)\n", r.err);
  const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_EQ("write-failed", j["reason"]);
  EXPECT_EQ(nlohmann::json::array(), j["written"]);
  EXPECT_EQ(bitmap, readFileBytes(dir.file("hill.bmp")));
  EXPECT_EQ(terrain, readFileBytes(dir.file("hill.ter")));
  EXPECT_EQ((std::vector<std::string>{"hill.bmp", "hill.bpw", "hill.dxf", "hill.ter"}),
            folderEntries(dir.path()));
}

TEST_F(OrvalisConvert, UsageErrorsGiveStatusTwoAndDoNothing) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"no drawing", {}},
      {"unknown option", {"--bogus", "hill.dxf"}},
      {"option without its value", {"hill.dxf", "-n"}},
      {"steps and drawings", {"--steps", "convert", "hill.dxf"}},
      {"steps and a per-drawing option", {"-f", "--steps", "drop=hill.dxf;convert;save"}},
      {"unknown step", {"--steps", "drop=hill.dxf;jump;save"}},
      {"step without its value", {"--steps", "drop=hill.dxf;convert;preview;save"}},
      {"button step with a value", {"--steps", "drop=hill.dxf;convert=1;save"}},
      {"no step", {"--steps", ";"}},
      {"preview of two drawings", {"-p", "view.bmp", "hill.dxf", "hill.dxf"}},
      {"output folder missing", {"-o", "none", "hill.dxf"}},
      {"output folder is a file", {"-o", "hill.dxf", "hill.dxf"}},
      {"output folder without its name", {"hill.dxf", "--output-dir="}},
      {"two drawings of one name into one folder", {"-o", "out", "hill.dxf", "out/../hill.dxf"}},
      {"steps and an output folder", {"-o", "out", "--steps", "drop=hill.dxf;convert;save"}},
      {"steps and JSON", {"--json", "--steps", "drop=hill.dxf;convert;save"}},
      {"steps and a world file", {"--world-file", "--steps", "drop=hill.dxf;convert;save"}},
      {"JSON and the trace", {"--json", "--trace", "hill.dxf"}},
  };
  ASSERT_EQ(0, mkdir(dir.file("out").c_str(), 0755));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("usage: orvalis-convert"));
  }
  EXPECT_FALSE(fileExists(dir.file("hill.bmp")));
  EXPECT_FALSE(fileExists(dir.file("out/hill.bmp")));
  EXPECT_FALSE(fileExists(dir.file("view.bmp")));

  Outcome help = run({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.out.find("usage: orvalis-convert"));
  for (const char* option : {"--output-dir DIR", "--world-file", "--json", "--quiet"}) {
    EXPECT_NE(std::string::npos, help.out.find(option)) << option;
  }
}

TEST_F(OrvalisConvert, JsonGivesOneObjectPerDrawing) {
  // Values that no group code can be mistaken for.
  ASSERT_TRUE(
      writeFileBytes(dir.file("slope.dxf"),
                     dxfWithFaces({triangle({0, 0, 1.5}, {24.5, 0, 2.5}, {0, 12.5, 6.5})})));
  const std::string odd = "we\"ird\\name.dxf";  // a quote and a backslash
  ASSERT_TRUE(writeFileBytes(dir.file(odd), hill));
  ASSERT_TRUE(writeFileBytes(dir.file("point.dxf"),
                             dxfWithFaces({triangle({2, 3, 1}, {2, 3, 4}, {2, 3, 9})})));
  // -q silences result lines, not the objects asked for.
  Outcome r =
      run({"--json", "-q", "-a", "slope.dxf", odd, "notes.txt", "missing.dxf", "point.dxf"});
  EXPECT_EQ(1, r.status);
  std::vector<nlohmann::json> objects;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    objects.push_back(nlohmann::json::parse(r.out.substr(at, end - at), nullptr, false));
  }
  ASSERT_EQ(5u, objects.size()) << r.out;
  for (const nlohmann::json& j : objects) {
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_GE(j.at("seconds").get<double>(), 0.0);
  }

  const nlohmann::json& saved = objects[0];
  EXPECT_EQ("slope.dxf", saved["path"]);
  EXPECT_EQ("saved", saved["status"]);
  EXPECT_FALSE(saved.contains("reason"));
  EXPECT_EQ(1, saved["faces"]);
  EXPECT_EQ(nlohmann::json(
                {{"min_x", 0.0}, {"min_y", 0.0}, {"max_x", 24.5}, {"max_y", 12.5}, {"max_z", 6.5}}),
            saved["extents"]);
  EXPECT_EQ(24.5 / 512, saved["cell_size"].get<double>());
  EXPECT_EQ(nlohmann::json({{"x", 0.0}, {"y", 0.0}}), saved["origin"]);
  EXPECT_EQ(nlohmann::json({{"n", 2}, {"side", 513}}), saved["grid"]);
  // A: maxZ 6.5 / cellSize 24.5/512 x 4 / 2 / 255 = 1.06538..., to 4 digits.
  EXPECT_EQ(1.065, saved["vertical_scale"].get<double>());
  EXPECT_EQ(nlohmann::json({"slope.bmp", "slope.ter"}), saved["written"]);

  EXPECT_EQ(odd, objects[1]["path"]);
  EXPECT_EQ(nlohmann::json({"we\"ird\\name.bmp", "we\"ird\\name.ter"}), objects[1]["written"]);

  const struct {
    size_t index;
    const char* status;
    const char* reason;
    std::string message;
    bool loaded;  // faces and extents of the drawing itself are given
  } failures[] = {
      {2, "refused", "not-dxf", englishReason(Status::kNotDxf), false},
      {3, "refused", "unreadable", "cannot read the drawing: No such file or directory", false},
      {4, "failed", "bad-range", englishReason(Status::kBadRange), true},
  };
  for (const auto& f : failures) {
    const nlohmann::json& j = objects[f.index];
    SCOPED_TRACE(j.dump());
    EXPECT_EQ(f.status, j["status"]);
    EXPECT_EQ(f.reason, j["reason"]);
    EXPECT_EQ(f.message, j["message"]);
    EXPECT_EQ(f.loaded, j.contains("faces"));
    EXPECT_EQ(f.loaded, j.contains("extents"));
    EXPECT_FALSE(j.contains("grid"));
    EXPECT_EQ(nlohmann::json::array(), j["written"]);
  }
  EXPECT_EQ(1, objects[4]["faces"]);
  EXPECT_EQ(9.0, objects[4]["extents"]["max_z"].get<double>());
}

TEST_F(OrvalisConvert, OutputFolderTakesEveryFileAndTheDrawingsFolderNone) {
  ASSERT_EQ(0, mkdir(dir.file("survey").c_str(), 0755));
  ASSERT_EQ(0, mkdir(dir.file("out").c_str(), 0755));
  ASSERT_TRUE(writeFileBytes(dir.file("survey/hill.dxf"), hill));
  Outcome r = run({"-o", "out/", "--world-file", "survey/hill.dxf"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "survey/hill.dxf: 3 faces, grid 513 x 513, cell 0.03906, saved out/hill.bmp, "
      "out/hill.ter and out/hill.bpw",
      resultLineStart(r.out));
  EXPECT_EQ((std::vector<std::string>{"hill.dxf"}), folderEntries(dir.file("survey")));
  EXPECT_EQ((std::vector<std::string>{"hill.bmp", "hill.bpw", "hill.ter"}),
            folderEntries(dir.file("out")));
  // Column 0 and row 512 (the top row) of a grid from (0, 0) with cells of
  // 20 / 512, at their centres.
  EXPECT_EQ("0.0390625\n0\n0\n-0.0390625\n0.01953125\n20.01953125\n",
            readFileBytes(dir.file("out/hill.bpw")));

  // The same files as beside the drawing; the window's caption names them.
  r = run({"--trace", "-o", "out", "hill.dxf"});
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("caption\t" + filled(kTextSaved, "out/hill.ter") + "\n"));
  run({"-q", "hill.dxf"});
  for (const char* ext : {".bmp", ".ter"}) {
    EXPECT_EQ(readFileBytes(dir.file(std::string("hill") + ext)),
              readFileBytes(dir.file(std::string("out/hill") + ext)))
        << ext;
  }
  // Without --world-file no world file is written.
  EXPECT_FALSE(fileExists(dir.file("hill.bpw")));
}

}  // namespace
