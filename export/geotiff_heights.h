// The GeoTIFF of the heights as 32-bit floats, made with libtiff and
// libgeotiff, built whole in memory and then put into a sink.
//
// Layout: a classic little-endian TIFF (BigTIFF only for an image past
// 2 GiB) holding one image of side x side:
//
//   ImageWidth, ImageLength   side
//   BitsPerSample 32, SampleFormat 3 (IEEE float), SamplesPerPixel 1,
//   Photometric 1 (min is black), PlanarConfig 1
//   Compression 8 (Deflate, zlib level 1), Predictor 3 (floating point)
//   RowsPerStrip              as many rows as fill 64 KiB (1 at the least)
//   ModelPixelScale  (33550)  cellSize, cellSize, 0
//   ModelTiepoint    (33922)  raster (0, 0, 0) at (X0, Y0, 0): the outer,
//                             north-west corner of the upper-left pixel
//   GeoKeyDirectory  (34735)  only with an EPSG code: GTModelType and
//                             GTRasterType 1 (PixelIsArea), and
//                             ProjectedCSType (for a projected system) or
//                             GeographicType (a geographic one) = the code
//   GDAL_NODATA      (42113)  "-3.4028234663852886e+38", ASCII
//
// Pixels: rows from north to south (the grid's last row first), each from
// west to east. A covered cell holds the grid's height rounded to the
// nearest float (heights past the float range become infinite); a cell
// under no face holds the no-data value, the lowest float, which no height
// of the grid (0 or above) can be.
//
// Placement: exactly where the world file places the bitmap. The world
// file puts the centre of the upper-left pixel at
// (cellSize x 0.5 + originX, (side - 1) x cellSize + cellSize x 0.5 + originY)
// with pixels cellSize wide; a reader takes the image's corner from it as
// X0 = that X - 0.5 x cellSize, Y0 = that Y + 0.5 x cellSize, and so does
// the tie point, to the bit. Without an EPSG code the file claims no
// coordinate system at all (no GeoKeyDirectory: its raster type is then
// PixelIsArea by default), as the bitmap with its world file claims none.
#pragma once

#include "core/status.h"
#include "output/byte_sink.h"
#include "output/height_levels.h"

// What an EPSG code names, as the coordinate system database behind
// libgeotiff (PROJ's) knows it.
enum class EpsgKind : int {
  kUnknown = 0,     // no system of that code, or one of another kind
  kProjected = 1,   // written as ProjectedCSTypeGeoKey
  kGeographic = 2,  // written as GeographicTypeGeoKey
};

// The kind of `code`; kUnknown for a code outside 1 to 65535 or 32767
// (GeoTIFF's "user-defined"). The database's own complaint about a code it
// lacks is kept off standard error.
EpsgKind epsgKindOf(int code);

struct GeoTiffOptions {
  int epsg = 0;  // the EPSG code of the drawing's coordinates; 0 for none
};

// Puts the GeoTIFF of the field into `sink` in one piece. Returns kOk,
// kRejected for a field without cells, kUnprocessable for an EPSG code of
// kind kUnknown (nothing is put then), kNoMemory when the image cannot be
// held, or kWriteFailed when libtiff fails or the sink refuses the file.
Status writeHeightGeoTiff(const HeightField& field, const GeoTiffOptions& options,
                          const ByteSink& sink);
