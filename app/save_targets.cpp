#include "app/save_targets.h"

#include <set>
#include <utility>

#include "core/system_io.h"
#include "output/bitmap_writer.h"

#ifdef ORVALIS_HAVE_EXPORT
#include "export/geotiff_heights.h"
#include "export/png_heights.h"
#endif

namespace {

// Where the files of `drawing` go: the drawing's own path, or its last
// component inside `dir`.
std::string placeOf(const std::string& drawing, const std::string& dir) {
  if (dir.empty()) return drawing;
  const std::string name = drawing.substr(fileNameStart(drawing));
  // Joined with '/' on Windows too, which takes it as its own, so that both
  // systems name the files alike.
  return fileNameStart(dir) == dir.size() ? dir + name : dir + "/" + name;
}

#ifdef ORVALIS_HAVE_EXPORT
Status encodePng(const HeightField& field, const LevelScale& scale, int, const ByteSink& sink) {
  return writeHeightPng(field, scale, sink);
}

Status encodeGeoTiff(const HeightField& field, const LevelScale&, int epsg, const ByteSink& sink) {
  return writeHeightGeoTiff(field, GeoTiffOptions{epsg}, sink);
}
#endif

// The encoder of `kind` in this build; nullptr for the kinds that output/
// builds itself and for those the build lacks.
HeightEncoder encoderOf(OutputKind kind) {
#ifdef ORVALIS_HAVE_EXPORT
  if (kind == OutputKind::kPng) return encodePng;
  if (kind == OutputKind::kGeoTiff) return encodeGeoTiff;
#endif
  (void)kind;
  return nullptr;
}

SaveTarget targetOf(OutputKind kind, std::string path, int epsg) {
  SaveTarget target;
  target.kind = kind;
  target.path = std::move(path);
  target.encode = encoderOf(kind);
  target.epsg = kind == OutputKind::kGeoTiff ? epsg : 0;
  return target;
}

}  // namespace

const char* outputExtension(OutputKind kind) {
  switch (kind) {
    case OutputKind::kBitmap:
      return "bmp";
    case OutputKind::kTerrain:
      return "ter";
    case OutputKind::kWorldFile:
      return "bpw";
    case OutputKind::kPng:
      return "png";
    case OutputKind::kRawLevels:
      return "r16";
    case OutputKind::kGeoTiff:
      return "tif";
  }
  return "";
}

bool outputKindBuilt(OutputKind kind) {
  return (kind != OutputKind::kPng && kind != OutputKind::kGeoTiff) || encoderOf(kind) != nullptr;
}

bool geoTiffCodeKnown(int code) {
#ifdef ORVALIS_HAVE_EXPORT
  return epsgKindOf(code) != EpsgKind::kUnknown;
#else
  (void)code;
  return false;
#endif
}

bool heightFormatNamed(const std::string& name, OutputKind* kind) {
  for (OutputKind k : kSaveOrder) {
    if (k != OutputKind::kWorldFile && name == outputExtension(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

std::vector<SaveTarget> saveTargets(const std::string& drawing, const SaveRequest& request) {
  // The bitmap's name as the window has always given it; every file shares
  // it but for its last three letters.
  std::string name = placeOf(drawing, request.outputDir);
  renameToBmp(&name);
  name.resize(name.size() - 3);
  std::vector<SaveTarget> targets;
  for (OutputKind kind : kSaveOrder) {
    bool asked = false;
    for (OutputKind k : request.kinds) asked = asked || k == kind;
    if (asked) targets.push_back(targetOf(kind, name + outputExtension(kind), request.epsg));
  }
  return targets;
}

SaveTarget heightsTarget(const std::string& path, OutputKind filtered) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ending = path.substr(dot + 1);
    for (char& c : ending)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    OutputKind named = OutputKind::kBitmap;
    if (heightFormatNamed(ending, &named) && outputKindBuilt(named)) {
      return targetOf(named, path, 0);
    }
  }
  return targetOf(filtered, path + "." + outputExtension(filtered), 0);
}

std::string findSaveClash(const std::vector<std::string>& drawings, const SaveRequest& request) {
  std::set<std::string> names;
  for (const std::string& drawing : drawings) {
    for (const SaveTarget& target : saveTargets(drawing, request)) {
      if (!names.insert(target.path).second) return target.path;
    }
  }
  return "";
}
