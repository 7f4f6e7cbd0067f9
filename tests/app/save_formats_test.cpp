// Save with the height formats: every chosen file written in Save's order
// and named in the closing caption, all or none when one is blocked; and
// the window's "Save heights as…", one file in the format chosen.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/save_targets.h"
#include "core/app_state.h"
#include "core/texts.h"
#include "tests/app/saved_files.h"
#include "tests/output/output_fixture.h"
#include "tests/support/dxf_text.h"
#include "tests/support/recording_port.h"
#include "tests/support/test_files.h"

namespace {

// A caption of kTextFilesSaved.
std::string filesSaved(const std::string& endings, const std::string& path) {
  return filled(filled(kTextFilesSaved, endings).c_str(), path);
}

// The first bytes each format's file starts with; the RAW image has none.
std::string signatureOf(OutputKind kind) {
  switch (kind) {
    case OutputKind::kBitmap:
      return "BM";
    case OutputKind::kTerrain:
      return "TERRAGENTERRAIN ";
    case OutputKind::kPng:
      return "\x89PNG\r\n\x1a\n";
    case OutputKind::kGeoTiff:
      return std::string("II*\0", 4);
    default:
      return "";
  }
}

class SaveFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    port.gridText = "1";
    drawing = dir.file("hill.dxf");
    ASSERT_TRUE(
        writeFileBytes(drawing, dxfWithFaces({triangle({0, 0, 1}, {20, 0, 2}, {0, 10, 3}),
                                              triangle({20, 0, 2}, {20, 10, 4}, {0, 10, 3})})));
    ASSERT_EQ(Status::kOk, onFileDropped(drawing.c_str()).status);
    ASSERT_EQ(Status::kOk, onConvert().status);
    port.events.clear();
  }
  void TearDown() override { resetAppState(); }

  // Every format this build writes, and the world file.
  static std::vector<OutputKind> everyKind() {
    std::vector<OutputKind> kinds;
    for (OutputKind kind : kSaveOrder)
      if (outputKindBuilt(kind)) kinds.push_back(kind);
    return kinds;
  }

  TempDir dir;
  RecordingPort port;
  std::string drawing;
};

TEST_F(SaveFormats, EveryChosenFileIsWrittenInSavesOrderAndTheCaptionNamesThem) {
  const bool exports = outputKindBuilt(OutputKind::kPng);
  const struct {
    const char* name;
    std::vector<OutputKind> kinds;
    std::vector<std::string> written;  // in the folder
    std::string caption;               // in the folder
    bool needsExport;
  } cases[] = {
      {"the window's Save", SaveRequest{}.kinds, {"hill.bmp", "hill.ter"}, "", false},
      {"RAW alone", {OutputKind::kRawLevels}, {"hill.r16"}, "r16|hill.r16", false},
      {"RAW and terrain file",
       {OutputKind::kRawLevels, OutputKind::kTerrain},
       {"hill.ter", "hill.r16"},
       "terとr16|hill.ter",
       false},
      {"every format, the world file unnamed",
       {OutputKind::kGeoTiff, OutputKind::kRawLevels, OutputKind::kPng, OutputKind::kWorldFile,
        OutputKind::kTerrain, OutputKind::kBitmap},
       {"hill.bmp", "hill.ter", "hill.bpw", "hill.png", "hill.r16", "hill.tif"},
       "bmp、ter、png、r16とtif|hill.ter",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsExport && !exports) continue;
    app.filePath = drawing;
    port.events.clear();
    SaveRequest request;
    request.kinds = c.kinds;
    const CommandResult r = onSaveTo(request);
    ASSERT_EQ(Status::kOk, r.status) << r.path << " " << r.error;
    std::vector<std::string> written;
    for (const std::string& name : c.written) written.push_back(dir.file(name));
    EXPECT_EQ(written, r.written);
    const size_t bar = c.caption.find('|');
    const std::string shown =
        c.caption.empty() ? dir.file("hill.ter") : dir.file(c.caption.substr(bar + 1));
    EXPECT_EQ(shown, r.path);
    EXPECT_EQ(
        c.caption.empty() ? filled(kTextSaved, shown) : filesSaved(c.caption.substr(0, bar), shown),
        port.lastCaption());
    // app.filePath names the terrain file when one was written.
    EXPECT_EQ(c.caption.empty() || c.caption.find("ter") != std::string::npos ? shown : drawing,
              app.filePath);
    for (const SaveTarget& t : saveTargets(drawing, request)) {
      SCOPED_TRACE(t.path);
      const std::string bytes = readFileBytes(t.path);
      EXPECT_EQ(signatureOf(t.kind), bytes.substr(0, signatureOf(t.kind).size()));
      if (t.kind == OutputKind::kRawLevels) {
        EXPECT_EQ(2u * 257 * 257, bytes.size());
      }
    }
  }
  // The bitmap and terrain file's caption is kTextFilesSaved's form.
  EXPECT_EQ(filled(kTextSaved, "x"), filesSaved("bmpとter", "x"));
}

// A blocked file, whichever it is, fails the whole Save: every earlier file
// stays byte for byte and nothing is left beside them.
TEST_F(SaveFormats, ABlockedFileFailsTheWholeSaveAndKeepsEveryEarlierFile) {
  SaveRequest request;
  request.kinds = everyKind();
  const std::vector<SaveTarget> targets = saveTargets(drawing, request);
  for (const SaveTarget& blocked : targets) {
    SCOPED_TRACE(blocked.path);
    for (const SaveTarget& t : targets) {
      ASSERT_TRUE(writeFileBytes(t.path, "earlier " + t.path));
    }
    ASSERT_EQ(0, unlink(blocked.path.c_str()));
    ASSERT_EQ(0, mkdir(blocked.path.c_str(), 0755));
    const auto before = folderSnapshot(dir.path());
    app.filePath = drawing;
    const CommandResult r = onSaveTo(request);
    EXPECT_EQ(Status::kWriteFailed, r.status);
    EXPECT_EQ(EISDIR, r.error);
    EXPECT_EQ(blocked.path, r.path);
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(filled(kTextSaveFailed, blocked.path), port.lastCaption());
    EXPECT_EQ(before, folderSnapshot(dir.path()));
    ASSERT_EQ(0, rmdir(blocked.path.c_str()));
  }
}

// A read-only height image beside writable files: refused, and no file of
// the Save is replaced.
TEST_F(SaveFormats, AReadOnlyHeightImageKeepsEveryFile) {
  SaveRequest request;
  request.kinds = everyKind();
  const std::vector<SaveTarget> targets = saveTargets(drawing, request);
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  for (const SaveTarget& t : targets) {
    ASSERT_TRUE(writeFileBytes(t.path, "earlier " + t.path));
#if !defined(_WIN32)  // Windows gives files no owner to hand over
    if (permissionsAreIgnored()) {
      ASSERT_EQ(0, chown(t.path.c_str(), 65534, 65534));
    }
#endif
    ASSERT_EQ(0, chmod(t.path.c_str(), t.path == targets.back().path ? 0444 : 0644));
  }
  const auto before = folderSnapshot(dir.path());
  const std::string readOnly = targets.back().path;
  const int result = runWithoutPrivileges([&] {
    const CommandResult r = onSaveTo(request);
    return r.status == Status::kWriteFailed && r.error == EACCES && r.path == readOnly ? 0 : 1;
  });
  if (result == kNoUnprivilegedRun) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(0, result);
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

TEST_F(SaveFormats, SaveHeightsAsWritesOneFileInTheChosenFormat) {
  // Before a Convert: Save's own caption, and no file.
  resetAppState();
  EXPECT_EQ(Status::kNotReady, checkSaveReady().status);
  EXPECT_EQ(Status::kNotReady,
            onSaveHeightsAs(dir.file("x.r16").c_str(), OutputKind::kRawLevels).status);
  EXPECT_EQ(kTextSaveNeedsConvert, port.lastCaption());
  EXPECT_FALSE(fileExists(dir.file("x.r16")));
  port.gridText = "1";
  ASSERT_EQ(Status::kOk, onFileDropped(drawing.c_str()).status);
  ASSERT_EQ(Status::kOk, onConvert().status);
  EXPECT_EQ(Status::kOk, checkSaveReady().status);

  ASSERT_EQ(0, mkdir(dir.file("exports").c_str(), 0755));
  for (OutputKind kind : everyKind()) {
    if (kind == OutputKind::kWorldFile) continue;
    const std::string chosen = dir.file(std::string("exports/site-") + outputExtension(kind));
    SCOPED_TRACE(chosen);
    const std::string path = chosen + "." + outputExtension(kind);
    port.events.clear();
    const CommandResult r = onSaveHeightsAs(chosen.c_str(), kind);
    ASSERT_EQ(Status::kOk, r.status) << r.error;
    EXPECT_EQ(std::vector<std::string>{path}, r.written);
    EXPECT_EQ((std::vector<std::string>{kTextSaving, filesSaved(outputExtension(kind), path)}),
              port.captions());
    EXPECT_EQ(signatureOf(kind), readFileBytes(path).substr(0, signatureOf(kind).size()));
  }
  // The Save button keeps its names beside the drawing.
  EXPECT_EQ(drawing, app.filePath);
  EXPECT_EQ(everyKind().size() - 1, folderSnapshot(dir.file("exports")).size());
  EXPECT_FALSE(fileExists(dir.file("hill.bmp")));

  // No name: refused, nothing written (not a hidden ".r16" here).
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    const CommandResult r = onSaveHeightsAs(none, OutputKind::kRawLevels);
    EXPECT_EQ(Status::kWriteFailed, r.status);
    EXPECT_EQ(ENOENT, r.error);
    EXPECT_FALSE(fileExists(".r16"));
  }

  // A folder in the way: refused, nothing written.
  ASSERT_EQ(0, mkdir(dir.file("in the way.r16").c_str(), 0755));
  const auto before = folderSnapshot(dir.path());
  const CommandResult r =
      onSaveHeightsAs(dir.file("in the way.r16").c_str(), OutputKind::kRawLevels);
  EXPECT_EQ(Status::kWriteFailed, r.status);
  EXPECT_EQ(EISDIR, r.error);
  EXPECT_EQ(filled(kTextSaveFailed, dir.file("in the way.r16")), port.lastCaption());
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

}  // namespace
