// The POSIX calls the tests use that Windows' C library has under other
// names or without their arguments. The Windows build puts this header in
// front of every test source, so that the tests read the same on both
// systems.
#pragma once

#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

// An empty value removes the variable.
inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}

// Windows gives a folder no mode; the path is UTF-8, as everywhere in the
// tests.
inline int mkdir(const char* path, unsigned) {
  std::error_code failed;
  const std::u8string name(reinterpret_cast<const char8_t*>(path));
  if (std::filesystem::create_directory(std::filesystem::path(name), failed)) return 0;
  errno = failed ? EIO : EEXIST;
  return -1;
}
