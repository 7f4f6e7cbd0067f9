// Every fault of a whole session tried once: drop, Convert, A, Save, Save
// again, with the k-th allocation, or the k-th open, write, fsync, rename,
// link, chmod or close, failing. After each: a message or caption says what
// failed, the files that were there are kept byte for byte (mode included),
// no stray file is left, and the next fault-free Save succeeds. A second
// sweep does the same for the batch front end's Save with the world file,
// followed by the preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/save_targets.h"
#include "core/app_state.h"
#include "preview/canvas.h"
#include "tests/output/output_fixture.h"
#include "tests/output/session/fault_seam.h"
#include "tests/output/session/session.h"
#include "tests/support/recording_port.h"
#include "tests/support/test_files.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

// What one step of the session returned and what the window showed then.
struct Step {
  const char* name;
  CommandResult result;
  std::vector<std::string> shown;  // captions and message texts of the step
};

class SaveFaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    port.onBoxWritten = [](BoxId box) { runCommand(box); };
  }
  void TearDown() override { resetAppState(); }

  template <typename Command>
  Step step(const char* name, Command command) {
    const size_t first = port.events.size();
    Step s{name, command(), {}};
    for (size_t i = first; i < port.events.size(); ++i)
      if (port.events[i].kind == "caption" || port.events[i].kind == "message")
        s.shown.push_back(port.events[i].text);
    return s;
  }

  // The session, in a folder prepared by prepareSessionFolder. `between`
  // receives the folder as the first Save left it.
  std::vector<Step> runSession(const std::string& drawing, Snapshot* between) {
    resetAppState();
    port.events.clear();
    port.gridText = "1";
    port.verticalText = "1";
    std::vector<Step> steps;
    steps.push_back(step("drop", [&] { return onFileDropped(drawing.c_str()); }));
    steps.push_back(step("convert", [] { return onConvert(); }));
    steps.push_back(step("A", [] { return onAutoVertical(); }));
    steps.push_back(step("save", [] { return onSave(); }));
    *between = folderSnapshot(dir.path());
    steps.push_back(step("save again", [] { return onSave(); }));
    return steps;
  }

  // A fresh session at N = 1 that drops the drawing, converts it and saves
  // what `request` asks for.
  std::vector<Step> dropConvertSave(const std::string& drawing, const SaveRequest& request) {
    resetAppState();
    port.events.clear();
    port.gridText = "1";
    std::vector<Step> steps;
    steps.push_back(step("drop", [&] { return onFileDropped(drawing.c_str()); }));
    steps.push_back(step("convert", [] { return onConvert(); }));
    steps.push_back(step("save", [&] { return onSaveTo(request); }));
    return steps;
  }

  // Runs `session` once for every allocation and file call that the
  // fault-free run just before made, that call failing (allocations with
  // ENOMEM, file calls with ENOSPC and then with EIO), in a folder put back
  // by `restore` first; `check` looks at the steps and the errno given.
  // Stops at the first fault point that fails. Returns the faults tried.
  size_t sweepFaults(const std::function<void()>& restore,
                     const std::function<std::vector<Step>()>& session,
                     const std::function<void(const std::vector<Step>&, int)>& check) {
    std::vector<std::pair<FaultKind, int>> faults;
    for (int k = 1; k <= faultCallsCounted(kFaultAllocation); ++k)
      faults.push_back({kFaultAllocation, k});
    for (int k = 1; k <= faultCallsCounted(kFaultFileCall); ++k)
      faults.push_back({kFaultFileCall, k});
    for (const auto& [kind, nth] : faults) {
      for (int error : {ENOSPC, EIO}) {
        const int given = kind == kFaultAllocation ? ENOMEM : error;
        SCOPED_TRACE(std::string(kind == kFaultAllocation ? "allocation " : "file call ") +
                     std::to_string(nth) + " failing with " + std::strerror(given));
        restore();
        armFault(kind, nth, given);
        const std::vector<Step> steps = session();
        disarmFault();
        EXPECT_TRUE(faultFired());
        check(steps, given);
        if (HasFailure()) return faults.size() * 2;
      }
    }
    return faults.size() * 2;
  }

  TempDir dir;
  RecordingPort port;
};

TEST_F(SaveFaultSweep, EveryFaultOfASessionKeepsTheEarlierFiles) {
  const std::string drawing = prepareSessionFolder(dir);
  const Snapshot earlier = folderSnapshot(dir.path());
  Snapshot between;

  // The fault-free session: what it leaves, and how many calls it makes.
  armFault(kFaultFileCall, 0, 0);
  std::vector<Step> clean = runSession(drawing, &between);
  disarmFault();
  for (const Step& s : clean) ASSERT_EQ(Status::kOk, s.result.status) << s.name;
  const Snapshot saved = folderSnapshot(dir.path());
  ASSERT_EQ(saved, between);
  ASSERT_NE(earlier, saved);
  const int allocations = faultCallsCounted(kFaultAllocation);
  const int fileCalls = faultCallsCounted(kFaultFileCall);
  ASSERT_GT(allocations, 0);
  ASSERT_GT(fileCalls, 0);

  struct Fault {
    FaultKind kind;
    int nth;
    int error;
  };
  std::vector<Fault> faults;
  for (int k = 1; k <= allocations; ++k) faults.push_back({kFaultAllocation, k, ENOMEM});
  for (int k = 1; k <= fileCalls; ++k)
    for (int error : {ENOSPC, EIO, EFBIG, ENOMEM}) faults.push_back({kFaultFileCall, k, error});

  std::map<std::string, int> failedBy;  // which calls made a command fail
  int ignored = 0;                      // faults the session rightly shrugged off
  for (const Fault& f : faults) {
    SCOPED_TRACE(std::string(f.kind == kFaultAllocation ? "allocation " : "file call ") +
                 std::to_string(f.nth) + " failing with " + std::strerror(f.error));
    restoreSessionFolder(dir);
    ASSERT_EQ(earlier, folderSnapshot(dir.path()));
    armFault(f.kind, f.nth, f.error);
    std::vector<Step> steps = runSession(drawing, &between);
    disarmFault();
    ASSERT_TRUE(faultFired());
    const std::string call = faultCallName();
    SCOPED_TRACE("the failing call: " + call);

    bool anyFailed = false;
    for (const Step& s : steps) {
      if (s.result.status == Status::kOk) continue;
      // After a failed drop or Convert, the later steps rightly do nothing.
      if (s.result.status == Status::kNotReady && anyFailed) continue;
      SCOPED_TRACE(s.name);
      if (!anyFailed) ++failedBy[call];
      anyFailed = true;
      // The window said what failed: the result's own text was shown.
      const std::string text = resultText(s.result);
      ASSERT_FALSE(text.empty());
      EXPECT_NE(s.shown.end(), std::find(s.shown.begin(), s.shown.end(), text));
      if (s.result.status == Status::kWriteFailed) {
        // The target that failed, never a temporary name, and the reason.
        EXPECT_TRUE(s.result.path == dir.file("hill.bmp") || s.result.path == dir.file("hill.ter"))
            << s.result.path;
        EXPECT_EQ(f.error, s.result.error);
      }
    }
    if (!anyFailed) ++ignored;

    // Each Save either replaced both files or left the folder as it was.
    const Step& save = steps[3];
    const Step& again = steps[4];
    EXPECT_EQ(save.result.status == Status::kOk ? saved : earlier, between);
    EXPECT_EQ(again.result.status == Status::kOk ? saved : between, folderSnapshot(dir.path()));

    // The next fault-free Save succeeds (after a new drop and Convert when
    // the fault hit those).
    if (app.converted != 1) {
      port.gridText = "1";
      ASSERT_EQ(Status::kOk, onFileDropped(drawing.c_str()).status);
      ASSERT_EQ(Status::kOk, onConvert().status);
      ASSERT_EQ(Status::kOk, onAutoVertical().status);
    }
    EXPECT_EQ(Status::kOk, onSave().status);
    EXPECT_EQ(saved, folderSnapshot(dir.path()));
    if (HasFailure()) break;  // one broken fault point tells enough
  }

  std::string found;
  for (const auto& [call, count] : failedBy) found += " " + call + " " + std::to_string(count);
  std::printf(
      "fault sweep: %d allocations and %d file calls per session, %zu faulted sessions; "
      "failures caught by call:%s; faults without effect on the outcome: %d\n",
      allocations, fileCalls, faults.size(), found.c_str(), ignored);
}

// The preview is written after Save, which wrote the world file with the
// bitmap and the terrain file. Whatever call fails: the three files of the
// Save are all new or all earlier, the preview is the whole canvas or the
// earlier preview, and nothing else is left in the folder.
TEST_F(SaveFaultSweep, EveryFaultOfTheWorldFileAndThePreviewKeepsTheEarlierFiles) {
  const std::string drawing = prepareSessionFolder(dir);
  const std::vector<std::string> saveFiles = {"hill.bmp", "hill.ter", "hill.bpw"};
  auto restore = [&] {
    restoreSessionFolder(dir);
    for (const char* name : {"hill.bpw", "view.bmp"}) {
      writeFileBytes(dir.file(name), std::string("earlier ") + name);
      chmod(dir.file(name).c_str(), 0640);
    }
  };
  SaveRequest request;
  request.kinds.push_back(OutputKind::kWorldFile);
  const std::string preview = dir.file("view.bmp");
  std::string canvas;  // the canvas as the preview step saw it
  auto session = [&] {
    std::vector<Step> steps = dropConvertSave(drawing, request);
    canvas.assign(kCanvasFileBytes, '\0');
    (void)writeCanvasBitmap(reinterpret_cast<unsigned char*>(canvas.data()));
    steps.push_back(step("preview", [&] { return savePreview(preview.c_str()); }));
    return steps;
  };

  restore();
  const Snapshot earlier = folderSnapshot(dir.path());
  armFault(kFaultFileCall, 0, 0);
  for (const Step& s : session()) ASSERT_EQ(Status::kOk, s.result.status) << s.name;
  disarmFault();
  const Snapshot saved = folderSnapshot(dir.path());
  // The canvas in the file whole, the earlier preview's mode kept.
  auto newPreview = [&] { return "file " + std::to_string(0640) + " " + canvas; };
  ASSERT_EQ(newPreview(), saved.at("view.bmp"));
  int previewFailedAfterSave = 0;
  const size_t tried =
      sweepFaults(restore, session, [&](const std::vector<Step>& steps, int error) {
        const Step& save = steps[2];
        const Step& shown = steps[3];
        // What the folder must hold: each of Save's files from one side, the
        // preview from either.
        Snapshot expected = earlier;
        if (save.result.status == Status::kOk) {
          for (const std::string& name : saveFiles) expected[name] = saved.at(name);
        }
        if (shown.result.status == Status::kOk) {
          expected["view.bmp"] = newPreview();
        } else {
          EXPECT_EQ(Status::kWriteFailed, shown.result.status);
          EXPECT_EQ(preview, shown.result.path);
          EXPECT_EQ(error, shown.result.error);
          if (save.result.status == Status::kOk) ++previewFailedAfterSave;
        }
        EXPECT_EQ(expected, folderSnapshot(dir.path()));
      });
  // The faults in the preview's own calls came after a Save that wrote the
  // world file.
  EXPECT_GT(previewFailedAfterSave, 0);
  std::printf("world file and preview sweep: %zu faults, %d failed the preview after the Save\n",
              tried, previewFailedAfterSave);
}

// A Save of every format the build writes: whatever call fails, the six
// files are all new or all as they were, the failure names one of them
// with the errno of the call, and nothing else is left in the folder.
TEST_F(SaveFaultSweep, EveryFaultOfASaveOfEveryFormatKeepsTheEarlierFiles) {
  const std::string drawing = prepareSessionFolder(dir);
  SaveRequest request;
  request.kinds.clear();
  for (OutputKind kind : kSaveOrder)
    if (outputKindBuilt(kind)) request.kinds.push_back(kind);
  const std::vector<SaveTarget> targets = saveTargets(drawing, request);
  auto restore = [&] {
    restoreSessionFolder(dir);
    for (const SaveTarget& t : targets) {
      writeFileBytes(t.path, "earlier " + t.path);
      chmod(t.path.c_str(), 0640);
    }
  };
  auto session = [&] { return dropConvertSave(drawing, request); };

  restore();
  const Snapshot earlier = folderSnapshot(dir.path());
  armFault(kFaultFileCall, 0, 0);
  for (const Step& s : session()) ASSERT_EQ(Status::kOk, s.result.status) << s.name;
  disarmFault();
  const Snapshot saved = folderSnapshot(dir.path());
  ASSERT_EQ(earlier.size(), saved.size());
  for (const SaveTarget& t : targets) {
    const std::string name = t.path.substr(t.path.rfind('/') + 1);
    ASSERT_NE(earlier.at(name), saved.at(name)) << name;
  }
  int saveFailed = 0;
  const size_t tried =
      sweepFaults(restore, session, [&](const std::vector<Step>& steps, int error) {
        const Step& save = steps[2];
        EXPECT_EQ(save.result.status == Status::kOk ? saved : earlier, folderSnapshot(dir.path()));
        if (save.result.status != Status::kWriteFailed) return;
        ++saveFailed;
        bool named = false;
        for (const SaveTarget& t : targets) named = named || t.path == save.result.path;
        EXPECT_TRUE(named) << save.result.path;
        EXPECT_EQ(error, save.result.error);
        EXPECT_EQ(resultText(save.result), port.lastCaption());
      });
  EXPECT_GT(saveFailed, 0);
  std::printf("every-format sweep: %zu files, %zu faults, %d failed the Save\n", targets.size(),
              tried, saveFailed);
}

}  // namespace
