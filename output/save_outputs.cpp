#include "output/save_outputs.h"

#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "output/bitmap_writer.h"
#include "output/terragen_writer.h"
#include "output/work_file.h"
#include "output/world_file.h"

namespace {

CommandResult notBuilt(const char* target) {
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
CommandResult stageBitmap(const char* path, StagedFile* staged) {
  // The header alone first: whether there is a bitmap to build at all.
  if (buildBitmapRows(0, 0) != Status::kOk) return notBuilt(path);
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

CommandResult stageTerrain(const char* path, StagedFile* staged) {
  int64_t length = 0;
  if (buildTerragenImage(&length) != Status::kOk) return notBuilt(path);
  return stageWorkBuffer(path, length, staged);
}

CommandResult stageWorldFile(const char* path, StagedFile* staged) {
  if (app.grid.side <= 0) return notBuilt(path);
  const std::string text = worldFileText(app.cellSize, app.originX, app.originY, app.grid.side);
  return stageBytes(path, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int64_t>(text.size()), staged);
}

// Builds the file of `kind` and stages it for `path`: kOk, or kWriteFailed
// with the path (and the errno when a file call failed).
CommandResult stageOutput(OutputKind kind, const char* path, StagedFile* staged) {
  switch (kind) {
    case OutputKind::kBitmap:
      return stageBitmap(path, staged);
    case OutputKind::kTerrain:
      return stageTerrain(path, staged);
    case OutputKind::kWorldFile:
      return stageWorldFile(path, staged);
  }
  return notBuilt(path);
}

}  // namespace

CommandResult saveOutputs(const std::vector<SaveTarget>& targets) {
  const int count = static_cast<int>(targets.size());
  std::vector<StagedFile> files(targets.size());
  for (int i = 0; i < count; ++i) {
    CommandResult r = stageOutput(targets[i].kind, targets[i].path.c_str(), &files[i]);
    if (r.status != Status::kOk) {
      // The failed one too: a part that could not be built leaves its
      // temporary file open.
      discardStagedFiles(files.data(), i + 1);
      return r;
    }
  }
  CommandResult r = placeStagedFiles(files.data(), count);
  if (r.status != Status::kOk) return r;
  for (const SaveTarget& target : targets) r.written.push_back(target.path);
  if (!targets.empty()) r.path = targets.back().path;
  return r;
}
