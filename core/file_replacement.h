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
struct FileReplacement {
  std::string target;   // the path asked for
  std::string place;    // the file actually replaced: target with links followed
  std::string temp;     // the temporary file holding the new content; "" when none
  std::string backup;   // a second name of the former content while it is replaced
  SystemFile file;      // the temporary file, open until it is flushed
  TargetFacts former;   // the target as it was
  bool placed = false;  // the new content is in place
};

// Starts a replacement of `path`: checks the target and opens its temporary
// file. Returns kOk, or kWriteFailed with the path and errno, nothing then
// left behind.
[[nodiscard]] CommandResult beginReplacement(const char* path, FileReplacement* r);

// Appends bytes[0, n) to the temporary file. Returns kOk, or kWriteFailed
// with the target and errno, the temporary file then removed.
[[nodiscard]] CommandResult appendToReplacement(FileReplacement* r, const unsigned char* bytes,
                                                int64_t n);

// Gives the temporary file what the target had, once it is written whole.
// Returns kOk, or kWriteFailed as appendToReplacement.
[[nodiscard]] CommandResult finishReplacement(FileReplacement* r);

// Puts the finished files in place, in order, all or none. Returns kOk, or
// kWriteFailed naming the first target that could not be replaced; every
// target then holds what it held before and no temporary file is left.
[[nodiscard]] CommandResult placeReplacements(FileReplacement* files, int count);

// Closes and removes the temporary files of replacements that are not to
// be placed.
void discardReplacements(FileReplacement* files, int count);

// Replaces `path` with bytes[0, n) on its own: begin, append, finish and
// place. Returns kOk, or kWriteFailed with the path and errno.
[[nodiscard]] CommandResult replaceWholeFile(const char* path, const unsigned char* bytes,
                                             int64_t n);
