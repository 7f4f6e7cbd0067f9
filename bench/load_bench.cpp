// Loading a drawing of 2 million faces (about 520 MB), measured against the
// floor taken in the same run: a plain read of the file into one fresh
// buffer with one read, nothing else. Prints the ratio, then the peak memory
// of one load (measured in a child process) against the file's bytes plus
// the FaceTable. ORVALIS_THREADS sets the threads of the load.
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
#include "core/app_state.h"
#include "core/worker_threads.h"
#include "mesh/dxf_reader.h"

namespace {

constexpr int kGrid = 1001;  // 2 x 1000^2 triangles

std::string drawingPath;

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

// Everything a drop does to take a drawing (read, both content checks,
// count, table, parse, extents), through the drop's own steps. Returns the
// face count, or a negative Status.
int loadDrawing(const char* path) {
  int status = takeDrawing(path);
  return status == kOk ? app.faceCount : status;
}

void BM_ReadIntoBuffer(benchmark::State& state) {
  const int64_t length = fileSize(drawingPath);
  for (auto _ : state) {
    void* block = std::malloc(static_cast<size_t>(length));
    int fd = open(drawingPath.c_str(), O_RDONLY);
    ssize_t got = read(fd, block, static_cast<size_t>(length));
    close(fd);
    if (got != length) state.SkipWithError("short read");
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  state.SetBytesProcessed(state.iterations() * length);
}

void BM_WholeLoad(benchmark::State& state) {
  int faces = 0;
  for (auto _ : state) {
    faces = loadDrawing(drawingPath.c_str());
    if (faces <= 0) state.SkipWithError("the drawing was not taken");
    benchmark::DoNotOptimize(app.extents);
    resetAppState();
  }
  state.counters["faces"] = faces;
  state.SetBytesProcessed(state.iterations() * fileSize(drawingPath));
}

// Other work on the machine only ever slows a run down, so the ratios use
// the fastest of several repetitions.
BENCHMARK(BM_ReadIntoBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_WholeLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

// Keeps the fastest time per iteration of each benchmark's repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      double t = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto [it, added] = seconds.emplace(run.run_name.function_name, t);
      if (!added && t < it->second) it->second = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Peak resident memory of one whole load, in a child that has done nothing
// else, less what it held before the load.
void reportPeakMemory() {
  int channel[2];
  if (pipe(channel) != 0) return;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    long long faces = loadDrawing(drawingPath.c_str());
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
    std::printf("peak memory: the load failed\n");
    return;
  }
  const double mib = 1024.0 * 1024.0;
  const double file = static_cast<double>(fileSize(drawingPath));
  const double counted = static_cast<double>(figures[0]);  // every entity is one triangle
  const double tableAllocated = counted * 64.0 * 3.0;      // 2 x counted faces, 3 arrays
  const double tableWritten = counted * 32.0 * 3.0;        // faces actually filled
  const double peak = static_cast<double>(figures[2] - figures[1]) * 1024.0;
  std::printf("peak memory of one load: %.1f MiB above the %.1f MiB held before\n", peak / mib,
              static_cast<double>(figures[1]) / 1024.0);
  std::printf(
      "  file %.1f MiB + FaceTable written %.1f MiB = %.1f MiB (table allocated %.1f MiB)\n",
      file / mib, tableWritten / mib, (file + tableWritten) / mib, tableAllocated / mib);
  std::printf("  peak / (file + table written) = %.3f, peak / file = %.3f\n",
              peak / (file + tableWritten), peak / file);
}

}  // namespace

int main(int argc, char** argv) {
  drawingPath = prepareDrawing();
  if (drawingPath.empty()) return 1;
  reportPeakMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds;
  double read = s["BM_ReadIntoBuffer"];
  double load = s["BM_WholeLoad"];
  if (read > 0.0 && load > 0.0) {
    std::printf("fastest repetition: plain read %.0f ms, whole load %.0f ms (%d threads)\n",
                read * 1e3, load * 1e3, workerThreadCount());
    std::printf("whole load / plain read = %.2f\n", load / read);
  }
  benchmark::Shutdown();
  return 0;
}
