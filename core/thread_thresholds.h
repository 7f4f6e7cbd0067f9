// How much work a stage gives each thread at the least before it shares the
// work out (cutWork, workersFor in core/worker_threads.h): below that, fewer
// threads do it, down to the calling thread alone, because handing work over
// costs more than it saves. Each fits its own stage's cost per item, so
// they differ.
#pragma once

#include <cstdint>

// Loading: bytes of the drawing read, searched for a pattern, counted or
// walked for faces.
constexpr int64_t kReaderBytesPerThread = int64_t{1} << 22;

// The extents: vertex slots of the face table (four per face) looked at.
constexpr int64_t kExtentSlotsPerThread = int64_t{1} << 20;

// Converting: faces ordered and sampled into the grid. Each face costs a lot
// (every cell it covers), so few of them pay for a thread.
constexpr int64_t kRasterFacesPerThread = 8192;

// The preview: faces whose wireframes are drawn. Each costs little (three
// lines), and every thread adds two views' masks to lay onto the canvas.
constexpr int64_t kWireframeFacesPerThread = int64_t{1} << 16;

// Save's images: grid points turned into bitmap pixels or terrain
// elevations.
constexpr int64_t kImagePointsPerThread = int64_t{1} << 18;
