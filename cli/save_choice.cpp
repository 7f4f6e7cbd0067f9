/*
 * Reads the save options of the batch front end: parseFormatList and parseEpsgCode turn the
 * --format and --epsg texts into values, and composeSaveRequest then checks them against each
 * other and builds the SaveRequest. The formats offered are kSaveOrder filtered down to those this
 * build writes, and builtFormatNames and helpText both list them in that order.
 */
#include "cli/save_choice.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/cli_texts.h"

namespace {

bool holds(const std::vector<OutputKind>& kinds, OutputKind kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The formats this build writes, in the order a Save writes them.
std::vector<OutputKind> builtFormats() {
  std::vector<OutputKind> kinds;
  // The world file is not named in --format; composeSaveRequest adds it only for --world-file.
  for (OutputKind kind : kSaveOrder)
    if (kind != OutputKind::kWorldFile && outputKindBuilt(kind)) kinds.push_back(kind);
  return kinds;
}

// Only the first occurrence of `key` is replaced, and a text without it is left as it was.
void fillIn(std::string* text, const char* key, const std::string& value) {
  const size_t at = text->find(key);
  if (at != std::string::npos) text->replace(at, std::strlen(key), value);
}

}  // namespace

std::string builtFormatNames() {
  std::string names;
  for (OutputKind kind : builtFormats()) {
    if (!names.empty()) names += ", ";
    names += outputExtension(kind);
  }
  return names;
}

std::string helpText() {
  std::string formats;
  // Each built format adds the help lines whose name matches its extension, so the help follows
  // the save order.
  for (OutputKind kind : builtFormats())
    for (const CliFormatHelp& help : kCliFormatHelp)
      if (std::strcmp(help.name, outputExtension(kind)) == 0) formats += help.lines;
  std::string text = kCliUsage;
  fillIn(&text, "{formats}", formats);
  fillIn(&text, "{epsg}", outputKindBuilt(OutputKind::kGeoTiff) ? kCliEpsgHelp : "");
  return text;
}

int parseFormatList(const std::string& text, std::vector<OutputKind>* kinds, std::string* error) {
  kinds->clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    const std::string name = text.substr(start, end - start);
    OutputKind kind = OutputKind::kBitmap;
    // A doubled or trailing comma, as in "bmp,,ter" or "bmp,", gives an empty entry and fails the
    // whole list.
    if (name.empty()) {
      *error = "--format \"" + text + "\" holds an empty entry";
      return -1;
    }
    if (!heightFormatNamed(name, &kind)) {
      *error = "unknown format \"" + name + "\" (this build writes " + builtFormatNames() + ")";
      return -1;
    }
    if (!outputKindBuilt(kind)) {
      *error = "this build cannot write " + name +
               ": it was built without libpng, libtiff and libgeotiff (it writes " +
               builtFormatNames() + ")";
      return -1;
    }
    kinds->push_back(kind);
    // Entries are not checked for repeats: "bmp,bmp" pushes the bitmap twice.
    if (comma == std::string::npos) return 0;
    start = comma + 1;
  }
}

int parseEpsgCode(const std::string& text, int* code, std::string* error) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // from_chars rejects a sign or blanks, "32633x" stops short of the end, and an overflowing value
  // gives a nonzero errc. The value < 1 test leaves 0 free to mean no code in composeSaveRequest.
  if (text.empty() || ec != std::errc() || stop != end || value < 1) {
    *error = "--epsg needs an EPSG code, a whole number such as 32633";
    return -1;
  }
  *code = value;
  return 0;
}

int composeSaveRequest(const std::vector<OutputKind>& formats, bool worldFile, int epsg,
                       SaveRequest* request, std::string* error) {
  if (worldFile && !holds(formats, OutputKind::kBitmap)) {
    *error = "--world-file places the bitmap: add bmp to --format";
    return -1;
  }
  if (epsg != 0 && !holds(formats, OutputKind::kGeoTiff)) {
    *error = "--epsg names the GeoTIFF's coordinate system: add tif to --format";
    return -1;
  }
  if (epsg != 0 && !geoTiffCodeKnown(epsg)) {
    *error = "unknown EPSG code " + std::to_string(epsg) +
             ": it names no projected or geographic coordinate system";
    return -1;
  }
  request->kinds = formats;
  // The world file always follows the formats given.
  if (worldFile) request->kinds.push_back(OutputKind::kWorldFile);
  request->epsg = epsg;
  return 0;
}
