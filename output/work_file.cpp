#include "output/work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr int kMostLinks = 40;      // links followed before giving up (ELOOP)
constexpr size_t kNameKept = 160;   // characters of the target's name in a temporary name
constexpr int kNameAttempts = 100;  // fresh temporary names tried before giving up

CommandResult failure(const std::string& target, int error) {
  CommandResult r;
  r.status = Status::kWriteFailed;
  r.error = error;
  r.path = target;
  return r;
}

// True when app.work holds at least n bytes, and n is not negative.
bool workHolds(int64_t n) {
  return n >= 0 && n <= app.work.size && (n == 0 || app.work.bytes != nullptr);
}

bool named(const char* path) {
  return path != nullptr && path[0] != '\0';
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that `path` ends at once its symbolic links are followed; it
// need not exist. Returns 0 or an errno.
int followLinks(const std::string& path, std::string* place) {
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
    current = link[0] == '/' || current.find('/') == std::string::npos
                  ? link
                  : folderOf(current) + "/" + link;
  }
  return ELOOP;
}

// 0 when `place` may be replaced, else why not: EISDIR for a folder, EINVAL
// for a pipe, a device or a socket, the errno of the access check for a file
// the process may not write. Sets *existed and, for an existing file, *st.
int checkPlace(const std::string& place, bool* existed, struct stat* st) {
  *existed = false;
  if (lstat(place.c_str(), st) != 0) return errno == ENOENT ? 0 : errno;
  *existed = true;
  if (S_ISDIR(st->st_mode)) return EISDIR;
  if (!S_ISREG(st->st_mode)) return EINVAL;
  // A rename would go past the file's own mode, so it is checked here.
  if (faccessat(AT_FDCWD, place.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// A fresh name beside `place`, hidden and marked as ours:
// ".NAME.PID-COUNT.KIND". Each call gives a name not given before.
std::string freshName(const std::string& place, const char* kind) {
  static unsigned long count = 0;
  ++count;
  return folderOf(place) + "/." + nameOf(place).substr(0, kNameKept) + "." +
         std::to_string(getpid()) + "-" + std::to_string(count) + "." + kind;
}

// Creates a new temporary file beside `place`, exclusively and with mode
// 0600. Returns its descriptor, or -1 with errno set.
int createTemporary(const std::string& place, std::string* temp) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *temp = freshName(place, "new");
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes all of [bytes, bytes + n); false with errno set when the rest
// cannot be written (a full disk, a size limit).
bool writeAll(int fd, const unsigned char* bytes, int64_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, bytes, static_cast<size_t>(n));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    if (done == 0) {
      errno = EIO;
      return false;
    }
    bytes += done;
    n -= done;
  }
  return true;
}

// The mode the new content gets: the replaced file's, or for a new file
// what creation would give under the umask, and owner read and write in
// any case, so that the next Save can replace it again.
mode_t finalMode(bool existed, const struct stat& st) {
  if (existed) return (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
  const mode_t mask = umask(0);
  umask(mask);
  return (0666 & ~mask) | S_IRUSR | S_IWUSR;
}

// The replaced file's owner and group, where the process may set them; a
// group alone is tried when the owner cannot be kept.
void keepOwner(int fd, bool existed, const struct stat& st) {
  if (!existed || (st.st_uid == geteuid() && st.st_gid == getegid())) return;
  if (fchown(fd, st.st_uid, st.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), st.st_gid);
}

// Makes a hard link to the former content of `place`. Returns 0 (with
// *backup empty when the file system has no hard links, so the file cannot
// be restored) or an errno.
int linkBackup(const std::string& place, std::string* backup) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *backup = freshName(place, "old");
    if (link(place.c_str(), backup->c_str()) == 0) return 0;
    const int error = errno;
    if (error == EEXIST) continue;
    backup->clear();
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV) return 0;
    return error;
  }
  backup->clear();
  return EEXIST;
}

// Flushes the folder's entries to the disk. Returns 0 or an errno; a file
// system that cannot flush a folder (EINVAL) is no failure.
int flushFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  (void)close(fd);  // read only: nothing of ours can be lost here
  return error;
}

void removeFile(std::string* path) {
  if (path->empty()) return;
  (void)unlink(path->c_str());
  path->clear();
}

// Takes back what placing did: restores each placed file from its backup
// (or removes it when it is new) and removes the temporary files. A backup
// that could not be put back stays, so no content is lost.
void undoPlacing(StagedFile* files, int count) {
  for (int i = count - 1; i >= 0; --i) {
    StagedFile& f = files[i];
    if (f.placed) {
      if (!f.backup.empty()) {
        if (std::rename(f.backup.c_str(), f.place.c_str()) == 0) f.backup.clear();
      } else if (!f.existed) {
        (void)unlink(f.place.c_str());
      }
      f.placed = false;
    } else {
      // The former content is still in place; the backup is a second name.
      removeFile(&f.backup);
    }
    removeFile(&f.temp);
  }
}

}  // namespace

CommandResult stageBytes(const char* path, const unsigned char* bytes, int64_t n,
                         StagedFile* staged) {
  CommandResult r = openStagedFile(path, staged);
  if (r.status == Status::kOk) r = appendToStagedFile(staged, bytes, n);
  if (r.status == Status::kOk) r = finishStagedFile(staged);
  return r;
}

CommandResult stageWorkBuffer(const char* path, int64_t n, StagedFile* staged) {
  if (!workHolds(n) && named(path)) {
    *staged = StagedFile{};
    staged->target = path;
    return failure(staged->target, EINVAL);
  }
  return stageBytes(path, app.work.bytes, n, staged);
}

CommandResult openStagedFile(const char* path, StagedFile* staged) {
  *staged = StagedFile{};
  if (!named(path)) return failure("", ENOENT);
  staged->target = path;
  int error = followLinks(staged->target, &staged->place);
  if (error == 0) error = checkPlace(staged->place, &staged->existed, &staged->former);
  if (error != 0) return failure(staged->target, error);
  staged->fd = createTemporary(staged->place, &staged->temp);
  if (staged->fd < 0) {
    error = errno;
    staged->temp.clear();
    return failure(staged->target, error);
  }
  return CommandResult{};
}

namespace {

// Closes and removes the temporary file of a staging that failed with
// `error`, and says so for its target.
CommandResult abandonStaging(StagedFile* staged, int error) {
  (void)close(staged->fd);  // the file is removed anyway
  staged->fd = -1;
  removeFile(&staged->temp);
  return failure(staged->target, error);
}

}  // namespace

CommandResult appendToStagedFile(StagedFile* staged, const unsigned char* bytes, int64_t n) {
  if (n < 0 || (n > 0 && bytes == nullptr)) return abandonStaging(staged, EINVAL);
  if (!writeAll(staged->fd, bytes, n)) return abandonStaging(staged, errno);
  // The disk takes these bytes while the next are built; placing waits for
  // them with fsync.
  (void)sync_file_range(staged->fd, staged->written, n, SYNC_FILE_RANGE_WRITE);
  staged->written += n;
  return CommandResult{};
}

CommandResult finishStagedFile(StagedFile* staged) {
  // Owner before mode: a change of owner may clear set-id bits.
  keepOwner(staged->fd, staged->existed, staged->former);
  if (fchmod(staged->fd, finalMode(staged->existed, staged->former)) != 0) {
    return abandonStaging(staged, errno);
  }
  return CommandResult{};
}

CommandResult placeStagedFiles(StagedFile* files, int count) {
  CommandResult r;
  // Every file whole on the disk before any is put in place.
  for (int i = 0; i < count; ++i) {
    const int error = fsync(files[i].fd) == 0 ? 0 : errno;
    const int closed = close(files[i].fd) == 0 ? 0 : errno;
    files[i].fd = -1;
    if (r.status == Status::kOk && (error != 0 || closed != 0)) {
      r = failure(files[i].target, error != 0 ? error : closed);
    }
  }
  // Every refusal comes before anything is moved.
  for (int i = 0; i < count && r.status == Status::kOk; ++i) {
    struct stat st;
    const int error = checkPlace(files[i].place, &files[i].existed, &st);
    if (error != 0) r = failure(files[i].target, error);
  }
  for (int i = 0; i < count && r.status == Status::kOk; ++i) {
    if (!files[i].existed) continue;
    const int error = linkBackup(files[i].place, &files[i].backup);
    if (error != 0) r = failure(files[i].target, error);
  }
  for (int i = 0; i < count && r.status == Status::kOk; ++i) {
    if (std::rename(files[i].temp.c_str(), files[i].place.c_str()) != 0) {
      r = failure(files[i].target, errno);
    } else {
      files[i].placed = true;
      files[i].temp.clear();
    }
  }
  for (int i = 0; i < count && r.status == Status::kOk; ++i) {
    const std::string folder = folderOf(files[i].place);
    bool flushed = false;
    for (int j = 0; j < i; ++j) flushed = flushed || folderOf(files[j].place) == folder;
    const int error = flushed ? 0 : flushFolder(folder);
    if (error != 0) r = failure(files[i].target, error);
  }
  if (r.status != Status::kOk) {
    undoPlacing(files, count);
    return r;
  }
  for (int i = 0; i < count; ++i) removeFile(&files[i].backup);
  return r;
}

void discardStagedFiles(StagedFile* files, int count) {
  for (int i = 0; i < count; ++i) {
    if (files[i].fd >= 0) (void)close(files[i].fd);
    files[i].fd = -1;
    removeFile(&files[i].temp);
  }
}

CommandResult replaceFile(const char* path, const unsigned char* bytes, int64_t n) {
  StagedFile staged;
  CommandResult r = stageBytes(path, bytes, n, &staged);
  if (r.status == Status::kOk) r = placeStagedFiles(&staged, 1);
  return r;
}

CommandResult writeWorkBuffer(const char* path, int64_t n) {
  if (!workHolds(n) && named(path)) return failure(path, EINVAL);
  return replaceFile(path, app.work.bytes, n);
}
