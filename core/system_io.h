// What Orvalis asks of the operating system, in one interface with one
// implementation per system: system_io_posix.cpp, and on Windows
// system_io_windows.cpp with system_terminal_windows.cpp (its process and
// console half); the build compiles the one for its target. Nothing else in Orvalis calls
// the system for files, the terminal or the user's language.
//
// Paths are UTF-8 throughout Orvalis; the Windows side turns them into
// UTF-16 at each call, and there paths longer than MAX_PATH work. Failures
// come back as errno values on both systems (the Windows side maps its error
// codes onto them), so that callers handle one set and the front ends name
// them with systemErrorText.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Files

// An open file: a descriptor, or on Windows a handle.
struct SystemFile {
  intptr_t handle = -1;  // -1 when none is open
};

enum class FileKind : int {
  kMissing = 0,  // nothing there, or it could not be looked at
  kRegular = 1,
  kFolder = 2,
  kOther = 3,  // a pipe, a device, a socket
};

// What `path` names, links followed. kMissing with *error set (ENOENT when
// there is nothing) when it cannot be told.
FileKind fileKindOf(const char* path, int* error);

// Opens the regular file `path` for reading front to back, without waiting
// on a named pipe. Returns 0 with *file open and *size its length in bytes,
// or an errno with nothing open: EISDIR for a folder, EINVAL for anything
// else that is not a regular file.
int openForReading(const char* path, SystemFile* file, int64_t* size);

// Reads up to n bytes at `offset` of the file into `into`, with one call to
// the system; several threads may read one file at once. Returns the bytes
// read, 0 at the end of the file, or -1 with *error set.
int64_t readFileAt(SystemFile file, unsigned char* into, int64_t n, int64_t offset, int* error);

// Closes the file if one is open. Returns 0, or the errno of a close that
// failed (for a written file: content that may not have reached the disk).
int closeFile(SystemFile* file);

// ---------------------------------------------------------------------------
// The steps of replacing files through temporary files beside them
// (core/file_replacement.h puts them in order).

// A target as it was before it was replaced: whether it existed and what
// the new content takes over from it.
struct TargetFacts {
  bool existed = false;
  uint32_t mode = 0;   // permission bits; on Windows the file attributes
  int64_t owner = -1;  // user and group; -1 where the system has none
  int64_t group = -1;
};

// The file that `path` ends at once its symbolic links are followed (on
// Windows the path itself); it need not exist. Returns 0 or an errno (ELOOP
// for a loop).
int resolveTarget(const std::string& path, std::string* place);

// Whether `place` may be replaced: 0 with *facts filled, or why not: EISDIR
// for a folder, EINVAL for a pipe, a device or a socket, EACCES for a file
// the process may not write (on Windows one with the read-only attribute),
// EBUSY for one another program holds open (Windows, where that blocks its
// replacement), or the errno of the look.
int checkTarget(const std::string& place, TargetFacts* facts);

// Creates the new file `path`, exclusively (EEXIST when the name is taken),
// for writing and readable by its owner only while it is written. Returns 0
// with *file open, or an errno.
int createExclusive(const std::string& path, SystemFile* file);

// Writes all of bytes[0, n) at the file's end and asks the system to start
// taking them to the disk. Returns 0, or the errno of what stopped the rest
// (a full disk, a size limit).
int writeAll(SystemFile file, const unsigned char* bytes, int64_t n);

// Gives the written file what the replaced target had: its owner and group
// where the process may set them and its mode plus owner read and write (or
// for a new file the mode creation gives); on Windows its attributes but
// the read-only one. Returns 0 or an errno.
int takeOverFacts(SystemFile file, const TargetFacts& facts);

// Waits until everything written to the file is on the disk. 0 or an errno.
int flushFile(SystemFile file);

// Makes `link` a second name of the existing file `existing`. Returns 0,
// EEXIST when `link` is taken, EOPNOTSUPP where the file system has no such
// names, or another errno.
int linkFile(const std::string& existing, const std::string& link);

// Puts the file `from` in the place of `to`, replacing what is there, in
// one step that is on the disk when it returns (Windows) or once the folder
// is flushed. Returns 0 or an errno.
int moveOver(const std::string& from, const std::string& to);

// Flushes a folder's entries to the disk ("" is the current folder); 0 also
// where a folder cannot or need not be flushed, else an errno.
int flushFolder(const std::string& folder);

// Removes the file; 0 or an errno.
int removeFile(const std::string& path);

// Where the last component of `path` starts: after its last separator ('/',
// and on Windows also '\' and a drive's ':'), 0 when it has none.
size_t fileNameStart(const std::string& path);

// This process's id, for names no other process makes.
int64_t processId();

// ---------------------------------------------------------------------------
// Memory

// The size of the system's (small) memory pages.
uint64_t memoryPageBytes();

// Asks for large pages (2 MiB) behind [begin, begin + bytes), which lies on
// page boundaries (only the whole large pages inside can get one); only
// advice, and nothing where there is none to give.
void adviseLargePagesAt(void* begin, uint64_t bytes);

// ---------------------------------------------------------------------------
// The process, the terminal and the user

// Has `reset` run in the child of every later fork (POSIX), for state that
// must not cross into it; Windows makes no process by copying one: nothing.
void runInChildAfterFork(void (*reset)());

// What a front end does first: a size limit fails a write with EFBIG instead
// of ending the process (where the system has SIGXFSZ); on Windows, the
// console shows UTF-8 and the standard streams pass line feeds unchanged,
// as on Linux.
void prepareProcess();

// The program's arguments in UTF-8, argv[0] included: argv as given on
// POSIX, the UTF-16 command line on Windows (whose argv is in the ANSI code
// page and loses what that cannot hold).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// True when standard error is a terminal (on Windows a console); *columns
// is then its width (80 when it does not say).
bool standardErrorIsTerminal(int* columns);

// Writes the UTF-8 text to `stream` (stdout or stderr) as it is; a console
// (Windows) is given its characters, whatever its code page.
void writeText(std::FILE* stream, const std::string& text);

// Puts `line` (UTF-8, narrower than the terminal, no line feed) in place of
// the line standard error's terminal shows last; "" clears it. For a
// progress line rewritten in place.
void showTerminalLine(const std::string& line);

// True when the user reads Japanese: the first of LC_ALL, LC_MESSAGES and
// LANG that is set begins with "ja", or on Windows the user's display
// language is Japanese.
bool userLanguageIsJapanese();

// The system's English text for the errno value, the same on every system.
std::string systemErrorText(int error);

#ifdef _WIN32
// ---------------------------------------------------------------------------
// Texts for the wide calls of a Windows front end

// The UTF-8 text in UTF-16; bytes that are not UTF-8 become U+FFFD, so that
// a caption or box always shows what it can.
std::wstring wideText(const std::string& text);

// The UTF-16 text (`length` units, or up to its NUL when -1) in UTF-8.
std::string utf8Text(const wchar_t* text, int length);
#endif
