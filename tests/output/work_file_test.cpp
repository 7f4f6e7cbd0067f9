#include "output/work_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "core/app_state.h"
#include "tests/output/output_fixture.h"
#include "tests/support/test_files.h"

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class WorkFile : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    for (int i = 0; i < 1000; ++i) app.work.bytes[i] = static_cast<unsigned char>(i * 7);
  }
  std::string firstBytes(size_t n) const {
    return std::string(reinterpret_cast<const char*>(app.work.bytes), n);
  }
  TempDir dir;
};

TEST_F(WorkFile, WritesExactlyTheFirstBytesOverAnyOlderContent) {
  EXPECT_EQ(0, writeWorkBuffer(dir.file("new.bmp").c_str(), 1000));
  EXPECT_EQ(firstBytes(1000), readFileBytes(dir.file("new.bmp")));

  ASSERT_TRUE(writeFileBytes(dir.file("old.bmp"), std::string(5000, 'x')));
  EXPECT_EQ(0, writeWorkBuffer(dir.file("old.bmp").c_str(), 10));
  EXPECT_EQ(firstBytes(10), readFileBytes(dir.file("old.bmp")));

  EXPECT_EQ(0, writeWorkBuffer(dir.file("empty.bmp").c_str(), 0));
  EXPECT_TRUE(fileExists(dir.file("empty.bmp")));
  EXPECT_EQ("", readFileBytes(dir.file("empty.bmp")));
}

TEST_F(WorkFile, ReportsWhatCannotBeWrittenAndCreatesNothing) {
  ASSERT_EQ(0, mkdir(dir.file("folder.ter").c_str(), 0755));
  struct Case {
    const char* name;
    std::string path;
    int64_t n;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      // Refused even by root, unlike a read-only file.
      {"folder in the way", dir.file("folder.ter"), 100, [] {}},
      {"missing folder", dir.file("nowhere/site.ter"), 100, [] {}},
      {"more than the buffer holds", dir.file("long.ter"), kMinWorkBufferBytes + 1, [] {}},
      {"negative length", dir.file("negative.ter"), -1, [] {}},
      {"no buffer", dir.file("nobuffer.ter"), 100, [] { releaseWorkBuffer(&app.work); }},
      {"empty path", "", 100, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    EXPECT_EQ(-1, writeWorkBuffer(c.path.c_str(), c.n));
    if (!c.path.empty() && c.path != dir.file("folder.ter")) {
      EXPECT_FALSE(fileExists(c.path));
    }
  }
  struct stat st;
  ASSERT_EQ(0, stat(dir.file("folder.ter").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0755u, st.st_mode & 07777);
}

TEST_F(WorkFile, ReadOnlyTargetIsLeftExactlyAsItWas) {
  const std::string path = dir.file("locked.ter");
  ASSERT_TRUE(writeFileBytes(path, "older content"));
  ASSERT_EQ(0, chmod(path.c_str(), 0444));
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  int result =
      runWithoutPrivileges([&] { return writeWorkBuffer(path.c_str(), 100) == -1 ? 0 : 1; });
  if (result == kNoUnprivilegedRun) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(0, result);
  EXPECT_EQ("older content", readFileBytes(path));
  EXPECT_EQ(0444u, modeOf(path));
}

TEST_F(WorkFile, AddsOwnerReadAndWriteAfterTheWriteAndKeepsOtherBits) {
  struct Case {
    const char* name;
    mode_t before;
    mode_t after;
  };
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
    EXPECT_EQ(0, writeWorkBuffer(path.c_str(), 20));
    EXPECT_EQ(c.after, modeOf(path));
  }

  // A new file made read-only by the umask is made writable once written.
  const mode_t oldMask = umask(0277);
  const std::string created = dir.file("created.bmp");
  EXPECT_EQ(0, writeWorkBuffer(created.c_str(), 20));
  umask(oldMask);
  EXPECT_EQ(0600u, modeOf(created));
  EXPECT_EQ(firstBytes(20), readFileBytes(created));
}

TEST_F(WorkFile, ShortWriteIsAFailureAndLeavesNoHalfFile) {
  // A file size limit makes the write stop part-way, as a full disk would.
  struct rlimit old;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct rlimit small = old;
  small.rlim_cur = 4096;
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const int result = writeWorkBuffer(dir.file("short.bmp").c_str(), 100000);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(-1, result);
  EXPECT_FALSE(fileExists(dir.file("short.bmp")));
}

}  // namespace
