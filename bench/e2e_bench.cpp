// The whole job, end to end, against the floor: a plain read of the same file
// into one fresh buffer (one read, nothing else), measured in the same run
// with the page cache warm.
//
//   whole job  orvalis-convert -q -n 8 -a -p PREVIEW DRAWING (drop, Convert
//              at N = 8, A, Save, preview), a process of its own
//   drop       onFileDropped alone, in a fresh process
//   Convert    onConvert alone at N = 8, in the same fresh process
//   peak       the whole job's peak resident memory against the file's size
//
// Each time is the fastest of three runs. The drawings come from
// tools/gen_terrain (a K x K vertex grid, 2 (K - 1)^2 faces) and are kept in
// WORK_DIR for the next run. ORVALIS_THREADS is passed on to everything.
//
//   e2e_bench BUILD_DIR [WORK_DIR] [FACES ...]     (default 200000 2000000)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "core/app_state.h"
#include "core/window_port.h"
#include "core/worker_threads.h"

namespace {

constexpr int kMultiplier = 8;
constexpr int kRepeats = 3;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
};

// Runs argv to completion with its output discarded; wall time and peak
// resident memory of the child.
Run runChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Anything still buffered would be written again by the child.
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run run;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.seconds = secondsSince(start);
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

long fileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The floor: the file read into one fresh buffer with one read. Returns the
// seconds, or -1 when the file could not be read whole.
double plainRead(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  int fd = open(path.c_str(), O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  size_t length = static_cast<size_t>(st.st_size);
  char* bytes = static_cast<char*>(std::malloc(length));
  size_t done = 0;
  // One call for a file below 2 GiB; the system hands out at most that much.
  while (bytes != nullptr && done < length) {
    ssize_t n = read(fd, bytes + done, length - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  double seconds = secondsSince(start);
  std::free(bytes);
  return done == length ? seconds : -1;
}

// The grid box reads N and the vertical-scale box 1; nothing is shown.
void readBenchBox(void*, BoxId box, std::string* text) {
  *text = std::to_string(box == gridBox ? kMultiplier : 1);
}

struct StageTimes {
  double drop = -1;
  double convert = -1;
};

// Drop and Convert timed one after the other in a child that has done
// nothing else, as the first actions of a fresh program would be.
StageTimes timeStages(const std::string& drawing) {
  StageTimes times;
  int channel[2];
  if (pipe(channel) != 0) return times;
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    WindowPort port;
    port.readBox = readBenchBox;
    installWindowPort(&port);
    resetAppState();
    StageTimes t;
    auto start = std::chrono::steady_clock::now();
    bool dropped = onFileDropped(drawing.c_str()).status == Status::kOk;
    t.drop = secondsSince(start);
    start = std::chrono::steady_clock::now();
    bool converted = onConvert().status == Status::kOk;
    t.convert = secondsSince(start);
    if (!dropped || !converted) t = StageTimes{};
    ssize_t written = write(channel[1], &t, sizeof t);
    _exit(written == static_cast<ssize_t>(sizeof t) ? 0 : 1);
  }
  close(channel[1]);
  if (read(channel[0], &times, sizeof times) != static_cast<ssize_t>(sizeof times))
    times = StageTimes{};
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return times;
}

double fastest(double a, double b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: e2e_bench BUILD_DIR [WORK_DIR] [FACES ...]\n");
    return 2;
  }
  std::string build = argv[1];
  std::string work = argc > 2 ? argv[2] : "/tmp/orvalis-e2e";
  std::vector<long> faceCounts;
  for (int i = 3; i < argc; ++i) faceCounts.push_back(std::atol(argv[i]));
  if (faceCounts.empty()) faceCounts = {200000, 2000000};
  std::string gen = build + "/tools/gen_terrain";
  std::string convert = build + "/cli/orvalis-convert";
  mkdir(work.c_str(), 0755);

  const char* asked = std::getenv("ORVALIS_THREADS");
  std::printf("threads: %d (ORVALIS_THREADS %s), cores: %ld, N = %d\n", workerThreadCount(),
              asked != nullptr ? asked : "unset", sysconf(_SC_NPROCESSORS_ONLN), kMultiplier);
  std::printf("%9s %8s %7s %7s %7s %7s %6s %6s %6s %8s %6s %6s\n", "faces", "file MB", "read s",
              "job s", "drop s", "conv s", "job/r", "drop/r", "conv/r", "peak MB", "pk/fil",
              "B/face");
  for (long faces : faceCounts) {
    long k = static_cast<long>(std::lround(std::sqrt(faces / 2.0))) + 1;
    std::string drawing = work + "/terrain" + std::to_string(faces) + ".dxf";
    if (fileBytes(drawing) <= 0 &&
        runChild({gen, "--grid", std::to_string(k), "--out", drawing}).status != 0) {
      std::fprintf(stderr, "could not generate %s\n", drawing.c_str());
      return 1;
    }
    const long bytes = fileBytes(drawing);
    const long realFaces = 2 * (k - 1) * (k - 1);
    const std::string preview = work + "/terrain" + std::to_string(faces) + ".preview.bmp";
    plainRead(drawing);  // warm the page cache
    double read = -1;
    Run job;
    StageTimes stages;
    // Interleaved, so that a busy moment of the machine hits all of them.
    for (int i = 0; i < kRepeats; ++i) {
      read = fastest(read, plainRead(drawing));
      Run r = runChild(
          {convert, "-q", "-n", std::to_string(kMultiplier), "-a", "-p", preview, drawing});
      if (r.status != 0) {
        std::fprintf(stderr, "orvalis-convert failed on %s (status %d)\n", drawing.c_str(),
                     r.status);
        return 1;
      }
      if (i == 0 || r.seconds < job.seconds) job = r;
      StageTimes s = timeStages(drawing);
      stages.drop = fastest(stages.drop, s.drop);
      stages.convert = fastest(stages.convert, s.convert);
    }
    if (read <= 0 || stages.drop <= 0 || stages.convert <= 0) {
      std::fprintf(stderr, "a run on %s failed\n", drawing.c_str());
      return 1;
    }
    const double peak = job.peakKiB * 1024.0;
    std::printf("%9ld %8.1f %7.3f %7.3f %7.3f %7.3f %6.2f %6.2f %6.2f %8.1f %6.2f %6.0f\n",
                realFaces, bytes / 1e6, read, job.seconds, stages.drop, stages.convert,
                job.seconds / read, stages.drop / read, stages.convert / read, peak / 1e6,
                peak / bytes, (peak - bytes) / realFaces);
    std::fflush(stdout);
  }
  std::printf(
      "job/r, drop/r, conv/r: each time over the plain read; pk/fil: peak memory over\n"
      "the file's size; B/face: peak bytes beyond the file, per face.\n");
  return 0;
}
