// Writes a large synthetic terrain drawing for benchmarks and trial runs.
//
//   gen_terrain --grid K --out PATH [--quads] [--size W] [--seed S]
//
// A K x K vertex grid covering W x W drawing units (default W = K - 1) of a
// smooth hilly surface whose heights lie partly below 0, as 3DFACE entities:
// 2 x (K - 1)^2 triangles (fourth corner = third), or (K - 1)^2 quads with
// --quads. The text looks like what real exporters write: CR LF line ends,
// group codes right-justified (" 10") or at the start of the line ("10"),
// some entities typed in small letters ("3dface"), a handle, subclass markers
// and a layer between the type line and the corners, and numbers written as
// integers, decimals and exponents. Prints nothing but errors; exit status 0
// when the file was written whole, 1 otherwise.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kMaxGrid = 32768;  // keeps the face count within an int
constexpr double kPi = 3.14159265358979323846;

struct Options {
  int grid = 0;
  std::string out;
  bool quads = false;
  double size = -1.0;  // below 0: K - 1
  uint64_t seed = 1;
};

// Buffered output: the file is written in large blocks, never line by line.
struct Output {
  std::FILE* file = nullptr;
  std::vector<char> block = std::vector<char>(size_t{1} << 22);
  size_t used = 0;
  bool failed = false;
};

void flushOutput(Output* out) {
  if (out->used > 0 && std::fwrite(out->block.data(), 1, out->used, out->file) != out->used) {
    out->failed = true;
  }
  out->used = 0;
}

void put(Output* out, const char* text, size_t n) {
  if (out->used + n > out->block.size()) flushOutput(out);
  std::memcpy(out->block.data() + out->used, text, n);
  out->used += n;
}

void put(Output* out, const std::string& text) {
  put(out, text.data(), text.size());
}

uint64_t mix(uint64_t v) {
  v += 0x9E3779B97F4A7C15ull;
  v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
  v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

// A number in [0, 1) drawn from the seed and a stream index.
double unit(uint64_t seed, uint64_t index) {
  return static_cast<double>(mix(seed * 1000003u + index) >> 11) * (1.0 / 9007199254740992.0);
}

// Writes `v` in one of several forms chosen by `style`: shortest exact text
// (an integer when the value is whole), fixed decimals, or an exponent. A
// text of exactly two digits is avoided: such a value line would read like a
// group-code line to a byte-pattern search.
std::string numberText(double v, uint64_t style) {
  char text[64];
  std::to_chars_result r{};
  switch (style % 4) {
    case 0:
      r = std::to_chars(text, text + sizeof text, v);
      break;
    case 1:
      r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
      break;
    case 2:
      r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 6);
      break;
    default:
      r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
      break;
  }
  std::string s(text, r.ptr);
  if (s.size() == 2 && s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9') s += ".0";
  return s;
}

// Height of the hilly surface at (u, v) in [0, 1]^2, in drawing units; the
// shift keeps roughly a third of the ground below 0.
struct Surface {
  double f[4], phase[4], height;
};

Surface makeSurface(uint64_t seed, double size) {
  Surface s{};
  for (int i = 0; i < 4; ++i) {
    s.f[i] = 1.0 + 3.0 * unit(seed, static_cast<uint64_t>(i));
    s.phase[i] = unit(seed, static_cast<uint64_t>(10 + i));
  }
  s.height = size * 0.08;
  return s;
}

double heightAt(const Surface& s, double u, double v) {
  double a = std::sin(2.0 * kPi * (s.f[0] * u + s.phase[0])) *
             std::cos(2.0 * kPi * (s.f[1] * v + s.phase[1]));
  double b = std::sin(2.0 * kPi * (s.f[2] * (u + v) + s.phase[2]));
  double c = std::cos(2.0 * kPi * (s.f[3] * (u - 0.5 * v) + s.phase[3]));
  return s.height * (0.6 * a + 0.3 * b + 0.1 * c + 0.25);
}

// Texts of the vertex coordinates. Heights are kept for two rows at a time,
// so memory does not grow with the square of the grid.
struct Texts {
  std::vector<std::string> x;     // per column
  std::vector<std::string> y;     // per row
  std::vector<std::string> z[2];  // per column, of the rows with that parity
  Surface surface;
};

Texts coordinateTexts(const Options& o) {
  const int k = o.grid;
  const double size = o.size < 0.0 ? static_cast<double>(k - 1) : o.size;
  const double step = size / static_cast<double>(k - 1);
  Texts t;
  t.surface = makeSurface(o.seed, size);
  t.x.resize(static_cast<size_t>(k));
  t.y.resize(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i) {
    double at = i == k - 1 ? size : static_cast<double>(i) * step;
    t.x[static_cast<size_t>(i)] = numberText(at, mix(o.seed ^ static_cast<uint64_t>(i)));
    t.y[static_cast<size_t>(i)] = numberText(at, mix(o.seed + 7u * static_cast<uint64_t>(i)));
  }
  return t;
}

// Fills t->z[row % 2] with the height texts of one row.
void heightTexts(const Options& o, int row, Texts* t) {
  const int k = o.grid;
  std::vector<std::string>& z = t->z[row % 2];
  z.resize(static_cast<size_t>(k));
  double v = static_cast<double>(row) / static_cast<double>(k - 1);
  for (int col = 0; col < k; ++col) {
    double u = static_cast<double>(col) / static_cast<double>(k - 1);
    uint64_t index =
        static_cast<uint64_t>(row) * static_cast<uint64_t>(k) + static_cast<uint64_t>(col);
    z[static_cast<size_t>(col)] =
        numberText(heightAt(t->surface, u, v), mix(o.seed * 31u + index) >> 3);
  }
}

// One group-code line, right-justified to three places or at the start of
// the line.
void putCode(Output* out, int code, bool rightJustified) {
  char text[8];
  int n = 0;
  if (rightJustified) {
    if (code < 100) text[n++] = ' ';
    if (code < 10) text[n++] = ' ';
  }
  std::to_chars_result r = std::to_chars(text + n, text + sizeof text, code);
  n = static_cast<int>(r.ptr - text);
  text[n++] = '\r';
  text[n++] = '\n';
  put(out, text, static_cast<size_t>(n));
}

void putValue(Output* out, const std::string& text) {
  put(out, text);
  put(out, "\r\n", 2);
}

struct Vertex {
  int col, row;
};

void putFace(Output* out, const Texts& t, const Vertex (&corners)[4], uint64_t serial,
             uint64_t seed) {
  uint64_t r = mix(seed ^ (serial * 0x2545F4914F6CDD1Dull));
  bool justified = (r & 3u) != 0;  // most exporters right-justify; some do not
  bool mixedCodes = (r & 12u) == 0;
  putCode(out, 0, justified);
  putValue(out, (r & 0x70u) == 0 ? "3dface" : "3DFACE");
  char handle[24];
  std::to_chars_result h = std::to_chars(handle, handle + sizeof handle, serial + 0x200u, 16);
  putCode(out, 5, justified);
  putValue(out, std::string(handle, h.ptr));
  putCode(out, 100, justified);
  putValue(out, "AcDbEntity");
  putCode(out, 8, justified);
  putValue(out, "TERRAIN");
  putCode(out, 100, justified);
  putValue(out, "AcDbFace");
  for (int c = 0; c < 4; ++c) {
    const Vertex& v = corners[c];
    bool form = mixedCodes ? (c & 1) == 0 : justified;
    putCode(out, 10 + c, form);
    putValue(out, t.x[static_cast<size_t>(v.col)]);
    putCode(out, 20 + c, form);
    putValue(out, t.y[static_cast<size_t>(v.row)]);
    putCode(out, 30 + c, form);
    putValue(out, t.z[v.row % 2][static_cast<size_t>(v.col)]);
  }
}

void putDrawing(Output* out, const Options& o) {
  const int k = o.grid;
  Texts t = coordinateTexts(o);
  put(out, "999\r\nsynthetic terrain\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n");
  uint64_t serial = 0;
  heightTexts(o, 0, &t);
  for (int row = 0; row + 1 < k; ++row) {
    heightTexts(o, row + 1, &t);
    for (int col = 0; col + 1 < k; ++col) {
      Vertex a{col, row}, b{col + 1, row}, c{col + 1, row + 1}, d{col, row + 1};
      if (o.quads) {
        putFace(out, t, {a, b, c, d}, serial++, o.seed);
      } else {
        putFace(out, t, {a, b, c, c}, serial++, o.seed);
        putFace(out, t, {a, c, d, d}, serial++, o.seed);
      }
    }
  }
  put(out, "  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
}

bool readInt(const char* text, long long low, long long high, long long* value) {
  const char* end = text + std::strlen(text);
  std::from_chars_result r = std::from_chars(text, end, *value);
  return r.ec == std::errc() && r.ptr == end && *value >= low && *value <= high;
}

int usage(const char* problem) {
  std::fprintf(stderr,
               "gen_terrain: %s\nusage: gen_terrain --grid K --out PATH [--quads] [--size W] "
               "[--seed S]\n",
               problem);
  return 1;
}

// 0 when the arguments are complete and valid, else the exit status.
int readOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    long long n = 0;
    if (arg == "--quads") {
      o->quads = true;
    } else if (arg == "--grid" && hasValue) {
      if (!readInt(argv[++i], 2, kMaxGrid, &n))
        return usage("K must be an integer from 2 to 32768");
      o->grid = static_cast<int>(n);
    } else if (arg == "--out" && hasValue) {
      o->out = argv[++i];
    } else if (arg == "--seed" && hasValue) {
      if (!readInt(argv[++i], 0, INT64_MAX, &n)) return usage("S must be an integer of 0 or more");
      o->seed = static_cast<uint64_t>(n);
    } else if (arg == "--size" && hasValue) {
      const char* text = argv[++i];
      const char* end = text + std::strlen(text);
      std::from_chars_result r = std::from_chars(text, end, o->size);
      if (r.ec != std::errc() || r.ptr != end || !std::isfinite(o->size) || !(o->size > 0.0)) {
        return usage("W must be a finite number above 0");
      }
    } else {
      return usage(("unexpected argument: " + arg).c_str());
    }
  }
  if (o->grid == 0) return usage("--grid is required");
  if (o->out.empty()) return usage("--out is required");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int status = readOptions(argc, argv, &options);
  if (status != 0) return status;
  Output out;
  out.file = std::fopen(options.out.c_str(), "wb");
  if (out.file == nullptr) {
    std::perror(("gen_terrain: " + options.out).c_str());
    return 1;
  }
  putDrawing(&out, options);
  flushOutput(&out);
  if (std::fclose(out.file) != 0) out.failed = true;
  if (out.failed) {
    std::fprintf(stderr, "gen_terrain: could not write %s\n", options.out.c_str());
    std::remove(options.out.c_str());
    return 1;
  }
  return 0;
}
