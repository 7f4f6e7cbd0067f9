// Reading the 3DFACE entities of a DXF drawing.
//
// The reader does not parse the DXF structure: it finds fixed byte patterns
// with a forward search (the type line of each face, then the twelve corner
// group codes) and reads each value from the text after its group code.
// Positions and lengths are 64-bit byte offsets; -1 means not found.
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

// Earliest position p with start <= p and p + L <= length at which the L
// bytes of `first` or of `second` (both NUL-terminated, of equal length L)
// stand in data; -1 when there is none or start >= length. A start below 0
// searches from 0; a `second` of another length than `first` is not sought.
int64_t findMarker(const unsigned char* data, const char* first, const char* second, int64_t start,
                   int64_t length);

// Number of face markers ("3DFACE\r" or "3dface\r") in data[0, length).
int64_t countFaces(const unsigned char* data, int64_t length);

// Reads the faces of the drawing into `table`, which has room for
// 2 x countedFaces faces, quads split into two triangles, and stores their
// number in *faceCount. An entity whose corner codes follow the layout's
// order is read by the forward search, quirks included; any other entity by
// its own group-code/value pairs up to the next group-code line reading 0
// (no face when a corner is missing; the fourth corner is the third when
// 13, 23 and 33 are all absent). Parsing ends early, keeping the faces read,
// when no further marker is reachable; nothing is written beyond
// table->capacity. Returns 0; kUnprocessable when a value it uses lies
// beyond the range of a double, when no complete face is found, or when
// countedFaces is negative or twice it does not fit an int (the table
// contents are then of no use).
int parseFaces(const unsigned char* data, int64_t length, int64_t countedFaces, FaceTable* table,
               int* faceCount);

// The decimal value whose text starts at `position`, up to the first CR or
// the end of the data (at most 255 bytes of it), with values strictly
// between -0.0001 and 0.0001 snapped to +0.0. Returns 0 with *value set (0.0
// when no number begins there), or kUnprocessable when it lies beyond the
// range of a double.
int parseNumber(const unsigned char* data, int64_t length, int64_t position, double* value);
