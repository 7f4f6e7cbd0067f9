// Where a Save puts its files, under which names and in which formats:
// decided here, for the window and the batch front end alike;
// output/save_outputs.h writes them.
#pragma once

#include <string>
#include <vector>

#include "output/save_outputs.h"

// What a Save is asked to write. The window's Save writes the bitmap and the
// terrain file beside the drawing; the batch front end may send them into a
// folder, choose other formats and add the world file.
struct SaveRequest {
  std::string outputDir;  // "": beside the drawing; else this folder, which must exist
  // The files; a kind given twice is written once, and the order they are
  // given in does not matter (see kSaveOrder).
  std::vector<OutputKind> kinds = {OutputKind::kBitmap, OutputKind::kTerrain};
  int epsg = 0;  // the GeoTIFF's coordinate system as an EPSG code; 0 claims none
};

// The order a Save builds and places its files in, whatever order they were
// asked in, so that the same request always gives the same files, captions
// and reports: the bitmap and the terrain file first, as the window's Save
// has always written them, then the world file, then the height images.
inline constexpr OutputKind kSaveOrder[] = {OutputKind::kBitmap,    OutputKind::kTerrain,
                                            OutputKind::kWorldFile, OutputKind::kPng,
                                            OutputKind::kRawLevels, OutputKind::kGeoTiff};

// The ending each kind's file is given: "bmp", "ter", "bpw", "png", "r16",
// "tif".
const char* outputExtension(OutputKind kind);

// Whether this build can write files of `kind`: the PNG and the GeoTIFF
// need export/, which a build without libpng, libtiff and libgeotiff (the
// Windows build, for now) lacks.
bool outputKindBuilt(OutputKind kind);

// Whether `code` names a coordinate system the GeoTIFF can claim: an EPSG
// code of a projected or geographic system that the coordinate system
// database knows (export/geotiff_heights.h, epsgKindOf). False in a build
// without the GeoTIFF.
bool geoTiffCodeKnown(int code);

// The height format whose name (its ending: "ter", "bmp", "png", "r16",
// "tif", in small letters) is `name`: true and *kind set, or false for any
// other name, the world file's included. Formats this build lacks are
// named too (see outputKindBuilt).
bool heightFormatNamed(const std::string& name, OutputKind* kind);

// The files a Save of the drawing at `drawing` writes under `request`, in
// kSaveOrder. Every name is NAME plus the kind's ending, NAME being the
// drawing's path, or its last component inside request.outputDir, with its
// last three characters dropped: "survey/site.dxf" gives "survey/site.bmp",
// "survey/site.ter" and so on, or with -o out "out/site.bmp". A last
// component shorter than three characters keeps its whole name and gets a
// '.' (output/bitmap_writer.h, renameToBmp). A path that Save has renamed
// already ("site.ter") gives the same names again. The PNG and the GeoTIFF
// get this build's encoders (none where it lacks them) and the request's
// EPSG code.
std::vector<SaveTarget> saveTargets(const std::string& drawing, const SaveRequest& request);

// The one file the window's "Save heights as…" writes when the user chose
// `path` with the filter of format `filtered`: the format that the name's
// ending names (in any letter case) when it names one that this build
// writes, else `filtered`, with its ending added to the name.
SaveTarget heightsTarget(const std::string& path, OutputKind filtered);

// The first file that two of `drawings` would both be saved as under
// `request`, or "" when every file of every drawing has a name of its own.
// A run must refuse such drawings before it writes anything, or the later
// one would silently replace the earlier one's files.
std::string findSaveClash(const std::vector<std::string>& drawings, const SaveRequest& request);
