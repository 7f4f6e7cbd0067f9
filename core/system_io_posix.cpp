// The system interface on Linux and other POSIX systems.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/system_io.h"

#if defined(__linux__)
#include <sys/ioctl.h>
#else
#include <termios.h>
#endif

namespace {

constexpr int kMostLinks = 40;  // links followed before giving up (ELOOP)

int fdOf(SystemFile file) {
  return static_cast<int>(file.handle);
}

}  // namespace

FileKind fileKindOf(const char* path, int* error) {
  struct stat st;
  if (stat(path, &st) != 0) {
    *error = errno;
    return FileKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  return S_ISDIR(st.st_mode) ? FileKind::kFolder : FileKind::kOther;
}

int openForReading(const char* path, SystemFile* file, int64_t* size) {
  *file = SystemFile{};
  // Non-blocking, so that a named pipe is refused below instead of waiting
  // for a writer.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  int error = fstat(fd, &st) == 0 ? 0 : errno;
  // Only a regular file has a size to trust; a folder opens but cannot be
  // read.
  if (error == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  if (error == 0 && (!S_ISREG(st.st_mode) || st.st_size < 0)) error = EINVAL;
  if (error != 0) {
    (void)close(fd);  // read only: nothing can be lost
    return error;
  }
#if defined(POSIX_FADV_SEQUENTIAL)
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // advice only
#endif
  file->handle = fd;
  *size = st.st_size;
  return 0;
}

int64_t readFileAt(SystemFile file, unsigned char* into, int64_t n, int64_t offset, int* error) {
  for (;;) {
    const ssize_t got = pread(fdOf(file), into, static_cast<size_t>(n), static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) break;
  }
  *error = errno;
  return -1;
}

int closeFile(SystemFile* file) {
  if (file->handle < 0) return 0;
  const int error = close(fdOf(*file)) == 0 ? 0 : errno;
  file->handle = -1;
  return error;
}

namespace {

std::string folderOf(const std::string& path) {
  const size_t start = fileNameStart(path);
  return start == 0 ? std::string() : path.substr(0, start);
}

}  // namespace

int resolveTarget(const std::string& path, std::string* place) {
  std::string current = path;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *place = current;
      return 0;
    }
    char text[4096];
    const ssize_t length = readlink(current.c_str(), text, sizeof text);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == sizeof text) return ENAMETOOLONG;
    const std::string link(text, static_cast<size_t>(length));
    // A relative link is read from the folder that holds it.
    current = link[0] == '/' ? link : folderOf(current) + link;
  }
  return ELOOP;
}

int checkTarget(const std::string& place, TargetFacts* facts) {
  *facts = TargetFacts{};
  struct stat st;
  if (lstat(place.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  facts->existed = true;
  facts->mode = st.st_mode & 07777;
  facts->owner = st.st_uid;
  facts->group = st.st_gid;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // A rename would go past the file's own mode, so it is checked here.
  if (faccessat(AT_FDCWD, place.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

int createExclusive(const std::string& path, SystemFile* file) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  file->handle = fd;
  return 0;
}

int writeAll(SystemFile file, const unsigned char* bytes, int64_t n) {
  const off_t start = lseek(fdOf(file), 0, SEEK_CUR);
  const int64_t total = n;
  while (n > 0) {
    const ssize_t done = write(fdOf(file), bytes, static_cast<size_t>(n));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return EIO;
    bytes += done;
    n -= done;
  }
#if defined(SYNC_FILE_RANGE_WRITE)
  // The disk takes these bytes while the next are built; flushFile waits
  // for them.
  if (start >= 0) (void)sync_file_range(fdOf(file), start, total, SYNC_FILE_RANGE_WRITE);
#else
  (void)start;
  (void)total;
#endif
  return 0;
}

int takeOverFacts(SystemFile file, const TargetFacts& facts) {
  const int fd = fdOf(file);
  mode_t mode;
  if (facts.existed) {
    // Owner before mode: a change of owner may clear set-id bits. A group
    // alone is tried when the owner cannot be kept.
    const uid_t owner = static_cast<uid_t>(facts.owner);
    const gid_t group = static_cast<gid_t>(facts.group);
    if ((owner != geteuid() || group != getegid()) && fchown(fd, owner, group) != 0) {
      (void)fchown(fd, static_cast<uid_t>(-1), group);
    }
    mode = static_cast<mode_t>(facts.mode);
  } else {
    // What creation would give under the umask.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // Owner read and write in any case, so that the next Save can replace it.
  return fchmod(fd, mode | S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
}

int flushFile(SystemFile file) {
  return fsync(fdOf(file)) == 0 ? 0 : errno;
}

int linkFile(const std::string& existing, const std::string& link) {
  if (::link(existing.c_str(), link.c_str()) == 0) return 0;
  const int error = errno;
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV) {
    return EOPNOTSUPP;
  }
  return error;
}

int moveOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int flushFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // A file system that cannot flush a folder (EINVAL) is no failure.
  const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  (void)close(fd);  // read only: nothing of ours can be lost here
  return error;
}

int removeFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

size_t fileNameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

int64_t processId() {
  return getpid();
}

uint64_t memoryPageBytes() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

void adviseLargePagesAt(void* begin, uint64_t bytes) {
#if defined(MADV_HUGEPAGE)
  // Only advice: where the system declines it, the block is used as it is.
  (void)madvise(begin, static_cast<size_t>(bytes), MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

void runInChildAfterFork(void (*reset)()) {
  (void)pthread_atfork(nullptr, nullptr, reset);
}

void prepareProcess() {
#if defined(SIGXFSZ)
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool standardErrorIsTerminal(int* columns) {
  if (isatty(STDERR_FILENO) != 1) return false;
  *columns = 80;
  struct winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) *columns = size.ws_col;
  return true;
}

void writeText(std::FILE* stream, const std::string& text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
}

void showTerminalLine(const std::string& line) {
  std::fprintf(stderr, "\r\x1b[K%s", line.c_str());
  std::fflush(stderr);
}

bool userLanguageIsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

std::string systemErrorText(int error) {
  return std::strerror(error);
}
