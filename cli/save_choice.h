// What a run of the batch front end saves: --format, --epsg and
// --world-file read and checked against each other and against what this
// build can write, into the request of every drawing's Save.
#pragma once

#include <string>
#include <vector>

#include "app/save_targets.h"

// The formats this build writes, by name, in the order a Save writes them:
// "bmp, ter, png, r16, tif", or without png and tif in a build that lacks
// them.
std::string builtFormatNames();

// The help (core/cli_texts.h) with the formats this build writes, and
// --epsg where it writes the GeoTIFF, filled in.
std::string helpText();

// Reads --format's comma-separated LIST into *kinds, in the order given (a
// Save writes them in its own order whatever it is). Returns 0, or -1 with
// *error set for an empty entry, a name of no format, or a format this build
// cannot write.
int parseFormatList(const std::string& text, std::vector<OutputKind>* kinds, std::string* error);

// Reads --epsg's CODE, a whole number from 1 (whether it names a system is
// checked with the formats, by composeSaveRequest). Returns 0, or -1 with
// *error set.
int parseEpsgCode(const std::string& text, int* code, std::string* error);

// The formats (--format, or the bitmap and the terrain file), the world
// file when asked and the EPSG code (0 when none), put into *request.
// Returns 0, or -1 with *error set when they do not fit together (the
// world file places the bitmap and needs it; the code is the GeoTIFF's)
// or the code names no system the GeoTIFF can claim.
int composeSaveRequest(const std::vector<OutputKind>& formats, bool worldFile, int epsg,
                       SaveRequest* request, std::string* error);
