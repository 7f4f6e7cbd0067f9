// Reading a dropped drawing into the WorkBuffer.
#pragma once

#include <cstdint>

#include "core/app_state.h"
#include "core/worker_threads.h"

// Reads the whole file at `path` into a fresh buffer of max(length,
// kMinWorkBufferBytes) bytes, the file's bytes at offset 0 and every byte
// after them 0, then replaces *buffer with it and stores the length.
//
// A file that holds not a single CR but at least one LF is read as its
// CR LF twin, the same bytes with every LF replaced by CR LF: the buffer and
// the length are the twin's, and nothing after the load can tell the two
// apart. A file with any CR in it is read as it stands.
//
// Returns kOk; kUnreadable when the file cannot be opened or read whole
// (missing, no permission, a folder, a short read); kNoMemory when the
// buffer cannot be had. On failure *buffer and *length are left as they were.
// The result's path is `path`; its error the errno of the call that failed
// (0 when none failed: a folder, a file that ended early, no memory), on
// whichever thread the read of that part of the file ran.
//
// With `scan`, the load also tells what holdsPolyline and countFaces
// (mesh/marker_search.h, mesh/dxf_reader.h) would say of the loaded text,
// found while the bytes come in, at no cost of a pass of its own.
//
// The parts the file was read in, and their markers, are kept for the
// reader (parseFaces), which cuts the loaded text the same way: part k is
// [partBegin[k], partBegin[k + 1]) of the loaded text, holding
// partMarkers[k] face markers (those whose first byte lies in it), the first
// at partFirstMarker[k] (-1 when none). For an LF-only file the parts are
// those of its twin: each part of the file moved on by the LFs before it
// and grown by its own.
struct DrawingScan {
  bool polyline = false;    // holdsPolyline
  int64_t faceMarkers = 0;  // countFaces
  int parts = 0;
  int64_t partBegin[kMaxWorkerThreads + 1] = {};
  int64_t partMarkers[kMaxWorkerThreads] = {};
  int64_t partFirstMarker[kMaxWorkerThreads] = {};
};
CommandResult loadDxfFile(const char* path, WorkBuffer* buffer, int64_t* length,
                          DrawingScan* scan = nullptr);

// loadDxfFile with the file read in `parts` parts side by side (0: as many
// as the file's size is worth for workerThreadCount threads), each in
// slices of `sliceBytes` bytes. kUnreadable for parts outside 0 to
// kMaxWorkerThreads or sliceBytes below 1.
CommandResult loadDxfFileInParts(const char* path, WorkBuffer* buffer, int64_t* length,
                                 DrawingScan* scan, int parts, int64_t sliceBytes);
