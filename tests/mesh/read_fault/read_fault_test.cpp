// A read that fails in a later part of the drawing, on a worker thread,
// comes back with its own reason. This program is linked with pread wrapped
// (ld --wrap=pread), so that the read of a chosen byte of the file fails
// with a chosen errno; release programs carry no such seam.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "app/commands.h"
#include "core/app_state.h"
#include "core/window_port.h"
#include "core/worker_threads.h"
#include "mesh/load_file.h"
#include "tests/support/dxf_text.h"
#include "tests/support/recording_port.h"
#include "tests/support/test_files.h"

namespace {

// The byte whose read fails (-1: none), the errno it fails with, and how
// many times it fails before reads of it succeed again (0: always).
std::atomic<int64_t> faultAt{-1};
std::atomic<int> faultError{0};
std::atomic<int> faultsLeft{0};
// The thread that met the fault, and whether the calling thread's next read
// is held back: the calling thread reads part 0 and then takes whatever
// parts are left, so it is kept busy until the pool's threads have taken
// theirs.
std::atomic<bool> faultMetOnCaller{false};
std::atomic<bool> holdCaller{false};
pid_t callerThread = 0;

}  // namespace

extern "C" ssize_t __real_pread(int fd, void* into, size_t bytes, off_t offset);

extern "C" ssize_t __wrap_pread(int fd, void* into, size_t bytes, off_t offset) {
  if (gettid() == callerThread && holdCaller.exchange(false)) usleep(50000);
  const int64_t at = faultAt.load();
  if (at >= offset && at < offset + static_cast<int64_t>(bytes)) {
    const int left = faultsLeft.load();
    if (left != 1) {
      if (left > 1) faultsLeft.store(left - 1);
      faultMetOnCaller.store(gettid() == callerThread);
      errno = faultError.load();
      return -1;
    }
    faultAt.store(-1);
  }
  return __real_pread(fd, into, bytes, offset);
}

namespace {

class ReadFault : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    callerThread = gettid();
  }
  void TearDown() override {
    faultAt.store(-1);
    setWorkerThreadCount(0);
    releaseWorkBuffer(&buffer);
    resetAppState();
  }

  // Fails the reads of byte `at` with `error`, `times` times (0: always).
  static void failReadOf(int64_t at, int error, int times = 0) {
    faultError.store(error);
    faultsLeft.store(times == 0 ? 0 : times + 1);
    faultMetOnCaller.store(false);
    holdCaller.store(true);
    faultAt.store(at);
  }

  RecordingPort port;
  TempDir dir;
  WorkBuffer buffer;
};

// The reasons a read may fail with, each of its own text.
const int kErrors[] = {EIO, ESTALE, ENXIO};

TEST_F(ReadFault, APartReadOnAWorkerThreadFailsWithItsOwnErrno) {
  std::vector<FaceCorners> faces;
  for (int k = 0; k < 300; ++k) faces.push_back(triangle({0, 0, 1}, {1.0 * k, 0, 2}, {0, 1, 3}));
  const std::string path = dir.file("drawing.dxf");
  const std::string text = dxfWithFaces(faces);
  ASSERT_TRUE(writeFileBytes(path, text));
  const int64_t size = static_cast<int64_t>(text.size());
  for (int parts : {2, 3, 4}) {
    // A thread for each part; the calling thread reads part 0.
    setWorkerThreadCount(parts);
    for (int error : kErrors) {
      // A byte of the last part.
      const int64_t at = size - size / (2 * parts);
      SCOPED_TRACE(std::to_string(parts) + " parts, errno " + std::to_string(error));
      failReadOf(at, error);
      int64_t length = -1;
      const CommandResult r =
          loadDxfFileInParts(path.c_str(), &buffer, &length, nullptr, parts, 4096);
      EXPECT_EQ(Status::kUnreadable, r.status);
      EXPECT_EQ(error, r.error);
      EXPECT_EQ(path, r.path);
      EXPECT_FALSE(faultMetOnCaller.load());
      EXPECT_EQ(-1, length);
    }
  }
}

TEST_F(ReadFault, AReadInterruptedBeforeAnyByteIsMadeAgain) {
  const std::string path = dir.file("drawing.dxf");
  const std::string text = dxfWithFaces({triangle({0, 0, 1}, {1, 0, 2}, {0, 1, 3})});
  ASSERT_TRUE(writeFileBytes(path, text));
  failReadOf(static_cast<int64_t>(text.size()) - 3, EINTR, 3);
  int64_t length = -1;
  const CommandResult r = loadDxfFileInParts(path.c_str(), &buffer, &length, nullptr, 2, 64);
  EXPECT_EQ(Status::kOk, r.status);
  EXPECT_EQ(0, r.error);
  EXPECT_EQ(static_cast<int64_t>(text.size()), length);
}

// The whole drop of a drawing large enough to be read by several threads,
// with the fault in its last part: the drop is refused with that reason,
// and the drawing loaded before stays.
TEST_F(ReadFault, ADropWhoseLaterPartCannotBeReadSaysWhy) {
  std::vector<FaceCorners> faces;
  for (int k = 0; k < 130000; ++k) {
    faces.push_back(triangle({0.5 * k, 0, 1}, {0.5 * k + 1, 0, 2}, {0.5 * k, 1, 3}));
  }
  const std::string path = dir.file("large.dxf");
  const std::string text = dxfWithFaces(faces);
  ASSERT_GT(static_cast<int64_t>(text.size()), 4 * (int64_t{1} << 22));  // four threads' worth
  ASSERT_TRUE(writeFileBytes(path, text));
  const std::string earlier = dir.file("earlier.dxf");
  ASSERT_TRUE(writeFileBytes(earlier, dxfWithFaces({triangle({0, 0, 1}, {1, 0, 2}, {0, 1, 3})})));
  for (int threads : {2, 3, 4}) {
    for (int error : kErrors) {
      SCOPED_TRACE(std::to_string(threads) + " threads, errno " + std::to_string(error));
      setWorkerThreadCount(threads);
      ASSERT_EQ(Status::kOk, onFileDropped(earlier.c_str()).status);
      failReadOf(static_cast<int64_t>(text.size()) - 1000, error);
      const CommandResult r = onFileDropped(path.c_str());
      EXPECT_EQ(Status::kUnreadable, r.status);
      EXPECT_EQ(error, r.error);
      EXPECT_EQ(path, r.path);
      EXPECT_FALSE(faultMetOnCaller.load());
      EXPECT_EQ(earlier, app.filePath);
      EXPECT_EQ(1, app.faceCount);
    }
  }
}

}  // namespace
