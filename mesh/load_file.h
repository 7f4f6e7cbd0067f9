// Reading a dropped drawing into the WorkBuffer.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Reads the whole file at `path` into a fresh buffer of max(length,
// kMinWorkBufferBytes) bytes, the file's bytes at offset 0 and every byte
// after them 0, then replaces *buffer with it and stores the length.
//
// A file that holds not a single CR but at least one LF is read as its
// CR LF twin, the same bytes with every LF replaced by CR LF: the buffer and
// the length are the twin's, and nothing after the load can tell the two
// apart. A file with any CR in it is read as it stands.
//
// Returns 0; kUnreadable when the file cannot be opened or read whole
// (missing, no permission, a folder, a short read); kNoMemory when the
// buffer cannot be had. On failure *buffer and *length are left as they were.
int loadDxfFile(const char* path, WorkBuffer* buffer, int64_t* length);
