// Reading a dropped drawing into the WorkBuffer.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Reads the whole file at `path` into a fresh zero-filled buffer of
// max(length, kMinWorkBufferBytes) bytes, the file's bytes at offset 0, then
// replaces *buffer with it and stores the length. Returns 0; kUnreadable when
// the file cannot be opened or read whole (missing, no permission, a folder,
// a short read); kNoMemory when the buffer cannot be had. On failure *buffer
// and *length are left as they were.
int loadDxfFile(const char* path, WorkBuffer* buffer, int64_t* length);
