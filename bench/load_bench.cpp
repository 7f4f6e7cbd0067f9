// Loading a drawing of 2 million faces (about 520 MB), measured against the
// floor taken in the same run: a plain read of the file into one fresh
// buffer with one read, nothing else. The same drawing without its CRs,
// which loads as its CR LF twin, is measured beside it, against the twin and
// against a plain read of itself. Prints the ratios, then the peak memory of
// one load of each (measured in a child process) against the file's bytes
// plus the FaceTable. ORVALIS_THREADS sets the threads of the load.
//
// The drawing is made by tools/gen_terrain (built beside this program) in
// $ORVALIS_BENCH_DIR or /tmp/orvalis-bench, and reused when it is there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/commands.h"
#include "bench/ratio_reporter.h"
#include "core/app_state.h"
#include "core/worker_threads.h"
#include "mesh/dxf_reader.h"

namespace {

constexpr int kGrid = 1001;  // 2 x 1000^2 triangles

std::string drawingPath;    // CR LF line ends
std::string lfDrawingPath;  // the same without its CRs

// The drawing of benchmark argument 0 (CR LF) or 1 (LF).
const std::string& drawingOf(const benchmark::State& state) {
  return state.range(0) == 0 ? drawingPath : lfDrawingPath;
}

int64_t fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

std::string executableDir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// The drawing's path, generated first when it is not there yet; "" on failure.
std::string prepareDrawing() {
  const char* dir = std::getenv("ORVALIS_BENCH_DIR");
  std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp/orvalis-bench";
  mkdir(folder.c_str(), 0755);
  std::string path = folder + "/terrain_" + std::to_string(kGrid) + ".dxf";
  if (fileSize(path) > 0) return path;
  std::string tool = executableDir() + "/../tools/gen_terrain";
  std::string command = "'" + tool + "' --grid " + std::to_string(kGrid) + " --out '" + path + "'";
  if (std::system(command.c_str()) != 0 || fileSize(path) <= 0) {
    std::fprintf(stderr, "load_bench: could not generate %s with %s\n", path.c_str(), tool.c_str());
    return "";
  }
  return path;
}

// `path` without its CRs beside it, made when it is not there yet; "" on
// failure.
std::string prepareLfDrawing(const std::string& path) {
  std::string lfPath = path.substr(0, path.rfind('.')) + "_lf.dxf";
  if (fileSize(lfPath) > 0) return lfPath;
  FILE* in = std::fopen(path.c_str(), "rb");
  FILE* out = std::fopen(lfPath.c_str(), "wb");
  bool ok = in != nullptr && out != nullptr;
  std::vector<char> block(1 << 20);
  while (ok) {
    size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got == 0) break;
    size_t kept = 0;
    for (size_t k = 0; k < got; ++k)
      if (block[k] != '\r') block[kept++] = block[k];
    ok = std::fwrite(block.data(), 1, kept, out) == kept;
  }
  if (in != nullptr) std::fclose(in);
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "load_bench: could not write %s\n", lfPath.c_str());
    std::remove(lfPath.c_str());
    return "";
  }
  return lfPath;
}

// Everything a drop does to take a drawing (read, both content checks,
// count, table, parse, extents), through the drop's own steps. Returns the
// face count, or a negative Status.
int loadDrawing(const char* path) {
  const Status status = takeDrawing(path).status;
  return status == Status::kOk ? app.faceCount : static_cast<int>(status);
}

void BM_ReadIntoBuffer(benchmark::State& state) {
  const std::string& path = drawingOf(state);
  const int64_t length = fileSize(path);
  for (auto _ : state) {
    void* block = std::malloc(static_cast<size_t>(length));
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t got = read(fd, block, static_cast<size_t>(length));
    close(fd);
    if (got != length) state.SkipWithError("short read");
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  state.SetBytesProcessed(state.iterations() * length);
}

void BM_WholeLoad(benchmark::State& state) {
  const std::string& path = drawingOf(state);
  int faces = 0;
  for (auto _ : state) {
    faces = loadDrawing(path.c_str());
    if (faces <= 0) state.SkipWithError("the drawing was not taken");
    benchmark::DoNotOptimize(app.extents);
    resetAppState();
  }
  state.counters["faces"] = faces;
  state.SetBytesProcessed(state.iterations() * fileSize(path));
}

// Other work on the machine only ever slows a run down, so the ratios use
// the fastest of several repetitions.
// Argument 0: the CR LF drawing; 1: the same without its CRs.
BENCHMARK(BM_ReadIntoBuffer)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5);
BENCHMARK(BM_WholeLoad)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5);

// Peak resident memory of one whole load of `path`, in a child that has
// done nothing else, less what it held before the load; -1 when the load
// failed.
double reportPeakMemory(const std::string& path) {
  int channel[2];
  if (pipe(channel) != 0) return -1.0;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    long long faces = loadDrawing(path.c_str());
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    long long figures[3] = {faces, before.ru_maxrss, after.ru_maxrss};
    ssize_t written = write(channel[1], figures, sizeof figures);
    _exit(written == static_cast<ssize_t>(sizeof figures) ? 0 : 1);
  }
  close(channel[1]);
  long long figures[3] = {0, 0, 0};
  ssize_t got = read(channel[0], figures, sizeof figures);
  close(channel[0]);
  waitpid(child, nullptr, 0);
  if (got != static_cast<ssize_t>(sizeof figures) || figures[0] <= 0) {
    std::printf("peak memory: the load of %s failed\n", path.c_str());
    return -1.0;
  }
  const double mib = 1024.0 * 1024.0;
  const double file = static_cast<double>(fileSize(path));
  const double counted = static_cast<double>(figures[0]);  // every entity is one triangle
  const double tableAllocated = counted * 64.0 * 3.0;      // 2 x counted faces, 3 arrays
  const double tableWritten = counted * 32.0 * 3.0;        // faces actually filled
  const double peak = static_cast<double>(figures[2] - figures[1]) * 1024.0;
  std::printf("peak memory of one load of %s: %.1f MiB above the %.1f MiB held before\n",
              path.c_str(), peak / mib, static_cast<double>(figures[1]) / 1024.0);
  std::printf(
      "  file %.1f MiB + FaceTable written %.1f MiB = %.1f MiB (table allocated %.1f MiB)\n",
      file / mib, tableWritten / mib, (file + tableWritten) / mib, tableAllocated / mib);
  std::printf("  peak / (file + table written) = %.3f, peak / file = %.3f\n",
              peak / (file + tableWritten), peak / file);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  drawingPath = prepareDrawing();
  if (drawingPath.empty()) return 1;
  lfDrawingPath = prepareLfDrawing(drawingPath);
  if (lfDrawingPath.empty()) return 1;
  const double crLfPeak = reportPeakMemory(drawingPath);
  const double lfPeak = reportPeakMemory(lfDrawingPath);
  if (crLfPeak > 0.0 && lfPeak > 0.0) {
    std::printf("peak memory, LF drawing / its CR LF twin = %.3f\n", lfPeak / crLfPeak);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds;
  double read = s["BM_ReadIntoBuffer/0"];
  double load = s["BM_WholeLoad/0"];
  if (read > 0.0 && load > 0.0) {
    std::printf("fastest repetition: plain read %.0f ms, whole load %.0f ms (%d threads)\n",
                read * 1e3, load * 1e3, workerThreadCount());
    std::printf("whole load / plain read = %.2f\n", load / read);
  }
  // The LF drawing against its CR LF twin and against a plain read of itself.
  for (auto* times : {&reporter.seconds, &reporter.cpuSeconds}) {
    auto& t = *times;
    const double twin = t["BM_WholeLoad/0"];
    const double lfRead = t["BM_ReadIntoBuffer/1"];
    const double lfLoad = t["BM_WholeLoad/1"];
    if (twin <= 0.0 || lfRead <= 0.0 || lfLoad <= 0.0) continue;
    std::printf("LF drawing, %s: plain read %.0f ms, whole load %.0f ms, CR LF twin %.0f ms\n",
                times == &reporter.seconds ? "wall clock" : "processor time", lfRead * 1e3,
                lfLoad * 1e3, twin * 1e3);
    std::printf("  LF whole load / CR LF twin's whole load = %.2f\n", lfLoad / twin);
    std::printf("  LF whole load / plain read of the LF file = %.2f\n", lfLoad / lfRead);
  }
  benchmark::Shutdown();
  return 0;
}
