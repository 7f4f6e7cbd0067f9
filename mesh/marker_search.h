// Finding fixed byte patterns in a drawing's bytes.
//
// A search looks at 64 bytes at a time (in the form chosen for the
// processor, mesh/scan_forms.h): the pattern bytes least common in a
// drawing's text filter the positions, and only the candidates left are
// compared whole. Positions and lengths are 64-bit byte offsets; -1 means
// not found.
#pragma once

#include <cstdint>

#include "core/thread_thresholds.h"

// Earliest position p with start <= p and p + L <= length at which the L
// bytes of `first` or of `second` (both NUL-terminated, of equal length L)
// stand in data; -1 when there is none or start >= length. A start below 0
// searches from 0; a `second` of another length than `first` is not sought.
// Long searches are shared out among the threads (workerThreadCount).
int64_t findMarker(const unsigned char* data, const char* first, const char* second, int64_t start,
                   int64_t length);

// findMarker(data, "3DFACE\r", "3dface\r", start, length), the face marker,
// with its search prepared once for the whole process.
int64_t findFaceMarker(const unsigned char* data, int64_t start, int64_t length);

// Face markers whose first byte lies in [from, to), reading no byte at or
// beyond `length`; *first gets the first of them (-1 when there is none).
int64_t countFaceMarkers(const unsigned char* data, int64_t length, int64_t from, int64_t to,
                         int64_t* first);

// The same count for the marker as a drawing without CRs holds it,
// "3DFACE\n" or "3dface\n": in such a drawing's CR LF twin, exactly these
// become face markers.
int64_t countLineFeedFaceMarkers(const unsigned char* data, int64_t length, int64_t from,
                                 int64_t to);

// True when a POLYLINE that holdsPolyline counts starts in [from, to),
// reading no byte at or beyond `length` (and the two before a match, when
// there are two).
bool polylineStartsIn(const unsigned char* data, int64_t length, int64_t from, int64_t to);

// True when data[0, length) holds "POLYLINE" or "polyline" other than as
// the end of the entity name LWPOLYLINE: "POLYLINE" right after "LW" and
// "polyline" right after "lw" are passed over, every other occurrence
// (a POLYLINE entity, a layer named polyline, LWpolyline, lwPOLYLINE)
// counts. One forward search over the data, stopping at the first that
// counts.
bool holdsPolyline(const unsigned char* data, int64_t length);
