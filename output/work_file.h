// Writing files so that a target is either replaced whole or left exactly
// as it was: the images of the WorkBuffer, or any bytes.
//
// A file is first staged: written whole to a new temporary file in the
// target's own folder (a hidden name of our own, created exclusively, mode
// 0600 while written) and given the target's mode (plus owner read and
// write) and, where the process may, its owner and group; the disk starts
// taking it at once. Only when every file of a set is staged are they
// flushed to the disk, then put in place, in order, by renaming over their
// targets; then the folders are flushed. When any
// step fails, every file already put in place is restored from a hard link
// to its former content, every temporary file is removed, and the result
// names the target (never a temporary name) that failed first with the
// errno of the failed operation.
//
// A target that is a symbolic link stays one: the file it points at is
// replaced, and the temporary file is made beside that file. A target that
// is not a regular file (a folder, a pipe, a device), or that the process
// may not write, is refused untouched.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "core/app_state.h"

// One file on its way to its target.
struct StagedFile {
  std::string target;     // the path asked for
  std::string place;      // the file actually replaced: target with links followed
  std::string temp;       // the temporary file holding the new content; "" when none
  std::string backup;     // a hard link to the former content while it is replaced
  int fd = -1;            // the temporary file, open until it is flushed
  int64_t written = 0;    // bytes written to it so far
  struct stat former {};  // the target as it was, when it existed
  bool existed = false;
  bool placed = false;
};

// Stages the n bytes at `bytes` for `path`. Returns kOk, or kWriteFailed
// with path and errno (nothing is left behind then).
[[nodiscard]] CommandResult stageBytes(const char* path, const unsigned char* bytes, int64_t n,
                                       StagedFile* staged);

// stageBytes for the first n bytes of app.work (EINVAL when it holds fewer).
[[nodiscard]] CommandResult stageWorkBuffer(const char* path, int64_t n, StagedFile* staged);

// The same in steps, for a file written as it is built: open the temporary
// file, append to it (the disk starts taking each part at once), then give
// it the target's owner and mode. Each step returns kOk, or kWriteFailed
// with the target and errno, the temporary file then removed.
[[nodiscard]] CommandResult openStagedFile(const char* path, StagedFile* staged);
[[nodiscard]] CommandResult appendToStagedFile(StagedFile* staged, const unsigned char* bytes,
                                               int64_t n);
[[nodiscard]] CommandResult finishStagedFile(StagedFile* staged);

// Puts the staged files in place, in order, all or none. Returns kOk, or
// kWriteFailed naming the first target that could not be replaced; every
// target then holds what it held before and no temporary file is left.
[[nodiscard]] CommandResult placeStagedFiles(StagedFile* files, int count);

// Closes and removes the temporary files of files that were staged but are
// not to be placed.
void discardStagedFiles(StagedFile* files, int count);

// Stages and places one file: the n bytes at `bytes` replace `path` whole,
// or nothing changes. Returns kOk, or kWriteFailed with the path and the
// errno of the failure.
[[nodiscard]] CommandResult replaceFile(const char* path, const unsigned char* bytes, int64_t n);

// replaceFile with the first n bytes of app.work (EINVAL when it holds
// fewer).
[[nodiscard]] CommandResult writeWorkBuffer(const char* path, int64_t n);
