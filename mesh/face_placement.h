// The faces of a drawing cut into parts, the parts walked side by side, a
// thread for each, each storing its faces straight into their place in
// the table: the faces and their order are those of one thread walking
// the whole drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/app_state.h"
#include "core/status.h"
#include "mesh/load_file.h"

// parseFaces (mesh/dxf_reader.h) over the parts [bounds[k], bounds[k + 1])
// (ascending, bounds[0] = 0, the last = length), into the table's first
// `capacity` faces. `scan`, the load's, gives the parts' markers when it was
// made on the very same bounds. Returns kOk with *faceCount set, or
// kUnprocessable as parseFaces does.
Status placeFacesInParts(const unsigned char* data, int64_t length, int64_t countedFaces,
                         FaceTable* table, int64_t capacity, const std::vector<int64_t>& bounds,
                         const DrawingScan* scan, int* faceCount);
