// The entity walk: the faces of the entities whose markers lie in one
// stretch of a drawing, read in order as one thread reads the whole
// drawing. The reader (mesh/dxf_reader.h) walks the whole drawing this way,
// or its parts side by side (mesh/face_placement.h).
#pragma once

#include <cstdint>

#include "core/app_state.h"
#include "core/status.h"

// Where a stretch's faces go: from face `first` of the table, at most `room`
// of them. When one does not fit, the walk stops there (as the one-thread
// reader stops at the table's end) or, with keepCounting, goes on counting
// faces without storing any more. A table of nullptr with room 0 only counts.
struct Placement {
  FaceTable* table;
  int64_t first;
  int64_t room;
  bool keepCounting;
};

// What the walk over one stretch did.
struct Stretch {
  int64_t entities = 0;  // markers taken, one turn of the walk each
  int64_t faces = 0;     // faces those entities give
  int64_t stored = 0;    // faces written to the table
  int64_t end = 0;       // where the search for the next marker starts
  bool failed = false;   // a value used lies beyond the range of a double
  bool full = false;     // a face did not fit the room
};

// The entity walk from `from`: each entity whose marker is found before
// `stop`, at most maxEntities of them, its faces placed as `place` says;
// what it did goes to *out.
void walkEntities(const unsigned char* data, int64_t length, int64_t from, int64_t stop,
                  int64_t maxEntities, const Placement& place, Stretch* out);

// The whole drawing walked on one thread into the table's first `capacity`
// faces, at most countedFaces entities: kOk with *faceCount set, or
// kUnprocessable when a value used lies beyond the range of a double or no
// face was found.
Status parseOnOneThread(const unsigned char* data, int64_t length, int64_t countedFaces,
                        FaceTable* table, int64_t capacity, int* faceCount);
