// The batch front end's own texts, in UTF-8. Its help, progress and result
// lines are English; why a drawing was refused or could not be saved is said
// in the user's language, English or the window's Japanese, from the table
// of core/result_texts.h.
#pragma once

// Progress line on a terminal: the stage, then the drawing's name.
inline constexpr char kCliReading[] = "reading";
inline constexpr char kCliConverting[] = "converting";
inline constexpr char kCliSaving[] = "saving";

// Result line: drawing, faces, side, side, cell size, files, seconds.
inline constexpr char kCliResult[] = "%s: %d faces, grid %d x %d, cell %s, saved %s (%.2f s)";
// Joins the last two of the files written; the others are joined by ", ".
inline constexpr char kCliAnd[] = " and ";

inline constexpr char kCliUsage[] =
    "usage: orvalis-convert [options] DRAWING.dxf ...\n"
    "       orvalis-convert [--trace] [-q] --steps \"STEPS\"\n"
    "\n"
    "Converts each drawing as the window would: drop, FIX if asked, Convert, A if\n"
    "asked, Save. DRAWING.bmp and DRAWING.ter (or the formats of --format) are\n"
    "written beside the drawing, or into the folder given with -o. One line per\n"
    "drawing on standard output says what was saved; a refused or failed drawing\n"
    "is named on standard error with the reason (in Japanese under a Japanese\n"
    "locale). On a terminal one progress line per drawing is shown on standard\n"
    "error.\n"
    "\n"
    "  -n, --grid TEXT        text typed into the grid box before each drop (default \"2\")\n"
    "  -v, --vertical TEXT    text typed into the vertical-scale box before Convert\n"
    "                         (default \"1\")\n"
    "  -f, --fix              press FIX once after each drop\n"
    "  -a, --auto-vertical    press A after each Convert\n"
    "  -o, --output-dir DIR   write the files into DIR (which must exist) instead of\n"
    "                         beside the drawing\n"
    "      --format LIST      the files to write, comma-separated, each NAME and its\n"
    "                         ending (default ter,bmp); whatever the order of LIST\n"
    "                         they are written in this order, all or none:\n"
    "{formats}"
    "{epsg}"
    "      --world-file       also write NAME.bpw, the world file that places the\n"
    "                         bitmap in the drawing's coordinates (needs bmp)\n"
    "      --json             one JSON object per drawing instead of the result line:\n"
    "                         path, status (saved, refused, failed), reason and\n"
    "                         message, faces, extents, cell_size, origin, grid,\n"
    "                         vertical_scale; once converted height_min and\n"
    "                         height_max (over the cells a face covers; null when\n"
    "                         none), ter_clipped (points the .ter stores at its\n"
    "                         ceiling), metres_per_unit (0.001 under FIX in mm,\n"
    "                         else 1), unity {width, length, height, position_y}\n"
    "                         in metres and unreal {scale_x, scale_y, scale_z,\n"
    "                         location_z} in centimetres, the import settings that\n"
    "                         put the 16-bit levels at their heights; written\n"
    "                         (every file), seconds\n"
    "  -p, --preview FILE     write the preview as a 24-bit BMP (one drawing only)\n"
    "      --steps \"STEPS\"    run these steps instead, separated by ';':\n"
    "                         drop=PATH grid=TEXT vscale=TEXT fix convert auto save\n"
    "                         preview=FILE\n"
    "      --trace            print every window operation on standard output, one a\n"
    "                         line, tab-separated: caption TEXT, message TITLE TEXT,\n"
    "                         box grid|vscale TEXT (instead of the result lines)\n"
    "  -q, --quiet            no progress and no result lines (errors and --json\n"
    "                         objects are still printed)\n"
    "  -h, --help             this text\n"
    "      --version          the program's name and version\n"
    "\n"
    "ORVALIS_THREADS=N in the environment sets the threads that load and convert a\n"
    "drawing (default: one per core; 1: everything on one thread). The results are\n"
    "the same whatever N is.\n"
    "\n"
    "ORVALIS_FORM=LEVEL in the environment sets the processor forms the reading,\n"
    "the wireframes and the images run at: plain, sse2, ssse3, sse41, avx2 or avx512\n"
    "(default: the best this processor has; a level it lacks gives its best, with\n"
    "one warning). The results are the same whatever the level.\n"
    "\n"
    "When a .ter is written whose points stand higher than it can hold, one\n"
    "warning line on standard error says how many it stores at its ceiling.\n"
    "\n"
    "Exit status: 0 when everything was saved, 1 when a drawing was refused or a\n"
    "file could not be written, 2 for a usage error.\n";

// The lines of the help that the build fills in: one per format it writes
// ({formats}, in the order written), and --epsg where it writes the GeoTIFF
// ({epsg}).
struct CliFormatHelp {
  const char* name;
  const char* lines;
};
inline constexpr CliFormatHelp kCliFormatHelp[] = {
    {"bmp", "                           bmp  24-bit greyscale bitmap (256 levels)\n"},
    {"ter", "                           ter  terrain file\n"},
    {"png", "                           png  the levels of r16 as a 16-bit greyscale PNG\n"},
    {"r16",
     "                           r16  RAW 16-bit little-endian levels, no header:\n"
     "                                the covered heights from the lowest (0) to\n"
     "                                the highest (65535), 0 where no face lies;\n"
     "                                rows north to south\n"},
    {"tif",
     "                           tif  float32 GeoTIFF of the heights in drawing\n"
     "                                units, no-data where no face lies, placed\n"
     "                                where the world file places the bitmap\n"},
};
inline constexpr char kCliEpsgHelp[] =
    "      --epsg CODE        the EPSG code of the drawing's coordinates, which the\n"
    "                         GeoTIFF then names (needs tif; without it the GeoTIFF\n"
    "                         claims no coordinate system)\n";

// The warning of a terrain file that stores points at its ceiling, in
// English and in Japanese ({path}: the file, {points}: how many), each
// followed by its GeoTIFF clause where the build writes the GeoTIFF.
inline constexpr char kCliTerrainClipped[] =
    "{path}: {points} point(s) stand higher than the terrain file can hold and are "
    "stored at its ceiling of 32767";
inline constexpr char kCliTerrainClippedGeoTiff[] =
    "; the GeoTIFF (--format tif) keeps their heights exact";
inline constexpr char kCliTerrainClippedJapanese[] =
    "{path}: {points} 点が地形ファイルの表せる高さを超えたため、上限の 32767 で保存されました";
inline constexpr char kCliTerrainClippedGeoTiffJapanese[] =
    "。GeoTIFF（--format tif）には正確な高さが残ります";
