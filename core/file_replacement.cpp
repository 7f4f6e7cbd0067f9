#include "core/file_replacement.h"

#include <cerrno>
#include <string>

namespace {

constexpr size_t kNameKept = 160;   // characters of the target's name in a temporary name
constexpr int kNameAttempts = 100;  // fresh names tried before giving up

CommandResult failure(const std::string& target, int error) {
  CommandResult r;
  r.status = Status::kWriteFailed;
  r.error = error;
  r.path = target;
  return r;
}

// The folder part of `path`, its separator kept; "" for a bare name.
std::string folderOf(const std::string& path) {
  return path.substr(0, fileNameStart(path));
}

// A fresh name beside `place`, marked as ours: ".NAME.PID-COUNT.KIND". Each
// call gives a name not given before. The name is cut at a character's
// start, so that it stays UTF-8.
std::string freshName(const std::string& place, const char* kind) {
  static unsigned long count = 0;
  ++count;
  const size_t start = fileNameStart(place);
  size_t kept = place.size() - start < kNameKept ? place.size() - start : kNameKept;
  while (kept > 0 && start + kept < place.size() &&
         (static_cast<unsigned char>(place[start + kept]) & 0xC0) == 0x80) {
    --kept;
  }
  return folderOf(place) + "." + place.substr(start, kept) + "." + std::to_string(processId()) +
         "-" + std::to_string(count) + "." + kind;
}

// Makes `*backup` a second name of the former content of `place`. Returns 0
// (with *backup empty where the file system has no second names, so the
// file cannot be restored) or an errno.
int keepFormerContent(const std::string& place, std::string* backup) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *backup = freshName(place, "old");
    const int error = linkFile(place, *backup);
    if (error == EEXIST) continue;
    if (error != 0) backup->clear();
    return error == EOPNOTSUPP ? 0 : error;
  }
  backup->clear();
  return EEXIST;
}

void removeNamed(std::string* path) {
  if (path->empty()) return;
  (void)removeFile(*path);  // ours; nothing else names it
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
        if (moveOver(f.backup, f.place) == 0) f.backup.clear();
      } else if (!f.former.existed) {
        (void)removeFile(f.place);
      }
      f.placed = false;
    } else {
      // The former content is still in place; the backup is a second name.
      removeNamed(&f.backup);
    }
    removeNamed(&f.temp);
  }
}

// Closes and removes the temporary file of a staging that failed with
// `error`, and says so for its target.
CommandResult abandon(StagedFile* staged, int error) {
  (void)closeFile(&staged->file);  // the file is removed anyway
  removeNamed(&staged->temp);
  return failure(staged->target, error);
}

// Flushes and closes every temporary file, then checks every target again:
// everything that can refuse the set does so before anything moves.
CommandResult readyToPlace(StagedFile* files, int count) {
  CommandResult r;
  for (int i = 0; i < count; ++i) {
    const int error = flushFile(files[i].file);
    const int closed = closeFile(&files[i].file);
    if (r.status == Status::kOk && (error != 0 || closed != 0)) {
      r = failure(files[i].target, error != 0 ? error : closed);
    }
  }
  for (int i = 0; i < count && r.status == Status::kOk; ++i) {
    TargetFacts now;
    const int error = checkTarget(files[i].place, &now);
    files[i].former.existed = now.existed;
    if (error != 0) r = failure(files[i].target, error);
  }
  return r;
}

}  // namespace

CommandResult stageBytes(const char* path, const unsigned char* bytes, int64_t n,
                         StagedFile* staged) {
  CommandResult r = openStagedFile(path, staged);
  if (r.status == Status::kOk) r = appendToStagedFile(staged, bytes, n);
  if (r.status == Status::kOk) r = finishStagedFile(staged);
  return r;
}

CommandResult openStagedFile(const char* path, StagedFile* staged) {
  *staged = StagedFile{};
  if (path == nullptr || path[0] == '\0') return failure("", ENOENT);
  staged->target = path;
  int error = resolveTarget(staged->target, &staged->place);
  if (error == 0) error = checkTarget(staged->place, &staged->former);
  if (error != 0) return failure(staged->target, error);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    staged->temp = freshName(staged->place, "new");
    error = createExclusive(staged->temp, &staged->file);
    if (error != EEXIST) break;
  }
  if (error != 0) {
    staged->temp.clear();
    return failure(staged->target, error);
  }
  return CommandResult{};
}

CommandResult appendToStagedFile(StagedFile* staged, const unsigned char* bytes, int64_t n) {
  if (n < 0 || (n > 0 && bytes == nullptr)) return abandon(staged, EINVAL);
  const int error = writeAll(staged->file, bytes, n);
  return error == 0 ? CommandResult{} : abandon(staged, error);
}

CommandResult finishStagedFile(StagedFile* staged) {
  const int error = takeOverFacts(staged->file, staged->former);
  return error == 0 ? CommandResult{} : abandon(staged, error);
}

CommandResult placeStagedFiles(StagedFile* files, int count) {
  CommandResult r = readyToPlace(files, count);
  for (int i = 0; i < count && r.status == Status::kOk; ++i) {
    if (!files[i].former.existed) continue;
    const int error = keepFormerContent(files[i].place, &files[i].backup);
    if (error != 0) r = failure(files[i].target, error);
  }
  for (int i = 0; i < count && r.status == Status::kOk; ++i) {
    const int error = moveOver(files[i].temp, files[i].place);
    if (error != 0) {
      r = failure(files[i].target, error);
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
  for (int i = 0; i < count; ++i) removeNamed(&files[i].backup);
  return r;
}

void discardStagedFiles(StagedFile* files, int count) {
  for (int i = 0; i < count; ++i) {
    (void)closeFile(&files[i].file);  // the file is removed anyway
    removeNamed(&files[i].temp);
  }
}

CommandResult replaceFile(const char* path, const unsigned char* bytes, int64_t n) {
  StagedFile staged;
  CommandResult r = stageBytes(path, bytes, n, &staged);
  if (r.status == Status::kOk) r = placeStagedFiles(&staged, 1);
  return r;
}
