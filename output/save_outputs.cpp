#include "output/save_outputs.h"

#include <string>

#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "output/bitmap_writer.h"
#include "output/terragen_writer.h"
#include "output/work_file.h"

namespace {

CommandResult notBuilt(const std::string& target) {
  CommandResult r;
  r.status = kWriteFailed;
  r.path = target;
  return r;
}

}  // namespace

CommandResult saveOutputs() {
  StagedFile files[2];
  const TerrainSource terrainSource = terrainSourceOfGrid();
  const int bitmapBuilt = buildBitmap();
  renameToBmp(&app.filePath);
  if (bitmapBuilt != kOk) return notBuilt(app.filePath);
  const int64_t bitmapLength = bitmapFileLength(heightGridMultiplier());

  // With threads to spare, the terrain image is built while the bitmap is
  // written: after it in the WorkBuffer when there is room, else in a block
  // of its own. Without them, or without that block, it is built in the
  // WorkBuffer once the bitmap has been staged.
  const int64_t terrainRoom = terragenFileLength(terrainSource.multiplier);
  unsigned char* terrain = nullptr;
  void* ownBlock = nullptr;
  if (workerThreadCount() > 1) {
    if (app.work.size - bitmapLength >= terrainRoom) {
      terrain = app.work.bytes + bitmapLength;
    } else {
      ownBlock = allocateBlock(static_cast<uint64_t>(terrainRoom));
      terrain = static_cast<unsigned char*>(ownBlock);
    }
  }
  CommandResult r;
  int terrainBuilt = -1;
  int64_t length = 0;
  if (terrain != nullptr) {
    const std::string bitmapPath = app.filePath;
    const unsigned char* bitmap = app.work.bytes;
    runWorkers(
        2,
        [&](int k) {
          if (k == 0) {
            r = stageBytes(bitmapPath.c_str(), bitmap, bitmapLength, &files[0]);
          } else {
            terrainBuilt = buildTerragenImageAt(terrainSource, terrain, terrainRoom, &length);
          }
        },
        [] {});
  } else {
    r = stageWorkBuffer(app.filePath.c_str(), bitmapLength, &files[0]);
    if (r.status == kOk) {
      terrain = app.work.bytes;
      terrainBuilt = buildTerragenImage(&length);
    }
  }
  if (r.status != kOk) {
    releaseBlock(ownBlock);
    return r;
  }

  renameToTer(&app.filePath);
  if (terrainBuilt != kOk) {
    r = notBuilt(app.filePath);
  } else {
    r = stageBytes(app.filePath.c_str(), terrain, length, &files[1]);
  }
  releaseBlock(ownBlock);
  if (r.status != kOk) {
    discardStagedFiles(files, 1);
    return r;
  }
  r = placeStagedFiles(files, 2);
  if (r.status == kOk) r.path = app.filePath;
  return r;
}
