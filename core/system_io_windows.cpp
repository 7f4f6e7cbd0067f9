// The system interface on Windows: the wide (UTF-16) calls, paths turned
// into their long form where they need it, Windows error codes mapped onto
// errno values.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <cerrno>
#include <string>

#include "core/system_io.h"
#include "core/system_windows.h"

namespace {

// Paths from this length on are given in their \\?\ form, which has no
// MAX_PATH limit (248: what a folder's path may take before its file names).
constexpr size_t kLongPath = 248;

// At most this many bytes per ReadFile or WriteFile, whose sizes are 32-bit.
constexpr int64_t kMostPerCall = int64_t{1} << 30;

int errnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_LINKS:
      return EMLINK;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return EOPNOTSUPP;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

int lastErrno() {
  return errnoOf(GetLastError());
}

HANDLE handleOf(SystemFile file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

// `path` as the wide calls take it: UTF-16, and in its \\?\ form when its
// full form is long (that form is taken literally, so it is made from the
// full path, with "." and ".." resolved and '/' turned into '\'). Returns 0,
// ENOENT for an empty path or EINVAL for one that is not UTF-8.
int widePath(const std::string& path, std::wstring* wide) {
  if (path.empty()) return ENOENT;
  if (!utf16Of(path, wide)) return EINVAL;
  if (wide->rfind(L"\\\\?\\", 0) == 0 || wide->rfind(L"\\\\.\\", 0) == 0) return 0;
  const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (needed == 0) return 0;  // the call itself will say what is wrong
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return 0;
  full.resize(got);
  if (full.size() < kLongPath) return 0;
  if (full.rfind(L"\\\\", 0) == 0) {
    *wide = L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  } else {
    *wide = L"\\\\?\\" + full;
  }
  return 0;
}

// Two paths through widePath; 0 or the first one's errno.
int widePaths(const std::string& first, const std::string& second, std::wstring* wideFirst,
              std::wstring* wideSecond) {
  const int error = widePath(first, wideFirst);
  return error != 0 ? error : widePath(second, wideSecond);
}

}  // namespace

std::string utf8Of(const wchar_t* text, int length) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

bool utf16Of(const std::string& text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (units <= 0) return false;
  wide->assign(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide->data(), units);
  return true;
}

FileKind fileKindOf(const char* path, int* error) {
  std::wstring wide;
  *error = widePath(path, &wide);
  if (*error != 0) return FileKind::kMissing;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = lastErrno();
    return FileKind::kMissing;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kFolder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? FileKind::kOther : FileKind::kRegular;
}

int openForReading(const char* path, SystemFile* file, int64_t* size) {
  *file = SystemFile{};
  std::wstring wide;
  int error = widePath(path, &wide);
  if (error != 0) return error;
  // Overlapped, so that several threads read at once (a handle opened for
  // plain reads takes one read at a time); backup semantics, so that a
  // folder opens and is refused as one.
  const HANDLE h = CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OVERLAPPED | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrno();
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER length;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    error = EINVAL;
  } else if (!GetFileInformationByHandle(h, &info) || !GetFileSizeEx(h, &length)) {
    error = lastErrno();
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    error = EISDIR;
  }
  if (error != 0) {
    CloseHandle(h);
    return error;
  }
  file->handle = reinterpret_cast<intptr_t>(h);
  *size = length.QuadPart;
  return 0;
}

int64_t readFileAt(SystemFile file, unsigned char* into, int64_t n, int64_t offset, int* error) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  // Each read waits on an event of its own: the handle's own would be
  // signalled by whichever read of another thread ends first.
  at.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (at.hEvent == nullptr) {
    *error = lastErrno();
    return -1;
  }
  const DWORD want = static_cast<DWORD>(n < kMostPerCall ? n : kMostPerCall);
  // Each page the read fills written once first. Wine checks a read's
  // buffer page by page before it reads into it, which maps a fresh page
  // read-only and then copies it on the write, every copy stopping the
  // other cores to flush their address caches: twice a page's faults and a
  // whole load slower on two threads than on one. A page written first
  // takes the one fault the read would have taken anyway.
  static const uint64_t page = memoryPageBytes();
  for (uint64_t k = 0; k < want; k += page) static_cast<volatile unsigned char*>(into)[k] = 0;
  DWORD got = 0;
  BOOL done = ReadFile(handleOf(file), into, want, nullptr, &at);
  if (done || GetLastError() == ERROR_IO_PENDING) {
    done = GetOverlappedResult(handleOf(file), &at, &got, TRUE);
  }
  const DWORD code = done ? ERROR_SUCCESS : GetLastError();
  CloseHandle(at.hEvent);
  if (done || code == ERROR_HANDLE_EOF) return done ? got : 0;
  *error = errnoOf(code);
  return -1;
}

int closeFile(SystemFile* file) {
  if (file->handle == -1) return 0;
  const int error = CloseHandle(handleOf(*file)) ? 0 : lastErrno();
  file->handle = -1;
  return error;
}

int resolveTarget(const std::string& path, std::string* place) {
  // Links are rare on Windows and need rights to make; a target that is one
  // is replaced itself.
  *place = path;
  return 0;
}

int checkTarget(const std::string& place, TargetFacts* facts) {
  *facts = TargetFacts{};
  std::wstring wide;
  int error = widePath(place, &wide);
  if (error != 0) return error;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    // A missing folder is found when the temporary file is made there.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 0 : errnoOf(code);
  }
  facts->existed = true;
  facts->mode = data.dwFileAttributes;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return EINVAL;
  // Windows refuses to replace a read-only file only once the files before
  // it have been replaced (and Wine not at all), so it is refused here.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  // A file another program holds open cannot be replaced either: opened
  // here for deletion and shared with nobody, it shows whether anyone else
  // has it open.
  const HANDLE probe = CreateFileW(wide.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return lastErrno();
  CloseHandle(probe);
  return 0;
}

int createExclusive(const std::string& path, SystemFile* file) {
  std::wstring wide;
  const int error = widePath(path, &wide);
  if (error != 0) return error;
  // Hidden while it is written; takeOverFacts gives it its target's
  // attributes. Its access is what the folder hands down.
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrno();
  file->handle = reinterpret_cast<intptr_t>(h);
  return 0;
}

int writeAll(SystemFile file, const unsigned char* bytes, int64_t n) {
  while (n > 0) {
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(n < kMostPerCall ? n : kMostPerCall);
    if (!WriteFile(handleOf(file), bytes, want, &done, nullptr)) return lastErrno();
    if (done == 0) return EIO;
    bytes += done;
    n -= done;
  }
  return 0;
}

int takeOverFacts(SystemFile file, const TargetFacts& facts) {
  // The attributes a file may be given, but read-only: the next Save must
  // be able to replace it.
  constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO info{};  // times left at 0: unchanged
  info.FileAttributes = facts.existed ? facts.mode & kKept : FILE_ATTRIBUTE_ARCHIVE;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handleOf(file), FileBasicInfo, &info, sizeof info)
             ? 0
             : lastErrno();
}

int flushFile(SystemFile file) {
  return FlushFileBuffers(handleOf(file)) ? 0 : lastErrno();
}

int linkFile(const std::string& existing, const std::string& link) {
  std::wstring from;
  std::wstring to;
  int error = widePaths(existing, link, &from, &to);
  if (error != 0) return error;
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return 0;
  error = lastErrno();
  // FAT and exFAT drives have no hard links.
  return error == EXDEV || error == EMLINK ? EOPNOTSUPP : error;
}

int moveOver(const std::string& from, const std::string& to) {
  std::wstring source;
  std::wstring target;
  const int error = widePaths(from, to, &source, &target);
  if (error != 0) return error;
  return MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : lastErrno();
}

int flushFolder(const std::string&) {
  // moveOver writes its change through to the disk before it returns.
  return 0;
}

int removeFile(const std::string& path) {
  std::wstring wide;
  const int error = widePath(path, &wide);
  if (error != 0) return error;
  return DeleteFileW(wide.c_str()) ? 0 : lastErrno();
}

size_t fileNameStart(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos) return separator + 1;
  // "C:name" is name in drive C's current folder.
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

int64_t processId() {
  return GetCurrentProcessId();
}

uint64_t memoryPageBytes() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

void adviseLargePagesAt(void*, uint64_t) {
  // Windows gives large pages only to memory allocated for them, with a
  // privilege users do not have.
}

void runInChildAfterFork(void (*)()) {}

std::wstring wideText(const std::string& text) {
  std::wstring wide;
  if (text.empty()) return wide;
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return wide;
  wide.assign(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), units);
  return wide;
}

std::string utf8Text(const wchar_t* text, int length) {
  // Counted to its NUL, the conversion would keep the NUL as a byte.
  return length < 0 ? utf8Of(text, -1).c_str() : utf8Of(text, length);
}
