// Writing the WorkBuffer to a file.
#pragma once

#include <cstdint>

// Writes the first n bytes of app.work to `path` (created, or truncated)
// with one write, then adds owner read and write to the file's permissions.
// Returns 0, or -1 when the file could not be created, written whole or
// closed; a file that could not be opened is left exactly as it was.
int writeWorkBuffer(const char* path, int64_t n);
