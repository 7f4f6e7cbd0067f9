#include "output/work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/app_state.h"

namespace {

// Opens `path` for writing, emptied. A new file is created; an existing one
// must be a regular file (a folder, a pipe or a device in the way is
// refused untouched) and is truncated only once it is open for writing, so
// a file we may not write keeps its content and its mode. Sets *created
// when the file did not exist. Returns the descriptor, or -1.
int openEmptied(const char* path, bool* created) {
  *created = false;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *created = true;
    return fd;
  }
  if (errno != EEXIST) return -1;
  // O_NONBLOCK keeps a pipe without a reader from blocking the open; it
  // changes nothing for a regular file.
  fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes all of [bytes, bytes + n). One write call puts a regular file's
// bytes down whole; the loop only carries on after a write that a signal
// cut short, and fails when the rest cannot be written (a full disk, a
// size limit).
bool writeAll(int fd, const unsigned char* bytes, int64_t n) {
  while (n > 0) {
    ssize_t done = write(fd, bytes, static_cast<size_t>(n));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    n -= done;
  }
  return true;
}

// Adds owner read and write to the file's mode and changes no other bit,
// so that the next Save can replace it.
void addOwnerReadWrite(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  mode_t mode = st.st_mode & 07777;
  if ((mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR)) return;
  // The file is written already; a mode that cannot be changed (a file of
  // another owner that we may write) does not undo that.
  (void)fchmod(fd, mode | S_IRUSR | S_IWUSR);
}

}  // namespace

int writeWorkBuffer(const char* path, int64_t n) {
  if (path == nullptr || path[0] == '\0' || n < 0 || n > app.work.size) return -1;
  if (n > 0 && app.work.bytes == nullptr) return -1;
  bool created;
  int fd = openEmptied(path, &created);
  if (fd < 0) return -1;
  if (!writeAll(fd, app.work.bytes, n)) {
    close(fd);
    // Half a file of ours is worse than none; a file that was there before
    // is already emptied and stays so.
    if (created) unlink(path);
    return -1;
  }
  addOwnerReadWrite(fd);
  if (close(fd) != 0) return -1;
  return 0;
}
