#!/usr/bin/python3
"""Reads a raster with GDAL, as a GIS program would, for the export tests.

    read_raster.py RASTER [PIXELS]

Prints one JSON object: width, height, type (GDAL's name of band 1's data
type), nodata (band 1's no-data value or null), geotransform (the six
numbers, exact) and epsg (the authority code of its coordinate system, or
null). With PIXELS, also writes band 1's pixels there as GDAL reads them,
row by row, in the machine's byte order.
"""
import json
import sys

from osgeo import gdal

gdal.UseExceptions()
raster = gdal.Open(sys.argv[1])
band = raster.GetRasterBand(1)
reference = raster.GetSpatialRef()
print(json.dumps({
    "width": raster.RasterXSize,
    "height": raster.RasterYSize,
    "type": gdal.GetDataTypeName(band.DataType),
    "nodata": band.GetNoDataValue(),
    "geotransform": list(raster.GetGeoTransform()),
    "epsg": reference.GetAuthorityCode(None) if reference is not None else None,
}))
if len(sys.argv) > 2 and sys.argv[2]:
    with open(sys.argv[2], "wb") as out:
        out.write(band.ReadRaster())
