// Hostile and broken drawings dropped after a good one: each gets its
// message or caption, the process lives on, and the drawing loaded before
// and the files it saved stay as they were.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "core/app_state.h"
#include "core/texts.h"
#include "tests/support/dxf_text.h"
#include "tests/support/recording_port.h"
#include "tests/support/test_files.h"

namespace {

// One 3DFACE with CR LF line ends and codes right-justified to three columns. Its corners are
// (0,0,1), (4,0,2), (0,4,3) and (0,4,3), so the fourth repeats the third and the largest Y is 4.
const std::string kCrlfFace =
    "  0\r\n3DFACE\r\n  8\r\n0\r\n 10\r\n0\r\n 20\r\n0\r\n 30\r\n1\r\n 11\r\n4\r\n 21\r\n0\r\n"
    " 31\r\n2\r\n 12\r\n0\r\n 22\r\n4\r\n 32\r\n3\r\n 13\r\n0\r\n 23\r\n4\r\n 33\r\n3\r\n";

// kCrlfFace with the value of one group code replaced.
std::string faceWithValue(const std::string& code, const std::string& value) {
  std::string face = kCrlfFace;
  // The codes stand as a space, two digits and CR LF, so the value starts 5 bytes after the match
  // and runs to the next CR LF. This holds for two-digit codes only.
  size_t at = face.find(" " + code + "\r\n") + 5;
  size_t end = face.find("\r\n", at);
  return face.replace(at, end - at, value);
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    // A box write reruns its command, so writes through the port act like user edits. The grid box
    // runs Grid and any other box runs the vertical scale command.
    port.onBoxWritten = [](BoxId box) {
      runCommand(box == gridBox ? kCommandGrid : kCommandVerticalScale);
    };
    // A good drawing is dropped, converted and saved first. Its bitmap and terrain bytes, face
    // count and extents are the baseline that every refused drop must leave as it was.
    good = dir.file("good.dxf");
    ASSERT_TRUE(writeFileBytes(
        good, dxfWithFaces({triangle({0, 0, 1}, {20, 0, 2}, {0, 10, 3}),
                            quad({20, 0, 2}, {20, 10, 4}, {0, 10, 3}, {10, 5, 6})})));
    ASSERT_EQ(Status::kOk, onFileDropped(good.c_str()).status);
    onConvert();
    ASSERT_EQ(Status::kOk, onSave().status);
    goodBmp = readFileBytes(dir.file("good.bmp"));
    goodTer = readFileBytes(dir.file("good.ter"));
    faceCount = app.faceCount;
    extents = app.extents;
    // With the setup's captions cleared, each test's message checks see only its own events.
    port.events.clear();
  }

  // The earlier drawing is still in force and Save still writes beside it.
  void expectEarlierDrawingKept() {
    EXPECT_EQ(faceCount, app.faceCount);
    EXPECT_EQ(extents.maxX, app.extents.maxX);
    EXPECT_EQ(extents.minY, app.extents.minY);
    EXPECT_EQ(extents.maxZ, app.extents.maxZ);
    EXPECT_EQ(goodBmp, readFileBytes(dir.file("good.bmp")));
    EXPECT_EQ(goodTer, readFileBytes(dir.file("good.ter")));
    // A refused drop resets the scale, so the next Save writes other bytes,
    // but still beside the drawing that was loaded.
    std::remove(dir.file("good.ter").c_str());
    // Convert then Save writes good.ter again only if the state still refers to good.dxf. A state
    // left on the hostile drop would write hostile.ter, which the last two checks catch.
    onConvert();
    EXPECT_EQ(Status::kOk, onSave().status);
    EXPECT_TRUE(fileExists(dir.file("good.ter")));
    // Putting the baseline bytes back lets the next case in the same loop compare against them
    // again.
    writeFileBytes(dir.file("good.bmp"), goodBmp);
    writeFileBytes(dir.file("good.ter"), goodTer);
    EXPECT_FALSE(fileExists(dir.file("hostile.bmp")));
    EXPECT_FALSE(fileExists(dir.file("hostile.ter")));
  }

  TempDir dir;
  RecordingPort port;
  std::string good, goodBmp, goodTer;
  int faceCount = 0;
  Extents extents;
};

TEST_F(HostileInput, RefusedDropsKeepTheEarlierDrawing) {
  // The length is given so that the NUL bytes are kept. Eight doublings make 256 copies, 13 × 256
  // = 3328 bytes.
  std::string garbage("\x00\x01\xff\r\n\x00 3DFAC\x00\r", 13);
  for (int i = 0; i < 8; ++i) garbage += garbage;
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty file", "", kTextUnprocessable},
      {"only a marker", "3DFACE\r", kTextUnprocessable},
      {"binary garbage with NUL bytes", garbage, kTextUnprocessable},
      {"LF line ends and one stray CR", replaceAll(kCrlfFace, "\r\n", "\n") + "999\nstray\r\n",
       kTextUnprocessable},
      {"1e999", faceWithValue("20", "1e999"), kTextUnprocessable},
      {"-1e999", faceWithValue("31", "-1e999"), kTextUnprocessable},
      {"entity cut in the middle", kCrlfFace.substr(0, kCrlfFace.find(" 22")), kTextUnprocessable},
      {"corner 2 missing", replaceAll(kCrlfFace, " 12\r\n", " 99\r\n"), kTextUnprocessable},
      {"polyline in a layer name", replaceAll(kCrlfFace, "  8\r\n0\r\n", "  8\r\npolyline\r\n"),
       kTextPolyline},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileBytes(dir.file("hostile.dxf"), c.bytes));
    port.events.clear();
    EXPECT_NE(Status::kOk, onFileDropped(dir.file("hostile.dxf").c_str()).status);
    // A refused drop shows exactly one message, and every message event carries the error title,
    // not just the first.
    ASSERT_EQ(1u, port.messages().size());
    EXPECT_EQ(c.message, port.messages()[0]);
    for (const RecordingPort::Event& e : port.events) {
      if (e.kind == "message") {
        EXPECT_EQ(kTextErrorTitle, e.title);
      }
    }
    expectEarlierDrawingKept();
  }
}

TEST_F(HostileInput, UnreadableFilesAreRefused) {
  // A folder named like a drawing, and a path that does not exist, must both give the unreadable
  // message.
  ASSERT_EQ(0, mkdir(dir.file("folder.dxf").c_str(), 0755));
  for (const std::string& path : {dir.file("folder.dxf"), dir.file("missing.dxf")}) {
    SCOPED_TRACE(path);
    port.events.clear();
    EXPECT_NE(Status::kOk, onFileDropped(path.c_str()).status);
    ASSERT_EQ(1u, port.messages().size());
    EXPECT_EQ(kTextUnreadable, port.messages()[0]);
    expectEarlierDrawingKept();
  }
}

// Windows has no mode that keeps a file's owner from reading it.
#if !defined(_WIN32)
TEST_F(HostileInput, FileWithoutReadPermissionIsRefused) {
  ASSERT_TRUE(writeFileBytes(dir.file("locked.dxf"), kCrlfFace));
  // Mode 0 refuses reading. The folder is opened to everyone so that the unprivileged run can
  // still reach the file, and only the file's own mode refuses it.
  ASSERT_EQ(0, chmod(dir.file("locked.dxf").c_str(), 0));
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  // The checks run inside the lambda and fold into 0 or 1, because they must run without
  // privileges: root reads a mode-0 file anyway.
  int result = runWithoutPrivileges([&] {
    port.events.clear();
    CommandResult r = onFileDropped(dir.file("locked.dxf").c_str());
    bool refused = r.status == Status::kUnreadable && r.error == EACCES;
    bool told = port.messages() == std::vector<std::string>{kTextUnreadable};
    return refused && told && app.faceCount == faceCount ? 0 : 1;
  });
  if (result == kNoUnprivilegedRun) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(0, result);
}
#endif

TEST_F(HostileInput, OddButReadableDrawingsAreAccepted) {
  // A 1 followed by 299 zeros would be 1e299. Cut to what is read, it leaves a 1 and 253 zeros, so
  // maxY becomes 1e253.
  std::string longValue = "1" + std::string(299, '0');
  const struct {
    const char* name;
    std::string bytes;
    int faces;
    double maxY;  // of the accepted drawing
  } cases[] = {
      {"marker at the very end", kCrlfFace + "3DFACE\r", 1, 4},
      {"CR-only line ends", replaceAll(kCrlfFace, "\r\n", "\r"), 1, 4},
      {"nan, inf and 0x10 read as 0",
       faceWithValue("11", "nan") + faceWithValue("21", "inf") + faceWithValue("22", "0x10"), 4, 4},
      // The first 255 bytes of the value (its line feed included) are read.
      {"300-byte value", faceWithValue("22", longValue), 2, 1e253},
      {"value without a CR at the end of the data",
       kCrlfFace.substr(0, kCrlfFace.rfind("3\r\n")) + "7.5", 2, 4},
      {"corners written from 13 down to 10",
       "  0\r\n3DFACE\r\n 13\r\n0\r\n 23\r\n9\r\n 33\r\n1\r\n 12\r\n0\r\n 22\r\n9\r\n"
       " 32\r\n1\r\n 11\r\n5\r\n 21\r\n0\r\n 31\r\n2\r\n 10\r\n0\r\n 20\r\n0\r\n 30\r\n3\r\n",
       1, 9},
  };
  // A face counts once when its fourth corner equals its third and twice when it differs.
  // kCrlfFace repeats its third corner, so changing its 22 value or its last 33 value gives 2
  // faces. In the nan case only 0x10, read as 0 at code 22, splits a face: 1 + 1 + 2 = 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileBytes(dir.file("odd.dxf"), c.bytes));
    port.events.clear();
    EXPECT_EQ(Status::kOk, onFileDropped(dir.file("odd.dxf").c_str()).status);
    EXPECT_TRUE(port.messages().empty());
    EXPECT_EQ(c.faces, app.faceCount);
    EXPECT_EQ(c.maxY, app.extents.maxY);
    onConvert();
    EXPECT_EQ(kTextConverted, port.lastCaption());
  }
}

// A scale is refused only when X and Y are both flat. A vertical plane with every X at 3 still
// spans Y from 0 to 10 and converts.
TEST_F(HostileInput, DrawingsWithoutAUsableScaleAreNeverConverted) {
  const struct {
    const char* name;
    std::vector<FaceCorners> faces;
    bool usable;
  } cases[] = {
      {"three equal corners", {triangle({5, 5, 1}, {5, 5, 1}, {5, 5, 1})}, false},
      {"every X and every Y equal", {triangle({2, 3, 1}, {2, 3, 4}, {2, 3, 9})}, false},
      {"one vertical plane", {triangle({3, 0, 0}, {3, 10, 5}, {3, 4, 9})}, true},
      {"1e300 beside ordinary corners",
       {triangle({0, 0, 1}, {1e300, 0, 2}, {0, -1e300, 3}),
        triangle({0, 0, 1}, {5, 0, 2}, {0, 5, 3})},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileBytes(dir.file("odd.dxf"), dxfWithFaces(c.faces)));
    ASSERT_EQ(Status::kOk, onFileDropped(dir.file("odd.dxf").c_str()).status);
    // Clearing events after the drop makes captions().front() the caption of Convert itself.
    port.events.clear();
    EXPECT_EQ(c.usable ? Status::kOk : Status::kBadRange, onConvert().status);
    CommandResult saved = onSave();
    if (c.usable) {
      EXPECT_EQ(1, app.converted);
      EXPECT_EQ(Status::kOk, saved.status);
      EXPECT_TRUE(fileExists(dir.file("odd.ter")));
    } else {
      EXPECT_EQ(0, app.converted);
      EXPECT_EQ(kTextBadRange, port.captions().front());
      EXPECT_FALSE(fileExists(dir.file("odd.bmp")));
      // Save before any conversion of this drawing says so; nothing is written.
    }
    // The outputs are removed after each case so that the next case's fileExists checks start from
    // an empty folder.
    std::remove(dir.file("odd.bmp").c_str());
    std::remove(dir.file("odd.ter").c_str());
  }
}

TEST_F(HostileInput, OutputsThatCannotBeWrittenAreReported) {
  // A folder where the bitmap would go; the terrain file exists read-only.
  ASSERT_EQ(0, mkdir(dir.file("good.bmp.tmp").c_str(), 0755));
  std::remove(dir.file("good.bmp").c_str());
  ASSERT_EQ(0, rename(dir.file("good.bmp.tmp").c_str(), dir.file("good.bmp").c_str()));
  port.events.clear();
  EXPECT_EQ(Status::kWriteFailed, onSave().status);
  std::string expected = kTextSaveFailed;
  // kTextSaveFailed holds one %s, which is replaced by the path of the file that could not be
  // written.
  expected.replace(expected.find("%s"), 2, dir.file("good.bmp"));
  EXPECT_EQ(expected, port.lastCaption());
  struct stat st;
  // The blocking directory is still there after the failed Save.
  ASSERT_EQ(0, stat(dir.file("good.bmp").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A read-only terrain file is neither replaced nor made writable.
  ASSERT_EQ(0, rmdir(dir.file("good.bmp").c_str()));
  // The terrain file becomes read-only while the folder stays open to everyone, so only the file's
  // mode refuses the write.
  ASSERT_EQ(0, chmod(dir.file("good.ter").c_str(), 0444));
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  int result = runWithoutPrivileges([&] {
    port.events.clear();
    CommandResult r = onSave();
    std::string failed = kTextSaveFailed;
    failed.replace(failed.find("%s"), 2, dir.file("good.ter"));
    bool named = r.path == dir.file("good.ter") && r.error == EACCES;
    return r.status == Status::kWriteFailed && named && port.lastCaption() == failed ? 0 : 1;
  });
  if (result == kNoUnprivilegedRun) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(0, result);
  // The terrain bytes and the 0444 mode are checked after the unprivileged run: the file was
  // neither rewritten nor made writable.
  EXPECT_EQ(goodTer, readFileBytes(dir.file("good.ter")));
  ASSERT_EQ(0, stat(dir.file("good.ter").c_str(), &st));
  EXPECT_EQ(0444u, static_cast<unsigned>(st.st_mode & 0777));
}

}  // namespace
