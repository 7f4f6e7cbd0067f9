/*
 * Makes one chosen allocation or file call fail. Each wrapper asks failsNow first. While armed,
 * failsNow counts the call under its kind. When the count of the armed kind reaches nth, it
 * records the call's name and sets errno, and the wrapper returns -1 or null without making the
 * real call. armFault resets both counters and the name. disarmFault only stops counting, so the
 * counts and name stay readable afterwards.
 */
#include "tests/output/session/fault_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>

namespace {

bool armed = false;
FaultKind armedKind = kFaultFileCall;
int armedNth = 0;
int armedError = 0;
// Indexed by FaultKind, one count for each of the two kinds.
int counted[2] = {0, 0};
// Empty means nothing has fired; faultFired tests only its first character.
const char* firedName = "";

// Counts one call; true when it is the one to fail (errno is then set).
bool failsNow(FaultKind kind, const char* name) {
  if (!armed) return false;
  ++counted[kind];
  // Both kinds are counted whichever is armed; with nth 0 no call fails, since the first call
  // counted is already 1.
  if (kind != armedKind || counted[kind] != armedNth) return false;
  firedName = name;
  errno = armedError;
  return true;
}

}  // namespace

void armFault(FaultKind kind, int nth, int error) {
  armed = true;
  armedKind = kind;
  armedNth = nth;
  armedError = error;
  counted[0] = counted[1] = 0;
  firedName = "";
}

void disarmFault() {
  armed = false;
}

int faultCallsCounted(FaultKind kind) {
  return counted[kind];
}

bool faultFired() {
  return firedName[0] != '\0';
}

const char* faultCallName() {
  return firedName;
}

extern "C" {

// Under --wrap these names reach the library's own functions.
void* __real_calloc(size_t count, size_t size);
int __real_open(const char* path, int flags, ...);
ssize_t __real_write(int fd, const void* bytes, size_t n);
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
int __real_link(const char* from, const char* to);
int __real_chmod(const char* path, mode_t mode);
int __real_fchmod(int fd, mode_t mode);
int __real_close(int fd);

void* __wrap_calloc(size_t count, size_t size) {
  if (failsNow(kFaultAllocation, "calloc")) {
    // Set after failsNow, so an allocation fails with ENOMEM whatever error was armed.
    errno = ENOMEM;
    return nullptr;
  }
  return __real_calloc(count, size);
}

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The mode argument is passed only when a file may be created, so it is read just then;
  // otherwise 0 is passed on. O_TMPFILE is compared whole because it spans more than one flag bit.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  if (failsNow(kFaultFileCall, "open")) return -1;
  return __real_open(path, flags, mode);
}

ssize_t __wrap_write(int fd, const void* bytes, size_t n) {
  if (failsNow(kFaultFileCall, "write")) return -1;
  return __real_write(fd, bytes, n);
}

int __wrap_fsync(int fd) {
  if (failsNow(kFaultFileCall, "fsync")) return -1;
  return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to) {
  if (failsNow(kFaultFileCall, "rename")) return -1;
  return __real_rename(from, to);
}

int __wrap_link(const char* from, const char* to) {
  if (failsNow(kFaultFileCall, "link")) return -1;
  return __real_link(from, to);
}

int __wrap_chmod(const char* path, mode_t mode) {
  if (failsNow(kFaultFileCall, "chmod")) return -1;
  return __real_chmod(path, mode);
}

int __wrap_fchmod(int fd, mode_t mode) {
  if (failsNow(kFaultFileCall, "fchmod")) return -1;
  return __real_fchmod(fd, mode);
}

// A failed close has still released the descriptor, as on Linux.
int __wrap_close(int fd) {
  const int result = __real_close(fd);
  if (failsNow(kFaultFileCall, "close")) return -1;
  return result;
}

}  // extern "C"
