// The POSIX calls the tests use that Windows' C library has under other
// names. The Windows build puts this header in front of every test source,
// so that the tests read the same on both systems.
#pragma once

#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

// An empty value removes the variable.
inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
