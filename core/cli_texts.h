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
    "asked, Save. DRAWING.bmp and DRAWING.ter are written beside the drawing, or\n"
    "into the folder given with -o. One line per drawing on standard output says\n"
    "what was saved; a refused or failed drawing is named on standard error with\n"
    "the reason (in Japanese under a Japanese locale). On a terminal one progress\n"
    "line per drawing is shown on standard error.\n"
    "\n"
    "  -n, --grid TEXT        text typed into the grid box before each drop (default \"2\")\n"
    "  -v, --vertical TEXT    text typed into the vertical-scale box before Convert\n"
    "                         (default \"1\")\n"
    "  -f, --fix              press FIX once after each drop\n"
    "  -a, --auto-vertical    press A after each Convert\n"
    "  -o, --output-dir DIR   write NAME.bmp and NAME.ter into DIR (which must exist)\n"
    "                         instead of beside the drawing\n"
    "      --world-file       also write NAME.bpw, the world file that places the\n"
    "                         bitmap in the drawing's coordinates\n"
    "      --json             one JSON object per drawing instead of the result line:\n"
    "                         path, status (saved, refused, failed), reason and\n"
    "                         message, faces, extents, grid, cell size, origin,\n"
    "                         vertical scale, files written, seconds\n"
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
    "Exit status: 0 when everything was saved, 1 when a drawing was refused or a\n"
    "file could not be written, 2 for a usage error.\n";
