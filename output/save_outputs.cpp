#include "output/save_outputs.h"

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
  // Both images are built in the one WorkBuffer, so each is staged before
  // the next is built.
  StagedFile files[2];
  const int bitmapBuilt = buildBitmap();
  renameToBmp(&app.filePath);
  if (bitmapBuilt != kOk) return notBuilt(app.filePath);
  CommandResult r =
      stageWorkBuffer(app.filePath.c_str(), bitmapFileLength(heightGridMultiplier()), &files[0]);
  if (r.status != kOk) return r;

  int64_t length = 0;
  const int terrainBuilt = buildTerragenImage(&length);
  renameToTer(&app.filePath);
  if (terrainBuilt != kOk) {
    r = notBuilt(app.filePath);
  } else {
    r = stageWorkBuffer(app.filePath.c_str(), length, &files[1]);
  }
  if (r.status != kOk) {
    discardStagedFiles(files, 1);
    return r;
  }
  r = placeStagedFiles(files, 2);
  if (r.status == kOk) r.path = app.filePath;
  return r;
}
