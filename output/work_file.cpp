#include "output/work_file.h"

#include <cerrno>

namespace {

bool workHolds(int64_t n) {
  return n >= 0 && n <= app.work.size && (n == 0 || app.work.bytes != nullptr);
}

// What a staging of bytes the WorkBuffer does not hold gives: nothing made,
// the path named. An empty path is left to the staging, which says so.
CommandResult notHeld(const char* path) {
  CommandResult r;
  r.status = Status::kWriteFailed;
  r.error = EINVAL;
  r.path = path;
  return r;
}

bool named(const char* path) {
  return path != nullptr && path[0] != '\0';
}

}  // namespace

CommandResult stageWorkBuffer(const char* path, int64_t n, StagedFile* staged) {
  if (!workHolds(n) && named(path)) {
    *staged = StagedFile{};
    staged->target = path;
    return notHeld(path);
  }
  return stageBytes(path, app.work.bytes, n, staged);
}

CommandResult writeWorkBuffer(const char* path, int64_t n) {
  if (!workHolds(n) && named(path)) return notHeld(path);
  return replaceFile(path, app.work.bytes, n);
}
