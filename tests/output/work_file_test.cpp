/*
 * Tests writeWorkBuffer, which stores the first n bytes of app.work at a path, and replaceFile,
 * which does the same for bytes from any pointer; both return a CommandResult carrying a status,
 * an errno and the path concerned. The tests require exact content over any older file, no
 * temporary file left behind, refusals that leave the folder unchanged and report the cause's
 * errno, permission bits kept with owner read and write added, a write cut short by a size limit
 * treated as failure, links kept as links, and owner and group kept. SetUp fills the buffer with a
 * pattern that firstBytes reads back as the expected content.
 */
#include "output/work_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "core/app_state.h"
#include "tests/output/output_fixture.h"
#include "tests/support/test_files.h"

namespace {

// Masks to permission, setuid, setgid and sticky bits; a missing file reads as mode 0, so a
// vanished file fails a mode check rather than crashing it.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class WorkFile : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // i x 7 wraps in unsigned char, giving varied bytes so a shifted or partial write shows up.
    for (int i = 0; i < 1000; ++i) app.work.bytes[i] = static_cast<unsigned char>(i * 7);
  }
  std::string firstBytes(size_t n) const {
    return std::string(reinterpret_cast<const char*>(app.work.bytes), n);
  }
  TempDir dir;
};

TEST_F(WorkFile, WritesExactlyTheFirstBytesOverAnyOlderContent) {
  EXPECT_EQ(Status::kOk, writeWorkBuffer(dir.file("new.bmp").c_str(), 1000).status);
  EXPECT_EQ(firstBytes(1000), readFileBytes(dir.file("new.bmp")));

  ASSERT_TRUE(writeFileBytes(dir.file("old.bmp"), std::string(5000, 'x')));
  // The older 5000-byte file must shrink to 10 bytes, so the old tail has to be gone.
  EXPECT_EQ(Status::kOk, writeWorkBuffer(dir.file("old.bmp").c_str(), 10).status);
  EXPECT_EQ(firstBytes(10), readFileBytes(dir.file("old.bmp")));

  // A zero-length write still creates the file.
  EXPECT_EQ(Status::kOk, writeWorkBuffer(dir.file("empty.bmp").c_str(), 0).status);
  EXPECT_TRUE(fileExists(dir.file("empty.bmp")));
  EXPECT_EQ("", readFileBytes(dir.file("empty.bmp")));
  // No temporary file is left beside them.
  EXPECT_EQ(3u, folderSnapshot(dir.path()).size());
}

// Bytes from anywhere, more than the WorkBuffer could hold, go through the
// same staging; bytes that are not there are refused with the older file
// kept.
TEST_F(WorkFile, ReplacesAFileWithAnyBytes) {
  std::string bytes(static_cast<size_t>(kMinWorkBufferBytes) + 4099, '\0');
  // The i / 4096 term makes each 4096-byte block differ from the others, so a block written twice
  // or in the wrong place is caught; the size exceeds kMinWorkBufferBytes so this data cannot have
  // come from the work buffer.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 4096);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::string path = dir.file("world.bpw");
  ASSERT_TRUE(writeFileBytes(path, "older content"));
  EXPECT_EQ(Status::kOk,
            replaceFile(path.c_str(), data, static_cast<int64_t>(bytes.size())).status);
  EXPECT_TRUE(bytes == readFileBytes(path));
  // A slice from the middle of the data replaces the large file, which must shrink to 5 bytes.
  EXPECT_EQ(Status::kOk, replaceFile(path.c_str(), data + 7, 5).status);
  EXPECT_EQ(bytes.substr(7, 5), readFileBytes(path));

  const auto before = folderSnapshot(dir.path());
  // A null pointer with a nonzero length is refused with EINVAL, and the file and folder stay as
  // they were.
  const CommandResult missing = replaceFile(path.c_str(), nullptr, 5);
  EXPECT_EQ(Status::kWriteFailed, missing.status);
  EXPECT_EQ(EINVAL, missing.error);
  EXPECT_EQ(path, missing.path);
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

TEST_F(WorkFile, ReportsWhatCannotBeWrittenAndChangesNothing) {
  ASSERT_EQ(0, mkdir(dir.file("folder.ter").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(dir.file("pipe.ter").c_str(), 0644));
  ASSERT_EQ(0, symlink("/dev/null", dir.file("device.ter").c_str()));
  ASSERT_EQ(0, symlink("loop.ter", dir.file("loop.ter").c_str()));
  struct Case {
    const char* name;
    std::string path;
    int64_t n;
    int error;
    std::function<void()> spoil;
  };
  // The cases run in order and share state: the buffer released by "no buffer" stays released, so
  // "empty path" getting ENOENT shows that an empty path is reported ahead of the missing buffer.
  const Case cases[] = {
      // Refused even by root, unlike a read-only file.
      {"folder in the way", dir.file("folder.ter"), 100, EISDIR, [] {}},
      {"pipe in the way", dir.file("pipe.ter"), 100, EINVAL, [] {}},
      {"link to a device", dir.file("device.ter"), 100, EINVAL, [] {}},
      {"link to itself", dir.file("loop.ter"), 100, ELOOP, [] {}},
      {"missing folder", dir.file("nowhere/site.ter"), 100, ENOENT, [] {}},
      {"more than the buffer holds", dir.file("long.ter"), kMinWorkBufferBytes + 1, EINVAL, [] {}},
      {"negative length", dir.file("negative.ter"), -1, EINVAL, [] {}},
      {"no buffer", dir.file("nobuffer.ter"), 100, EINVAL, [] { releaseWorkBuffer(&app.work); }},
      {"empty path", "", 100, ENOENT, [] {}},
  };
  const auto before = folderSnapshot(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    const CommandResult r = writeWorkBuffer(c.path.c_str(), c.n);
    EXPECT_EQ(Status::kWriteFailed, r.status);
    EXPECT_EQ(c.error, r.error) << std::strerror(r.error);
    EXPECT_EQ(c.path, r.path);
  }
  // A single snapshot after every case shows none of them left a file, a temporary or a change
  // behind.
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

TEST_F(WorkFile, ReadOnlyTargetIsLeftExactlyAsItWas) {
  const std::string path = dir.file("locked.ter");
  ASSERT_TRUE(writeFileBytes(path, "older content"));
  ASSERT_EQ(0, chmod(path.c_str(), 0444));
  // The folder is opened to everyone so a temporary file could be created beside the target; the
  // refusal must come from the target's own read-only mode.
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  // The write runs as an unprivileged user, since root would pass the permission check; the lambda
  // returns 0 only when status, errno and path all match.
  int result = runWithoutPrivileges([&] {
    const CommandResult r = writeWorkBuffer(path.c_str(), 100);
    return r.status == Status::kWriteFailed && r.error == EACCES && r.path == path ? 0 : 1;
  });
  if (result == kNoUnprivilegedRun) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(0, result);
  EXPECT_EQ("older content", readFileBytes(path));
  EXPECT_EQ(0444u, modeOf(path));
  // Only the original file remains, so no temporary was left after the refusal.
  EXPECT_EQ(1u, folderSnapshot(dir.path()).size());
}

TEST_F(WorkFile, AddsOwnerReadAndWriteAfterTheWriteAndKeepsOtherBits) {
  struct Case {
    const char* name;
    mode_t before;
    mode_t after;
  };
  // Owner read and write are added with OR and other bits kept: 0274 | 0600 = 0674.
  const Case cases[] = {
      {"owner write only", 0200, 0600},
      {"group and others kept", 0274, 0674},
      {"nothing missing", 0640, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".bmp");
    ASSERT_TRUE(writeFileBytes(path, "old"));
    ASSERT_EQ(0, chmod(path.c_str(), c.before));
    EXPECT_EQ(Status::kOk, writeWorkBuffer(path.c_str(), 20).status);
    EXPECT_EQ(c.after, modeOf(path));
  }

  // A new file made read-only by the umask is made writable once written.
  const mode_t oldMask = umask(0277);
  const std::string created = dir.file("created.bmp");
  EXPECT_EQ(Status::kOk, writeWorkBuffer(created.c_str(), 20).status);
  umask(oldMask);
  EXPECT_EQ(0600u, modeOf(created));
  EXPECT_EQ(firstBytes(20), readFileBytes(created));
}

TEST_F(WorkFile, ShortWriteIsAFailureAndLeavesEveryFileAsItWas) {
  // A file size limit makes the write stop part-way, as a full disk would.
  ASSERT_TRUE(writeFileBytes(dir.file("older.bmp"), "older content"));
  const auto before = folderSnapshot(dir.path());
  struct rlimit old;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct rlimit small = old;
  small.rlim_cur = 4096;
  // SIGXFSZ is ignored so exceeding the limit makes the write fail with EFBIG instead of ending
  // the process.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const CommandResult created = writeWorkBuffer(dir.file("short.bmp").c_str(), 100000);
  const CommandResult replaced = writeWorkBuffer(dir.file("older.bmp").c_str(), 100000);
  // Limit and handler are restored before the checks, so later failures don't run under the
  // 4096-byte limit.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(EFBIG, created.error);
  EXPECT_EQ(EFBIG, replaced.error);
  EXPECT_EQ(dir.file("older.bmp"), replaced.path);
  // Neither a partial short.bmp nor a changed older.bmp may remain.
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

// A link stays a link: the file it points at gets the new content, its
// temporary file made beside that file, not beside the link.
TEST_F(WorkFile, LinkedTargetStaysALinkAndItsFileIsReplaced) {
  ASSERT_EQ(0, mkdir(dir.file("data").c_str(), 0755));
  ASSERT_TRUE(writeFileBytes(dir.file("data/real.bmp"), "older content"));
  ASSERT_EQ(0, chmod(dir.file("data/real.bmp").c_str(), 0640));
  ASSERT_EQ(0, symlink("data/real.bmp", dir.file("site.bmp").c_str()));
  ASSERT_EQ(0, symlink("data/absent.ter", dir.file("site.ter").c_str()));
  EXPECT_EQ(Status::kOk, writeWorkBuffer(dir.file("site.bmp").c_str(), 30).status);
  EXPECT_EQ(Status::kOk, writeWorkBuffer(dir.file("site.ter").c_str(), 40).status);
  const auto top = folderSnapshot(dir.path());
  EXPECT_EQ("link data/real.bmp", top.at("site.bmp"));
  EXPECT_EQ("link data/absent.ter", top.at("site.ter"));
  // Top level holds the two links and the data folder, and data holds exactly the two target
  // files, so no temporary was left on either side.
  EXPECT_EQ(3u, top.size());
  const auto data = folderSnapshot(dir.file("data"));
  EXPECT_EQ(2u, data.size());
  EXPECT_EQ(firstBytes(30), readFileBytes(dir.file("data/real.bmp")));
  EXPECT_EQ(0640u, modeOf(dir.file("data/real.bmp")));
  // The link points at a file that did not exist; writing through it creates that file.
  EXPECT_EQ(firstBytes(40), readFileBytes(dir.file("data/absent.ter")));
}

// A replaced file keeps its owner and group where the process may set
// them: as root, a file of another user stays that user's.
TEST_F(WorkFile, ReplacedFileKeepsItsOwnerAndGroup) {
  // Only root can give a file to uid and gid 65534, so the check is skipped otherwise.
  if (!permissionsAreIgnored()) GTEST_SKIP() << "only root may give a file to another user";
  const std::string path = dir.file("owned.ter");
  ASSERT_TRUE(writeFileBytes(path, "older content"));
  ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
  ASSERT_EQ(0, chmod(path.c_str(), 0664));
  EXPECT_EQ(Status::kOk, writeWorkBuffer(path.c_str(), 50).status);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(65534u, st.st_gid);
  EXPECT_EQ(0664u, st.st_mode & 07777);
  EXPECT_EQ(firstBytes(50), readFileBytes(path));
}

}  // namespace
