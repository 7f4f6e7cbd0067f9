// Reading the 3DFACE entities of a DXF drawing.
//
// The reader does not parse the DXF structure: it finds fixed byte patterns
// with a forward search (the type line of each face, then the twelve corner
// group codes) and reads each value from the text after its group code.
// Positions and lengths are 64-bit byte offsets; -1 means not found.
//
// The reader's other jobs have their own files, and the headers of the
// first four come with this one: loading the file (mesh/load_file.h), the
// pattern search (mesh/marker_search.h), the conversion of values
// (mesh/number_parse.h), the value memo (mesh/value_memo.h), the entity
// walk (mesh/entity_walk.h) and the walk of the drawing's parts side by
// side (mesh/face_placement.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/app_state.h"
#include "mesh/load_file.h"
#include "mesh/marker_search.h"
#include "mesh/number_parse.h"
#include "mesh/value_memo.h"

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
// table->capacity. Returns kOk; kUnprocessable when a value it uses lies
// beyond the range of a double, when no complete face is found, or when
// countedFaces is negative or twice it does not fit an int (the table
// contents are then of no use).
//
// `scan`, what the load of this very text found (mesh/load_file.h), spares
// the reader a count of its own: parseFaces then cuts the text where the
// load did.
Status parseFaces(const unsigned char* data, int64_t length, int64_t countedFaces, FaceTable* table,
                  int* faceCount, const DrawingScan* scan = nullptr);

// countFaces and parseFaces with the drawing cut at `cuts` (positions in
// ascending order) into parts read side by side, a thread for each. The
// results are those of one thread reading the whole drawing, wherever the
// cuts lie. countFaces and parseFaces cut a drawing into equal parts, one for
// each thread (workerThreadCount) that has a few megabytes to read, or
// parseFaces where the load's scan cut it.
int64_t countFacesInParts(const unsigned char* data, int64_t length,
                          const std::vector<int64_t>& cuts);
Status parseFacesInParts(const unsigned char* data, int64_t length, int64_t countedFaces,
                         FaceTable* table, int* faceCount, const std::vector<int64_t>& cuts,
                         const DrawingScan* scan = nullptr);
