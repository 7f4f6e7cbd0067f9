// Save against real faults of the file system: a small file system filled
// up, and a read-only terrain file beside a writable bitmap. Each runs in a
// child process (its own mount, or an unprivileged user) and reports by its
// exit status which check failed.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/commands.h"
#include "core/app_state.h"
#include "tests/output/output_fixture.h"
#include "tests/output/session/session.h"
#include "tests/support/recording_port.h"
#include "tests/support/test_files.h"

namespace {

// Exit statuses of the children.
constexpr int kChecksHeld = 0;
constexpr int kFirstSaveFailed = 1;
constexpr int kSecondSaveWrong = 2;  // not refused, or refused for another reason
constexpr int kFilesChanged = 3;
constexpr int kNoMount = 76;

// Drop, Convert and Save at multiplier `grid`; the Save's result.
CommandResult saveAt(const std::string& drawing, const char* grid, RecordingPort* port) {
  port->gridText = grid;
  if (onFileDropped(drawing.c_str()).status != Status::kOk || onConvert().status != Status::kOk) {
    CommandResult refused;
    refused.status = Status::kRejected;
    return refused;
  }
  return onSave();
}

// A Save at N = 2 after one at N = 1 that fits; the second must fail with
// `error` naming `failed`, and leave the folder exactly as the first left it.
int secondSaveKeepsTheFirst(const TempDir& dir, int error, const std::string& failed) {
  resetAppState();
  RecordingPort port;
  if (saveAt(dir.file("hill.dxf"), "1", &port).status != Status::kOk) return kFirstSaveFailed;
  const auto first = folderSnapshot(dir.path());
  const CommandResult r = saveAt(dir.file("hill.dxf"), "2", &port);
  if (r.status != Status::kWriteFailed || r.error != error || r.path != failed) {
    std::fprintf(stderr, "second Save: status %d, %s, %s\n", static_cast<int>(r.status),
                 std::strerror(r.error), r.path.c_str());
    return kSecondSaveWrong;
  }
  return folderSnapshot(dir.path()) == first ? kChecksHeld : kFilesChanged;
}

// A file system of 1 MiB: the N = 1 files (330 KB) fit, with room for their
// temporary files; the N = 2 bitmap (790 KB) beside them does not.
TEST(RealFaults, FullFileSystemFailsTheSaveAndKeepsTheEarlierFiles) {
  TempDir dir;
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A mount of our own, seen by this child only.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
      std::fprintf(stderr, "%s\n", std::strerror(errno));
      _exit(kNoMount);
    }
    prepareSessionFolder(dir);
    _exit(secondSaveKeepsTheFirst(dir, ENOSPC, dir.file("hill.bmp")));
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoMount) {
    std::printf(
        "a tmpfs cannot be mounted here: the full file system is not tried "
        "(the fault sweep injects ENOSPC instead)\n");
    GTEST_SKIP() << "mounting a tmpfs is not permitted";
  }
  EXPECT_EQ(kChecksHeld, WEXITSTATUS(status));
}

// A read-only terrain file beside a writable bitmap: the Save is refused
// for the terrain file, and the bitmap is not replaced either.
TEST(RealFaults, ReadOnlyTerrainFileKeepsTheBitmapToo) {
  TempDir dir;
  prepareSessionFolder(dir);
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  ASSERT_EQ(0, chmod(dir.file("hill.dxf").c_str(), 0644));
  if (permissionsAreIgnored()) {
    // Run as root: the files become the unprivileged user's.
    for (const char* name : {"hill.bmp", "hill.ter"})
      ASSERT_EQ(0, chown(dir.file(name).c_str(), 65534, 65534));
  }
  ASSERT_EQ(0, chmod(dir.file("hill.bmp").c_str(), 0644));
  ASSERT_EQ(0, chmod(dir.file("hill.ter").c_str(), 0444));
  const auto before = folderSnapshot(dir.path());
  const int result = runWithoutPrivileges([&] {
    resetAppState();
    RecordingPort port;
    const CommandResult r = saveAt(dir.file("hill.dxf"), "1", &port);
    const bool named = r.status == Status::kWriteFailed && r.error == EACCES &&
                       r.path == dir.file("hill.ter") && port.lastCaption() == resultText(r);
    return named ? kChecksHeld : kSecondSaveWrong;
  });
  if (result == kNoUnprivilegedRun) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(kChecksHeld, result);
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

}  // namespace
