#include "output/save_outputs.h"

#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "output/bitmap_writer.h"
#include "output/terragen_writer.h"
#include "output/work_file.h"

namespace {

CommandResult notBuilt(const std::string& target) {
  CommandResult r;
  r.status = Status::kWriteFailed;
  r.path = target;
  return r;
}

// Parts the bitmap is written in: the disk takes each while the next is
// built.
constexpr int kBitmapParts = 8;

// Builds the bitmap in app.work part by part, each staged for `path` as
// soon as it is built.
CommandResult stageBitmapAsBuilt(const char* path, StagedFile* staged) {
  const int multiplier = heightGridMultiplier();
  CommandResult r = openStagedFile(path, staged);
  const int side = static_cast<int>(gridSideFor(multiplier));
  int64_t written = 0;
  for (int part = 0; part < kBitmapParts && r.status == Status::kOk; ++part) {
    const int from = static_cast<int>(partStart(side, kBitmapParts, part));
    const int to = static_cast<int>(partStart(side, kBitmapParts, part + 1));
    if (buildBitmapRows(from, to) != Status::kOk) return notBuilt(path);
    const int64_t end =
        part + 1 == kBitmapParts ? bitmapFileLength(multiplier) : bitmapRowOffset(multiplier, to);
    r = appendToStagedFile(staged, app.work.bytes + written, end - written);
    written = end;
  }
  if (r.status == Status::kOk) r = finishStagedFile(staged);
  return r;
}

}  // namespace

CommandResult saveOutputs() {
  // Both images are built in the one WorkBuffer, so each is staged before
  // the next is built.
  StagedFile files[2];
  // The header alone first: whether there is a bitmap to build at all.
  const Status bitmapBuildable = buildBitmapRows(0, 0);
  renameToBmp(&app.filePath);
  if (bitmapBuildable != Status::kOk) return notBuilt(app.filePath);
  CommandResult r = stageBitmapAsBuilt(app.filePath.c_str(), &files[0]);
  if (r.status != Status::kOk) return r;

  int64_t length = 0;
  const Status terrainBuilt = buildTerragenImage(&length);
  renameToTer(&app.filePath);
  if (terrainBuilt != Status::kOk) {
    r = notBuilt(app.filePath);
  } else {
    r = stageWorkBuffer(app.filePath.c_str(), length, &files[1]);
  }
  if (r.status != Status::kOk) {
    discardStagedFiles(files, 1);
    return r;
  }
  r = placeStagedFiles(files, 2);
  if (r.status == Status::kOk) r.path = app.filePath;
  return r;
}
