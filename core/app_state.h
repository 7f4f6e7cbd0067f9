// The one state record of Orvalis and the plain records it holds.
//
// The record belongs to the thread that runs the commands: every stage reads
// its parameters from `app` there and hands its worker threads only what
// their jobs need (core/worker_threads.h).
// resetAppState() puts every field back to its initial value and releases
// the large blocks; main() calls it once and every test fixture in SetUp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/status.h"

// Points per side of the grid for multiplier n: n x 256 + 1. 64-bit, so that
// no n an edit box can give overflows.
constexpr int64_t gridSideFor(int64_t n) {
  return n * 256 + 1;
}

enum ScaleMode : int {
  FixedMetres = 0,       // 0.1 drawing units per cell, corner at (0, 0)
  FixedMillimetres = 1,  // 100 drawing units per cell, corner at (0, 0)
  Automatic = 99,        // from the drawing's extents
};

// Triangles of the drawing: three parallel arrays with four vertex slots per
// face; slot k of face i is element 4 * i + k. Slots 0 to 2 hold the
// triangle and slot 3 repeats slot 2.
struct FaceTable {
  double* x = nullptr;
  double* y = nullptr;
  double* z = nullptr;
  int64_t capacity = 0;  // faces the arrays have room for (2 x counted markers)
};

// Bounds over all four vertex slots of the valid faces.
struct Extents {
  double maxX = 0.0;
  double maxY = 0.0;
  double minX = 0.0;
  double minY = 0.0;
  double maxZ = 0.0;
};

// side x side doubles; cell (row, col) is element row * side + col.
struct HeightGrid {
  double* cells = nullptr;
  // side x side bytes laid out as the cells: 1 where the centre of the cell
  // lies on some face, whatever the face's height there, 0 where it lies on
  // none. The cells alone cannot tell those apart: they keep only positive
  // heights, so both hold 0.0.
  unsigned char* covered = nullptr;
  int side = 0;  // points per side of the allocated blocks, 0 when none
};

// One byte buffer shared by input and output.
struct WorkBuffer {
  unsigned char* bytes = nullptr;
  int64_t size = 0;
};

// Smallest WorkBuffer: room for the largest output image (2050 x 2050 x 3).
constexpr int64_t kMinWorkBufferBytes = 12607500;

struct AppState {
  // Progress flags.
  int loaded = 0;     // a drawing has been loaded; stays 1 once set
  int converted = 0;  // the HeightGrid holds a conversion of the current drawing

  // Grid.
  int gridMultiplier = 2;  // N as read from the grid box; valid 1 to 8
  int gridSide = 513;      // points per side of the current HeightGrid; set by Convert

  // Scale that maps drawing coordinates onto the grid.
  double cellSize = 0.1;       // drawing units per grid step, in X and Y
  double displayFactor = 4.0;  // grey levels per cellSize of height
  ScaleMode scaleMode = FixedMetres;
  double originX = 0.0;  // drawing X of grid column 0
  double originY = 0.0;  // drawing Y of grid row 0
  double rangeX = 0.0;   // width of the area the scale covers
  double rangeY = 0.0;   // equal to rangeX after every scale operation

  // The drawing.
  std::string filePath;    // path of the loaded drawing; Save rewrites its extension
  int64_t fileLength = 0;  // bytes of the loaded file held in the WorkBuffer
  int faceCount = 0;       // faces in the FaceTable after quads were split

  Extents extents;
  FaceTable faces;
  HeightGrid grid;
  WorkBuffer work;
};

extern AppState app;

// Puts every field of `app` back to its initial value and releases the
// FaceTable, the HeightGrid and the WorkBuffer.
void resetAppState();

// True when app.cellSize is a finite number above 0, so that the scale can
// map the drawing onto the grid and the views.
bool scaleIsUsable();

// Zero-filled allocation of `bytes` bytes; nullptr when it cannot be had
// (including a size that does not fit size_t). Release with releaseBlock.
void* allocateZeroed(uint64_t bytes);
// Allocation of `bytes` bytes left as they come, for a block that is written
// whole before it is read; nullptr when it cannot be had.
void* allocateBlock(uint64_t bytes);
// The block made `bytes` long, its first bytes kept and the rest left as
// they come; nullptr when it cannot be had, the block then unchanged.
void* resizeBlock(void* block, uint64_t bytes);
void releaseBlock(void* block);

// Asks for large pages (2 MiB) behind the whole large pages inside
// block[0, bytes) of a big block: each first touch then brings in 2 MiB at
// once instead of 4 KiB, which makes filling, reading and releasing it much
// cheaper. Meant for a stretch that will be written or read whole, as a
// touched large page holds 2 MiB whatever part of it is used.
// allocateBlock and resizeBlock ask it for the whole block (and the pages
// it lies on, so that a resized block is moved, not copied). Returns block.
void* adviseLargePages(void* block, uint64_t bytes);

// The FaceTable arrays, the HeightGrid's two blocks and the WorkBuffer,
// released and emptied; releasing an empty one is harmless.
void releaseFaceTable(FaceTable* table);
void releaseHeightGrid(HeightGrid* grid);
void releaseWorkBuffer(WorkBuffer* buffer);
