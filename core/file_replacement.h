// Replacing a set of files so that each target is either replaced whole or
// left exactly as it was, and either all of the set or none.
//
// Each new content is first staged: written whole to a new temporary file
// in its target's own folder (a name of our own, ".NAME.PID-COUNT.new",
// created exclusively, readable only by its owner while written; hidden on
// Windows), the disk taking it as it comes. It then takes over what the
// target had (owner, group and mode; on Windows the attributes). Only when
// every file of the set is staged are they flushed to the disk, and every
// target checked once more, so that a refusal comes before anything moves;
// then each target's former content gets a second name (a hard link) and
// the targets are replaced, in order, each in one step, and their folders
// flushed. When any step fails, every file already replaced gets its former
// content back, every temporary file is removed, and the result names the
// target (never a temporary name) that failed first, with its errno.
//
// Refused untouched: a target that is not a regular file (a folder, a pipe,
// a device), one the process may not write (on Windows one with the
// read-only attribute, which Windows itself would refuse only halfway
// through the set), and on Windows one another program holds open. A target
// that is a symbolic link stays one: the file it points at is replaced, and
// its temporary file is made beside that file.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "core/system_io.h"

// One file on its way to its target.
struct StagedFile {
  std::string target;   // the path asked for
  std::string place;    // the file actually replaced: target with links followed
  std::string temp;     // the temporary file holding the new content; "" when none
  std::string backup;   // a second name of the former content while it is replaced
  SystemFile file;      // the temporary file, open until it is flushed
  TargetFacts former;   // the target as it was
  bool placed = false;  // the new content is in place
};

// Stages the n bytes at `bytes` for `path`: open, append and finish below
// in one. Returns kOk, or kWriteFailed with the path and errno (nothing is
// left behind then).
[[nodiscard]] CommandResult stageBytes(const char* path, const unsigned char* bytes, int64_t n,
                                       StagedFile* staged);

// The same in steps, for a file written as it is built. Opening checks the
// target and makes its temporary file; appending passes each part to the
// disk at once; finishing gives the temporary file what the target had.
// Each returns kOk, or kWriteFailed with the target and errno, the
// temporary file then removed.
[[nodiscard]] CommandResult openStagedFile(const char* path, StagedFile* staged);
[[nodiscard]] CommandResult appendToStagedFile(StagedFile* staged, const unsigned char* bytes,
                                               int64_t n);
[[nodiscard]] CommandResult finishStagedFile(StagedFile* staged);

// Puts the finished files in place, in order, all or none. Returns kOk, or
// kWriteFailed naming the first target that could not be replaced; every
// target then holds what it held before and no temporary file is left.
[[nodiscard]] CommandResult placeStagedFiles(StagedFile* files, int count);

// Closes and removes the temporary files of replacements that are not to
// be placed.
void discardStagedFiles(StagedFile* files, int count);

// Stages and places one file: the n bytes at `bytes` replace `path` whole,
// or nothing changes. Returns kOk, or kWriteFailed with the path and errno.
[[nodiscard]] CommandResult replaceFile(const char* path, const unsigned char* bytes,
                                             int64_t n);
