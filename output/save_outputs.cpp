#include "output/save_outputs.h"

#include <cerrno>
#include <cstring>

#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "output/bitmap_writer.h"
#include "output/terragen_writer.h"
#include "output/work_file.h"
#include "output/world_file.h"

namespace {

CommandResult notBuilt(const char* target, int error = 0) {
  CommandResult r;
  r.status = Status::kWriteFailed;
  r.error = error;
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

// The heights the height files are made of, worked out once a Save.
struct Heights {
  bool held = false;  // there is a grid to write
  HeightField field;
  LevelScale scale;
};

Heights currentHeights() {
  Heights h;
  h.held = currentHeightField(&h.field) == Status::kOk;
  if (h.held) h.scale = levelScaleOf(coveredHeights(h.field));
  return h;
}

// Pieces the disk is handed at once: an encoder puts 8 KiB (libpng) or a
// row (the RAW image) at a time, and a write and a start of the disk's work
// for each would cost more than the encoding.
constexpr int64_t kStagingPiece = int64_t{1} << 20;

// A sink that hands an encoder's bytes to a staged file, gathered in the
// WorkBuffer, which is free once the bitmap and the terrain file are
// staged. It keeps the staged writer's result, errno included: the sink
// itself can only say no.
struct StagingSink {
  StagedFile* staged = nullptr;
  int64_t held = 0;  // bytes gathered at app.work.bytes
  CommandResult result;
};

bool handOn(StagingSink* s, const unsigned char* bytes, int64_t n) {
  if (s->result.status == Status::kOk) s->result = appendToStagedFile(s->staged, bytes, n);
  return s->result.status == Status::kOk;
}

bool flushStaging(StagingSink* s) {
  const int64_t held = s->held;
  s->held = 0;
  return held == 0 || handOn(s, app.work.bytes, held);
}

bool putStaged(void* context, const unsigned char* bytes, int64_t n) {
  auto* s = static_cast<StagingSink*>(context);
  if (app.work.size < kStagingPiece) return handOn(s, bytes, n);
  if (s->held + n > kStagingPiece && !flushStaging(s)) return false;
  if (n >= kStagingPiece) return handOn(s, bytes, n);
  std::memcpy(app.work.bytes + s->held, bytes, static_cast<size_t>(n));
  s->held += n;
  return true;
}

// The RAW image, or the PNG or GeoTIFF through the target's encoder, staged
// as it is made.
CommandResult stageHeights(const SaveTarget& target, const Heights& heights, StagedFile* staged) {
  const char* path = target.path.c_str();
  const bool raw = target.kind == OutputKind::kRawLevels;
  if (!heights.held || (!raw && target.encode == nullptr)) return notBuilt(path);
  CommandResult r = openStagedFile(path, staged);
  if (r.status != Status::kOk) return r;
  StagingSink staging;
  staging.staged = staged;
  const ByteSink sink = {putStaged, &staging};
  Status built = raw ? writeRawLevels(heights.field, heights.scale, sink)
                     : target.encode(heights.field, heights.scale, target.epsg, sink);
  if (built == Status::kOk && !flushStaging(&staging)) built = Status::kWriteFailed;
  // A failure of the disk is told with its errno, whatever the encoder
  // made of it.
  if (staging.result.status != Status::kOk) return staging.result;
  if (built != Status::kOk) return notBuilt(path, built == Status::kNoMemory ? ENOMEM : 0);
  return finishStagedFile(staged);
}

// Builds the file of `target` and stages it: kOk, or kWriteFailed with the
// path (and the errno when a file call failed).
CommandResult stageOutput(const SaveTarget& target, const Heights& heights, StagedFile* staged) {
  const char* path = target.path.c_str();
  switch (target.kind) {
    case OutputKind::kBitmap:
      return stageBitmap(path, staged);
    case OutputKind::kTerrain:
      return stageTerrain(path, staged);
    case OutputKind::kWorldFile:
      return stageWorldFile(path, staged);
    case OutputKind::kPng:
    case OutputKind::kRawLevels:
    case OutputKind::kGeoTiff:
      return stageHeights(target, heights, staged);
  }
  return notBuilt(path);
}

bool isHeightFile(OutputKind kind) {
  return kind == OutputKind::kPng || kind == OutputKind::kRawLevels || kind == OutputKind::kGeoTiff;
}

}  // namespace

CommandResult saveOutputs(const std::vector<SaveTarget>& targets) {
  const int count = static_cast<int>(targets.size());
  std::vector<StagedFile> files(targets.size());
  bool anyHeightFile = false;
  for (const SaveTarget& target : targets)
    anyHeightFile = anyHeightFile || isHeightFile(target.kind);
  const Heights heights = anyHeightFile ? currentHeights() : Heights{};
  for (int i = 0; i < count; ++i) {
    CommandResult r = stageOutput(targets[i], heights, &files[i]);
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
