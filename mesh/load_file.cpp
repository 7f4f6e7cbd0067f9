#include "mesh/load_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// One read() call moves at most about 2 GiB on Linux, so larger files are
// read in slices.
constexpr int64_t kReadSlice = int64_t{1} << 30;

// Reads `length` bytes from fd into `into`; kUnreadable on an error or when
// the file ends early.
int readWhole(int fd, unsigned char* into, int64_t length) {
  int64_t done = 0;
  while (done < length) {
    int64_t want = length - done < kReadSlice ? length - done : kReadSlice;
    ssize_t got = read(fd, into + done, static_cast<size_t>(want));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return kUnreadable;
    done += got;
  }
  return kOk;
}

}  // namespace

int loadDxfFile(const char* path, WorkBuffer* buffer, int64_t* length) {
  if (path == nullptr) return kUnreadable;
  // Non-blocking, so that a named pipe given as the drawing is refused below
  // instead of waiting for a writer.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return kUnreadable;
  struct stat info;
  // Only a regular file has a size to trust; a folder named x.dxf opens
  // but cannot be read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    close(fd);
    return kUnreadable;
  }
  const int64_t fileLength = info.st_size;
  const int64_t bytes = fileLength > kMinWorkBufferBytes ? fileLength : kMinWorkBufferBytes;
  unsigned char* block = static_cast<unsigned char*>(allocateZeroed(static_cast<uint64_t>(bytes)));
  if (block == nullptr) {
    close(fd);
    return kNoMemory;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  int status = readWhole(fd, block, fileLength);
  close(fd);
  if (status != kOk) {
    releaseBlock(block);
    return status;
  }
  releaseWorkBuffer(buffer);
  buffer->bytes = block;
  buffer->size = bytes;
  *length = fileLength;
  return kOk;
}
