// Where a Save puts its files and under which names: decided here, for the
// window and the batch front end alike; output/save_outputs.h writes them.
#pragma once

#include <string>
#include <vector>

#include "output/save_outputs.h"

// What a Save is asked to write. The window's Save writes the bitmap and the
// terrain file beside the drawing; the batch front end may send them into a
// folder and add the world file.
struct SaveRequest {
  std::string outputDir;  // "": beside the drawing; else this folder, which must exist
  // The files, in the order they are put in place; a kind given twice is
  // written once.
  std::vector<OutputKind> kinds = {OutputKind::kBitmap, OutputKind::kTerrain};
};

// The ending each kind's file is given: "bmp", "ter", "bpw".
const char* outputExtension(OutputKind kind);

// The files a Save of the drawing at `drawing` writes under `request`, in
// order. Every name is NAME plus the kind's ending, NAME being the drawing's
// path, or its last component inside request.outputDir, with its last three
// characters dropped: "survey/site.dxf" gives "survey/site.bmp",
// "survey/site.ter" and "survey/site.bpw", or with -o out "out/site.bmp" and
// so on. A last component shorter than three characters keeps its whole
// name and gets a '.' (output/bitmap_writer.h, renameToBmp). A path that
// Save has renamed already ("site.ter") gives the same names again.
std::vector<SaveTarget> saveTargets(const std::string& drawing, const SaveRequest& request);

// The first file that two of `drawings` would both be saved as under
// `request`, or "" when every file of every drawing has a name of its own.
// A run must refuse such drawings before it writes anything, or the later
// one would silently replace the earlier one's files.
std::string findSaveClash(const std::vector<std::string>& drawings, const SaveRequest& request);
