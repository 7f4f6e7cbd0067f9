// orvalis-convert run as a separate program on small drawings: the files it
// writes, its output and its exit status.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/app/saved_files.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

namespace {

struct Outcome {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out;
  std::string err;
};

uint32_t littleEndian32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

class OrvalisConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    hill = dxfWithFaces({triangle({0, 0, 1}, {20, 0, 2}, {0, 10, 3}),
                         quad({20, 0, 2}, {20, 10, 4}, {0, 10, 3}, {10, 5, 6})});
    ASSERT_TRUE(writeFileBytes(dir.file("hill.dxf"), hill));
  }

  // Runs the program in `dir` with the given arguments, under a file size
  // limit when one is given.
  Outcome run(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    const std::string outPath = captures.file("out");
    const std::string errPath = captures.file("err");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ORVALIS_CONVERT_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(dir.path().c_str()) != 0) {
        _exit(127);
      }
      struct rlimit limit = {fileSizeLimit, fileSizeLimit};
      if (fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    Outcome r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      r.status = WEXITSTATUS(status);
    }
    r.out = readFileBytes(outPath);
    r.err = readFileBytes(errPath);
    return r;
  }

  TempDir dir;
  TempDir captures;
  std::string hill;
};

TEST_F(OrvalisConvert, ConvertsEachDrawingBesideItself) {
  ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
  ASSERT_TRUE(writeFileBytes(dir.file("sub/Two.DXF"), hill));
  // Relative paths are taken from the current folder.
  Outcome r = run({"hill.dxf", "sub/Two.DXF"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  for (const char* stem : {"hill", "sub/Two"}) {
    SCOPED_TRACE(stem);
    EXPECT_EQ(bitmapBytes(2), readFileBytes(dir.file(std::string(stem) + ".bmp")).size());
    EXPECT_EQ(terrainBytes(2), readFileBytes(dir.file(std::string(stem) + ".ter")).size());
  }
  // Not on a terminal: each caption is a line of its own.
  std::string first = std::string(kTextPleaseWait) + "\n" + filled(kTextFaceCount, "3") + "\n" +
                      kTextPleaseWait + "\n" + kTextConverted + "\n" + kTextSaving + "\n" +
                      filled(kTextSaved, "hill.ter") + "\n";
  EXPECT_EQ(first, r.out.substr(0, first.size()));
  EXPECT_NE(std::string::npos, r.out.find(filled(kTextSaved, "sub/Two.ter")));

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
  EXPECT_NE(std::string::npos, r.err.find("orvalis-convert: notes.txt: "));
  EXPECT_NE(std::string::npos, r.err.find(kTextSaveNeedsConvert));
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
  ASSERT_EQ(0, mkdir(dir.file("blocked.bmp").c_str(), 0755));
  ASSERT_TRUE(writeFileBytes(dir.file("blocked.dxf"), hill));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // expected on standard error
  } cases[] = {
      {"not a drawing",
       {"-q", "hill.dxf", "notes.txt"},
       "notes.txt: エラー: このファイルはDxfデータではありません。"},
      {"missing", {"-q", "missing.dxf"}, "missing.dxf: エラー: ファイルを読み込めません。"},
      {"no range", {"-q", "point.dxf"}, std::string("point.dxf: ") + kTextBadRange},
      {"cannot write",
       {"-q", "blocked.dxf"},
       "orvalis-convert: blocked.bmp: Is a directory (earlier files kept)"},
      {"preview cannot be written",
       {"-q", "-p", "sub/none/view.bmp", "hill.dxf"},
       "sub/none/view.bmp"},
      {"steps: save failed",
       {"--steps", "drop=blocked.dxf;convert;save"},
       "orvalis-convert: blocked.bmp: Is a directory (earlier files kept)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(c.args);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
  }
  EXPECT_TRUE(fileExists(dir.file("hill.ter")));  // the good drawing beside a bad one
  EXPECT_FALSE(fileExists(dir.file("point.bmp")));
  EXPECT_FALSE(fileExists(dir.file("point.ter")));
}

// Under a file size limit the write fails (the program ignores SIGXFSZ),
// the earlier files stay byte for byte and the reason is shown.
TEST_F(OrvalisConvert, SizeLimitFailsTheSaveAndKeepsTheEarlierFiles) {
  ASSERT_EQ(0, run({"-q", "-n", "1", "hill.dxf"}).status);
  const std::string bitmap = readFileBytes(dir.file("hill.bmp"));
  const std::string terrain = readFileBytes(dir.file("hill.ter"));
  ASSERT_EQ(bitmapBytes(1), bitmap.size());
  // Room for the N = 1 files, not for the bitmap of N = 2.
  Outcome r = run({"-q", "-n", "2", "hill.dxf"}, 300000);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("orvalis-convert: hill.bmp: File too large (earlier files kept)\n", r.err);
  EXPECT_EQ(bitmap, readFileBytes(dir.file("hill.bmp")));
  EXPECT_EQ(terrain, readFileBytes(dir.file("hill.ter")));
  EXPECT_EQ(3, std::distance(std::filesystem::directory_iterator(dir.path()),
                             std::filesystem::directory_iterator()));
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("usage: orvalis-convert"));
  }
  EXPECT_FALSE(fileExists(dir.file("hill.bmp")));
  EXPECT_FALSE(fileExists(dir.file("view.bmp")));

  Outcome help = run({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.out.find("usage: orvalis-convert"));
}

}  // namespace
