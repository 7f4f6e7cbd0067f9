/*
 * Tests of the application's commands (drop, Convert, Save, Save to a folder, FIX, the grid and
 * vertical-scale boxes, A, repaint and the preview file), run against the global app record and a
 * recording port that logs captions, messages, box writes and repaints. Each test starts and ends
 * with resetAppState. Writing a box runs that box's command at once, as the window does, so a
 * handler that corrects or fills a box shows a nested run in the log. Results are checked through
 * the returned status, error and paths, through the app fields, and through the files left in a
 * temporary folder.
 */
#include "app/commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/texts.h"
#include "preview/canvas.h"
#include "tests/app/saved_files.h"
#include "tests/output/output_fixture.h"
#include "tests/support/dxf_text.h"
#include "tests/support/recording_port.h"
#include "tests/support/test_files.h"

namespace {

// Three faces once the quad is split; X 0 to 20, Y 0 to 10, Z up to 6.
const std::vector<FaceCorners> kHill = {
    triangle({0, 0, 1}, {20, 0, 2}, {0, 10, 3}),
    quad({20, 0, 2}, {20, 10, 4}, {0, 10, 3}, {10, 5, 6}),
};

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    // Writing a box delivers its notification, as in the window.
    port.onBoxWritten = [](BoxId box) { runCommand(box); };
  }
  void TearDown() override { resetAppState(); }

  // Writes bytes into the test's temporary folder. A failed write is recorded, but the path is
  // still returned so the test goes on.
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir.file(name);
    EXPECT_TRUE(writeFileBytes(path, bytes));
    return path;
  }

  // Drops a drawing and converts it; the port's log is cleared afterwards.
  void loadAndConvert(const std::string& path) {
    // An ASSERT in this void helper ends only the helper; the calling test keeps running after a
    // failure.
    ASSERT_EQ(Status::kOk, onFileDropped(path.c_str()).status);
    onConvert();
    ASSERT_EQ(1, app.converted);
    port.events.clear();
  }

  // The log without repaints: kind, then text (and title or box) of each.
  std::vector<std::string> log() const {
    // Each entry reads "caption <text>" or "<kind> <title> <text>", so a write of 8 into the grid
    // box logs "box grid 8". Repaints are left out here and are counted through port.repaints()
    // instead.
    std::vector<std::string> out;
    for (const RecordingPort::Event& e : port.events) {
      if (e.kind == "repaint") continue;
      out.push_back(e.kind + " " + (e.kind == "caption" ? e.text : e.title + " " + e.text));
    }
    return out;
  }

  TempDir dir;
  RecordingPort port;
};

TEST_F(Commands, NothingButADropAndSaveActsBeforeADrawingIsLoaded) {
  port.gridText = "12";
  port.verticalText = "3";
  // 7 and -1 are not commands. Every id here, run with no drawing, must log nothing and read
  // neither box: 12 and 3 are typed, yet the reset values 2 and 4.0 stay.
  for (int id : std::vector<int>{kCommandConvert, kCommandVerticalScale, kCommandAutoVertical,
                                 kCommandFix, kCommandGrid, 7, -1}) {
    SCOPED_TRACE(id);
    runCommand(id);
  }
  EXPECT_TRUE(port.events.empty());
  EXPECT_EQ(2, app.gridMultiplier);
  EXPECT_EQ(4.0, app.displayFactor);

  runCommand(kCommandRepaint);
  EXPECT_EQ(1, port.repaints());

  port.events.clear();
  // Save refuses before any conversion and says so in the caption, not in a message box.
  EXPECT_EQ(Status::kNotReady, runCommand(kCommandSave).status);
  EXPECT_EQ(std::vector<std::string>{std::string("caption ") + kTextSaveNeedsConvert}, log());
}

TEST_F(Commands, DropLoadsTheDrawingWithItsCaptions) {
  std::string path = write("hill.dxf", dxfWithFaces(kHill));
  EXPECT_EQ(Status::kOk, onFileDropped(path.c_str()).status);
  EXPECT_EQ((std::vector<std::string>{std::string("caption ") + kTextPleaseWait,
                                      "caption " + filled(kTextFaceCount, "3")}),
            log());
  EXPECT_GT(port.repaints(), 0);
  EXPECT_EQ(1, app.loaded);
  EXPECT_EQ(0, app.converted);
  EXPECT_EQ(3, app.faceCount);
  EXPECT_EQ(path, app.filePath);
  EXPECT_EQ(20.0, app.extents.maxX);
  EXPECT_EQ(6.0, app.extents.maxZ);
  EXPECT_EQ(Automatic, app.scaleMode);
  // With the default N = 2 the X extent of 20 spans 256 x 2 cells: 20 / 512.
  EXPECT_EQ(20.0 / 512, app.cellSize);
}

TEST_F(Commands, DropTestsTheExtensionOfTheWholeName) {
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {
      {"TERRAIN.DxF", true},  {"a.dXf", true}, {".dxf", true},         {"terrain.dxf.bak", false},
      {"terrain.txt", false}, {"dxf", false},  {"terrain_dxf", false}, {"terrain.dxff", false},
  };
  // Each name gets a fresh file with the same drawing, so only the name decides. ".dxf" alone is
  // accepted, while ".dxf.bak" and ".dxff" are refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port.events.clear();
    std::string path = write(c.name, dxfWithFaces(kHill));
    EXPECT_EQ(c.accepted ? Status::kOk : Status::kNotDxf, onFileDropped(path.c_str()).status);
    if (c.accepted) {
      EXPECT_TRUE(port.messages().empty());
    } else {
      EXPECT_EQ(
          std::vector<std::string>{std::string("message ") + kTextErrorTitle + " " + kTextNotDxf},
          log());
    }
  }
  port.events.clear();
  // An empty path is refused as not a DXF file and gets the same message.
  EXPECT_EQ(Status::kNotDxf, onFileDropped("").status);
  EXPECT_EQ(std::vector<std::string>{kTextNotDxf}, port.messages());
}

// A drop that is refused leaves the drawing in force: its faces, its
// extents and where Save writes. Only the reset scale and `converted` change.
TEST_F(Commands, RefusedDropsKeepTheEarlierDrawing) {
  std::string good = write("good.dxf", dxfWithFaces(kHill));
  DxfStyle polyline;
  polyline.layer = "polyline";
  DxfStyle capitalised;
  capitalised.layer = "Polyline";
  DxfStyle lfOnly;
  lfOnly.lineEnd = "\n";
  // A folder with an accepted extension passes the name test and is then refused as unreadable,
  // like a missing file.
  ASSERT_EQ(0, mkdir(dir.file("folder.dxf").c_str(), 0755));
  // site.ter is both a refused drop and a bystander: the Save in each case must leave its bytes
  // alone.
  write("site.ter", "an old terrain file");
  const struct {
    const char* name;
    std::string path;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"polyline in a layer name", write("poly.dxf", dxfWithFaces(kHill, polyline)), kTextPolyline},
      {"POLYLINE", write("upper.dxf", replaceAll(dxfWithFaces(kHill), "ENTITIES", "POLYLINE")),
       kTextPolyline},
      {"LF line ends and one stray CR",
       write("lf.dxf", dxfWithFaces(kHill, lfOnly) + "999\nstray\r\n"), kTextUnprocessable},
      {"value out of range",
       write("huge.dxf", replaceAll(dxfWithFaces(kHill), "\r\n20\r\n", "\r\n1e999\r\n")),
       kTextUnprocessable},
      {"a folder named x.dxf", dir.file("folder.dxf"), kTextUnreadable},
      {"a missing file", dir.file("missing.dxf"), kTextUnreadable},
      {"an old output", dir.file("site.ter"), kTextNotDxf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port.events.clear();
    // Each case starts again from a freshly loaded and converted good drawing, and takes a
    // snapshot of its extents and X coordinates (four slots per face).
    ASSERT_EQ(Status::kOk, onFileDropped(good.c_str()).status);
    onConvert();
    const Extents extents = app.extents;
    const std::vector<double> x(app.faces.x, app.faces.x + 4 * app.faceCount);

    CommandResult r = onFileDropped(c.path.c_str());
    EXPECT_NE(Status::kOk, r.status);
    // resultText must give the very text the window showed in its message.
    EXPECT_EQ(c.message, resultText(r));  // what the batch front end reports
    ASSERT_EQ(std::vector<std::string>{c.message}, port.messages());
    for (const RecordingPort::Event& e : port.events)
      if (e.kind == "message") {
        EXPECT_EQ(kTextErrorTitle, e.title);
      }
    EXPECT_EQ(1, app.loaded);
    EXPECT_EQ(0, app.converted);
    EXPECT_EQ(FixedMetres, app.scaleMode);
    EXPECT_EQ(good, app.filePath);
    ASSERT_EQ(3, app.faceCount);
    // 12 = four slots for each of the three faces, so the refused file's coordinates have not
    // leaked in.
    EXPECT_EQ(x, std::vector<double>(app.faces.x, app.faces.x + 12));
    EXPECT_EQ(extents.maxX, app.extents.maxX);
    EXPECT_EQ(extents.minY, app.extents.minY);
    EXPECT_EQ(extents.maxZ, app.extents.maxZ);

    // Convert and Save still work on the earlier drawing, beside it.
    onConvert();
    EXPECT_EQ(Status::kOk, onSave().status);
    // bitmapBytes(2): the earlier drawing is converted again with N = 2, and Save writes good.bmp
    // beside good.dxf.
    EXPECT_EQ(bitmapBytes(2), readFileBytes(dir.file("good.bmp")).size());
    EXPECT_EQ("an old terrain file", readFileBytes(dir.file("site.ter")));
  }
  // Only "POLYLINE" and "polyline" refuse a drawing.
  EXPECT_EQ(Status::kOk,
            onFileDropped(write("capital.dxf", dxfWithFaces(kHill, capitalised)).c_str()).status);
}

TEST_F(Commands, DropCorrectsTheGridBoxBeforeExaminingTheFile) {
  std::string good = write("good.dxf", dxfWithFaces(kHill));
  port.gridText = "12";
  ASSERT_EQ(Status::kOk, onFileDropped(good.c_str()).status);
  // The text "12" is lowered to 8 before the file is read. With nothing loaded, the grid handler
  // that the box write runs does nothing.
  EXPECT_EQ("box grid 8", log().front());  // nothing loaded yet: no nested run
  EXPECT_EQ(8, app.gridMultiplier);
  // 20 / (8 x 256): the corrected N is used for the drop's scale.
  EXPECT_EQ(20.0 / 2048, app.cellSize);

  // With a drawing loaded the correction runs the grid box's handler, which
  // redraws, even when the new file is then refused.
  port.events.clear();
  // "0" is raised to 1. A drawing is loaded this time, so the nested grid handler redraws before
  // the .txt file is refused.
  port.gridText = "0";
  EXPECT_NE(Status::kOk, onFileDropped(dir.file("other.txt").c_str()).status);
  EXPECT_EQ((std::vector<std::string>{
                "box grid 1", std::string("message ") + kTextErrorTitle + " " + kTextNotDxf}),
            log());
  EXPECT_EQ(1, app.gridMultiplier);
  EXPECT_GE(port.repaints(), 2);  // the clearing and the nested redraw
}

TEST_F(Commands, ConvertClampsTheGridBox) {
  std::string good = write("good.dxf", dxfWithFaces(kHill));
  const struct {
    const char* text;
    const char* correction;  // nullptr: none
    int side;
  } cases[] = {
      {"12", "8", 2049}, {"0", "1", 257}, {"-5", "1", 257}, {"", "1", 257}, {"3", nullptr, 769},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A valid "2" at the drop keeps the drop's own correction out of the log, so only Convert's
    // correction is checked.
    port.gridText = "2";
    ASSERT_EQ(Status::kOk, onFileDropped(good.c_str()).status);
    port.gridText = c.text;
    port.events.clear();
    onConvert();
    std::vector<std::string> expected = {std::string("caption ") + kTextPleaseWait};
    if (c.correction != nullptr) expected.push_back(std::string("box grid ") + c.correction);
    expected.push_back(std::string("caption ") + kTextConverted);
    EXPECT_EQ(expected, log());
    EXPECT_EQ(c.side, app.gridSide);
    EXPECT_EQ(c.side, app.grid.side);
    EXPECT_EQ((c.side - 1) / 256, app.gridMultiplier);
    EXPECT_EQ(1, app.converted);
    EXPECT_EQ(3, app.faceCount);
  }
}

TEST_F(Commands, VerticalScaleIsReadByConvertAndByTheBoxAfterIt) {
  std::string good = write("good.dxf", dxfWithFaces(kHill));
  ASSERT_EQ(Status::kOk, onFileDropped(good.c_str()).status);
  // Before a conversion, typing into the box does nothing.
  port.verticalText = "50";
  runCommand(kCommandVerticalScale);
  EXPECT_EQ(8.0, app.displayFactor);

  onConvert();
  // Each factor here times the value it was read from is 2: 0.04 x 50, 0.2 x 10, and 20 x 0.1 once
  // "abc" reads as 0 and is raised to 0.1.
  EXPECT_DOUBLE_EQ(0.04, app.displayFactor);  // no upper bound at Convert
  runCommand(kCommandVerticalScale);
  EXPECT_DOUBLE_EQ(0.2, app.displayFactor);  // bounded to 10 in the box
  port.verticalText = "abc";
  port.events.clear();
  runCommand(kCommandVerticalScale);
  EXPECT_DOUBLE_EQ(20.0, app.displayFactor);  // no number reads as 0, then 0.1
  // The box handler writes no caption and no box; it only repaints.
  EXPECT_TRUE(log().empty());
  EXPECT_GT(port.repaints(), 0);
}

TEST_F(Commands, SaveWritesBothFilesEveryTime) {
  // The upper-case ".DXF" is replaced by ".bmp" and ".ter" in the names Save writes.
  std::string good = write("hill.DXF", dxfWithFaces(kHill));
  loadAndConvert(good);
  const std::string bmp = dir.file("hill.bmp");
  const std::string ter = dir.file("hill.ter");
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    // Removing the files before each Save shows that the second Save writes them again rather than
    // skipping them.
    std::remove(bmp.c_str());
    std::remove(ter.c_str());
    port.events.clear();
    EXPECT_EQ(Status::kOk, onSave().status);
    EXPECT_EQ((std::vector<std::string>{std::string("caption ") + kTextSaving,
                                        "caption " + filled(kTextSaved, ter)}),
              log());
    std::string bitmap = readFileBytes(bmp);
    EXPECT_EQ(bitmapBytes(2), bitmap.size());
    EXPECT_EQ("BM", bitmap.substr(0, 2));
    EXPECT_EQ(terrainBytes(2), readFileBytes(ter).size());
    // After a Save, filePath holds the terrain file's path.
    EXPECT_EQ(ter, app.filePath);
  }
}

TEST_F(Commands, SecondDropNeedsANewConvertBeforeSave) {
  std::string first = write("first.dxf", dxfWithFaces(kHill));
  std::string second =
      write("second.dxf", dxfWithFaces({triangle({0, 0, 1}, {5, 0, 1}, {0, 5, 1})}));
  loadAndConvert(first);
  ASSERT_EQ(Status::kOk, onFileDropped(second.c_str()).status);
  EXPECT_EQ(0, app.converted);
  port.events.clear();
  onSave();
  EXPECT_EQ(std::vector<std::string>{std::string("caption ") + kTextSaveNeedsConvert}, log());
  EXPECT_FALSE(fileExists(dir.file("second.bmp")));
  EXPECT_FALSE(fileExists(dir.file("first.bmp")));
  // A and the box wait for the conversion too.
  runCommand(kCommandAutoVertical);
  runCommand(kCommandVerticalScale);
  // The one event is Save's caption. A and the vertical box add nothing, not even a repaint, until
  // the new drawing is converted.
  EXPECT_EQ(1u, port.events.size());
}

TEST_F(Commands, FixTogglesTheScaleWithItsCaptions) {
  // X from -20 to 40: wider than 2 x 25.6, so the first press gives millimetres.
  std::string path =
      write("west.dxf", dxfWithFaces({triangle({-20, 0, 1}, {40, 0, 2}, {0, 10, 3})}));
  ASSERT_EQ(Status::kOk, onFileDropped(path.c_str()).status);
  port.events.clear();
  const struct {
    std::string caption;
    ScaleMode mode;
    double originX;
  } presses[] = {
      {kTextFixedMillimetres, FixedMillimetres, 0},
      {std::string(kTextAutoScalePrefix) + "0 , 0 )-( 40 , 10 )", Automatic, -20},
      {kTextFixedMetres, FixedMetres, 0},  // decided on an X extent of 40 - 0
      {std::string(kTextAutoScalePrefix) + "0 , 0 )-( 40 , 10 )", Automatic, 0},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.caption);
    int repaints = port.repaints();
    runCommand(kCommandFix);
    EXPECT_EQ(p.caption, port.lastCaption());
    EXPECT_EQ(p.mode, app.scaleMode);
    EXPECT_EQ(p.originX, app.originX);
    EXPECT_GT(port.repaints(), repaints);
  }
  EXPECT_EQ(4u, port.captions().size());
}

TEST_F(Commands, FixAndTheGridBoxStoreNUnclamped) {
  std::string path = write("hill.dxf", dxfWithFaces(kHill));
  loadAndConvert(path);
  const struct {
    const char* text;
    int stored;
  } cases[] = {{"12", 12}, {"0", 12}, {"", 12}, {"-3", 12}, {"4", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    port.gridText = c.text;
    int repaints = port.repaints();
    runCommand(kCommandGrid);
    EXPECT_EQ(c.stored, app.gridMultiplier);
    EXPECT_GT(port.repaints(), repaints);
    EXPECT_TRUE(port.captions().empty());
  }
  port.gridText = "12";
  runCommand(kCommandFix);  // from Automatic: fixed, over 12 x 25.6
  // Going from automatic to fixed reads the box again, here 12, and spans 12 x 25.6.
  EXPECT_EQ(12 * 25.6, app.rangeX);
  port.gridText = "0";
  runCommand(kCommandFix);  // N stays 12
  EXPECT_EQ(12, app.gridMultiplier);
  // The next press returns to automatic with N still 12, so the cell size is 20 / 3072. The grid
  // itself stays converted.
  EXPECT_EQ(20.0 / (12 * 256), app.cellSize);
  EXPECT_EQ(1, app.converted);

  // The grid was converted with N = 2; the files follow the grid.
  EXPECT_EQ(Status::kOk, onSave().status);
  // The files follow the grid converted with N = 2, not the N now stored.
  EXPECT_EQ(bitmapBytes(2), readFileBytes(dir.file("hill.bmp")).size());
  EXPECT_EQ(terrainBytes(2), readFileBytes(dir.file("hill.ter")).size());
}

TEST_F(Commands, AutoVerticalWritesTheBoxWhoseHandlerSetsTheFactor) {
  // 256 wide at N = 4: cellSize 0.25; the highest point 63.75 gives "1".
  std::string path =
      write("peak.dxf", dxfWithFaces({triangle({0, 0, 0}, {256, 0, 63.75}, {0, 256, 10})}));
  port.gridText = "4";
  loadAndConvert(path);
  // 256 / (4 x 256) = 0.25.
  ASSERT_EQ(0.25, app.cellSize);
  runCommand(kCommandAutoVertical);
  EXPECT_EQ(std::vector<std::string>{"box vscale 1"}, log());
  EXPECT_EQ("1", port.verticalText);
  EXPECT_EQ(1.0, app.displayFactor);
  // At least two repaints: the nested vertical-box handler and A's own.
  EXPECT_GE(port.repaints(), 2);  // the nested box handler and A itself
}

// A drawing lying wholly below 0: the FIX presses work from the minimums set
// to 0, until the range turns negative and the scale cannot map it.
TEST_F(Commands, UnusableScaleStopsConvertSaveAndA) {
  std::string path =
      write("below.dxf", dxfWithFaces({triangle({-30, -20, 1}, {-10, -20, 2}, {-30, -5, 3})}));
  loadAndConvert(path);
  double* grid = app.grid.cells;
  // Four FIX presses, from the minimums set to 0, drive the range below zero, so the cell size
  // turns negative.
  for (int press = 0; press < 4; ++press) runCommand(kCommandFix);
  ASSERT_LT(app.cellSize, 0.0);
  port.events.clear();
  port.gridText = "3";
  EXPECT_EQ(Status::kBadRange, onConvert().status);
  EXPECT_EQ(Status::kBadRange, onSave().status);
  EXPECT_EQ(Status::kBadRange, runCommand(kCommandAutoVertical).status);
  const std::string badRange = std::string("caption ") + kTextBadRange;
  // Three calls are refused with kBadRange but leave only two captions, and none of them rebuilds
  // the grid, reads the box's "3" or writes a file.
  EXPECT_EQ((std::vector<std::string>{badRange, badRange}), log());
  EXPECT_EQ(1, app.converted);
  EXPECT_EQ(grid, app.grid.cells);
  EXPECT_EQ(2, app.gridMultiplier);
  EXPECT_EQ(1, app.faceCount);
  EXPECT_FALSE(fileExists(dir.file("below.bmp")));
  EXPECT_FALSE(fileExists(dir.file("below.ter")));

  // Every X and every Y equal: cellSize 0 right after the drop.
  path = write("point.dxf", dxfWithFaces({triangle({2, 3, 1}, {2, 3, 4}, {2, 3, 9})}));
  ASSERT_EQ(Status::kOk, onFileDropped(path.c_str()).status);
  port.events.clear();
  onConvert();
  EXPECT_EQ(std::vector<std::string>{badRange}, log());
  EXPECT_EQ(0, app.converted);
}

TEST_F(Commands, SaveReportsTheFileThatCouldNotBeWritten) {
  std::string path = write("hill.dxf", dxfWithFaces(kHill));
  loadAndConvert(path);
  for (const char* blocked : {"hill.bmp", "hill.ter"}) {
    SCOPED_TRACE(blocked);
    std::remove(dir.file("hill.bmp").c_str());
    std::remove(dir.file("hill.ter").c_str());
    // A folder where one output file should go makes the write fail with EISDIR, and the result
    // names that path.
    ASSERT_EQ(0, mkdir(dir.file(blocked).c_str(), 0755));
    port.events.clear();
    const CommandResult r = onSave();
    EXPECT_EQ(Status::kWriteFailed, r.status);
    EXPECT_EQ(EISDIR, r.error);
    EXPECT_EQ(dir.file(blocked), r.path);
    EXPECT_EQ((std::vector<std::string>{std::string("caption ") + kTextSaving,
                                        "caption " + filled(kTextSaveFailed, dir.file(blocked))}),
              log());
    // The folder is removed first so that fileExists checks the output files themselves.
    ASSERT_EQ(0, rmdir(dir.file(blocked).c_str()));
    // Neither file was written, and nothing was left beside the drawing.
    EXPECT_FALSE(fileExists(dir.file("hill.bmp")));
    EXPECT_FALSE(fileExists(dir.file("hill.ter")));
    // Only hill.dxf remains: no half-written file is left from the Save that failed.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()),
                               std::filesystem::directory_iterator()));
  }
}

// The batch front end's Save: every file in the folder asked for, none
// beside the drawing, the same bytes as beside it, and every file named.
TEST_F(Commands, SaveToAFolderWritesEveryFileThereAndReportsThem) {
  ASSERT_EQ(0, mkdir(dir.file("survey").c_str(), 0755));
  ASSERT_EQ(0, mkdir(dir.file("out").c_str(), 0755));
  const std::string drawing = write("survey/hill.dxf", dxfWithFaces(kHill));
  loadAndConvert(drawing);
  SaveRequest request;
  request.outputDir = dir.file("out");
  // The world file is added to the bitmap and the terrain file, and the three are reported in that
  // order.
  request.kinds.push_back(OutputKind::kWorldFile);
  const std::vector<std::string> files = {dir.file("out/hill.bmp"), dir.file("out/hill.ter"),
                                          dir.file("out/hill.bpw")};
  const CommandResult r = onSaveTo(request);
  EXPECT_EQ(Status::kOk, r.status);
  EXPECT_EQ(files, r.written);
  // The reported path, like filePath, is the terrain file's.
  EXPECT_EQ(files[1], r.path);
  EXPECT_EQ(files[1], app.filePath);  // the next Save starts from it
  EXPECT_EQ((std::vector<std::string>{std::string("caption ") + kTextSaving,
                                      "caption " + filled(kTextSaved, files[1])}),
            log());
  EXPECT_EQ(1u, folderSnapshot(dir.file("survey")).size());
  EXPECT_EQ(3u, folderSnapshot(dir.file("out")).size());
  // 0.0390625 is the cell size, 20 / 512. 0.01953125 is half of it, and 20.01953125 is 20 plus
  // that half.
  EXPECT_EQ("0.0390625\n0\n0\n-0.0390625\n0.01953125\n20.01953125\n", readFileBytes(files[2]));

  // The window's Save of the same drawing: the same bitmap and terrain file.
  loadAndConvert(drawing);
  const CommandResult beside = onSave();
  EXPECT_EQ((std::vector<std::string>{dir.file("survey/hill.bmp"), dir.file("survey/hill.ter")}),
            beside.written);
  EXPECT_EQ(readFileBytes(files[0]), readFileBytes(dir.file("survey/hill.bmp")));
  EXPECT_EQ(readFileBytes(files[1]), readFileBytes(dir.file("survey/hill.ter")));
}

// The world file is one of Save's set: when any of the three cannot be
// written, none is replaced and nothing is left beside them.
TEST_F(Commands, WorldFileIsReplacedWithTheOtherFilesOrNotAtAll) {
  const std::string drawing = write("hill.dxf", dxfWithFaces(kHill));
  loadAndConvert(drawing);
  SaveRequest request;
  request.kinds.push_back(OutputKind::kWorldFile);
  for (const char* blocked : {"hill.bmp", "hill.ter", "hill.bpw"}) {
    SCOPED_TRACE(blocked);
    for (const char* name : {"hill.bmp", "hill.ter", "hill.bpw"})
      ASSERT_TRUE(writeFileBytes(dir.file(name), std::string("earlier ") + name));
    ASSERT_EQ(0, std::remove(dir.file(blocked).c_str()));
    ASSERT_EQ(0, mkdir(dir.file(blocked).c_str(), 0755));
    const auto before = folderSnapshot(dir.path());
    port.events.clear();
    const CommandResult r = onSaveTo(request);
    EXPECT_EQ(Status::kWriteFailed, r.status);
    EXPECT_EQ(EISDIR, r.error);
    EXPECT_EQ(dir.file(blocked), r.path);
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ("caption " + filled(kTextSaveFailed, dir.file(blocked)), log().back());
    // The folder must be byte for byte as before: the two writable files are not replaced and no
    // temporary file is left.
    EXPECT_EQ(before, folderSnapshot(dir.path()));
    ASSERT_EQ(0, rmdir(dir.file(blocked).c_str()));
  }
}

TEST_F(Commands, PreviewReplacesItsFileWholeOrNotAtAll) {
  loadAndConvert(write("hill.dxf", dxfWithFaces(kHill)));
  std::string canvas(kCanvasFileBytes, '\0');
  ASSERT_EQ(Status::kOk, writeCanvasBitmap(reinterpret_cast<unsigned char*>(canvas.data())));
  const std::string preview = dir.file("view.bmp");
  ASSERT_TRUE(writeFileBytes(preview, "an earlier preview"));
  EXPECT_EQ(Status::kOk, savePreview(preview.c_str()).status);
  // The preview file must hold exactly the bytes writeCanvasBitmap gives for the canvas, replacing
  // the earlier content.
  EXPECT_TRUE(canvas == readFileBytes(preview));

  ASSERT_EQ(0, mkdir(dir.file("folder.bmp").c_str(), 0755));
  const auto before = folderSnapshot(dir.path());
  const struct {
    std::string path;
    int error;
  } cases[] = {{dir.file("none/view.bmp"), ENOENT}, {dir.file("folder.bmp"), EISDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const CommandResult r = savePreview(c.path.c_str());
    EXPECT_EQ(Status::kWriteFailed, r.status);
    EXPECT_EQ(c.error, r.error);
    EXPECT_EQ(c.path, r.path);
  }
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

TEST_F(Commands, LongPathsAreKeptWhole) {
  // 200 + 1 + 120 bytes beyond the temporary folder: far over 255.
  std::string folder = dir.file(std::string(200, 'f'));
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  // 116 'd's plus ".dxf" give the 120 bytes, so the path runs far past 255 bytes. It must survive
  // loading and naming the outputs uncut.
  std::string path = folder + "/" + std::string(116, 'd') + ".dxf";
  ASSERT_TRUE(writeFileBytes(path, dxfWithFaces(kHill)));
  loadAndConvert(path);
  EXPECT_EQ(path, app.filePath);
  EXPECT_EQ(Status::kOk, onSave().status);
  // The output names come from the path without its four-byte ".dxf".
  std::string stem = path.substr(0, path.size() - 4);
  EXPECT_EQ(bitmapBytes(2), readFileBytes(stem + ".bmp").size());
  EXPECT_EQ(terrainBytes(2), readFileBytes(stem + ".ter").size());
}

}  // namespace
