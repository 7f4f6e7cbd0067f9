#include "app/save_targets.h"

#include <set>

#include "output/bitmap_writer.h"

namespace {

// Where the files of `drawing` go: the drawing's own path, or its last
// component inside `dir`.
std::string placeOf(const std::string& drawing, const std::string& dir) {
  if (dir.empty()) return drawing;
  const size_t slash = drawing.rfind('/');
  const std::string name = slash == std::string::npos ? drawing : drawing.substr(slash + 1);
  return dir.back() == '/' ? dir + name : dir + "/" + name;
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
  }
  return "";
}

std::vector<SaveTarget> saveTargets(const std::string& drawing, const SaveRequest& request) {
  // The bitmap's name as the window has always given it; every file shares
  // it but for its last three letters.
  std::string name = placeOf(drawing, request.outputDir);
  renameToBmp(&name);
  name.resize(name.size() - 3);
  std::vector<SaveTarget> targets;
  for (OutputKind kind : request.kinds) {
    bool listed = false;
    for (const SaveTarget& t : targets) listed = listed || t.kind == kind;
    if (!listed) targets.push_back({kind, name + outputExtension(kind)});
  }
  return targets;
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
