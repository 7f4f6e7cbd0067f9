// The whole job, end to end: orvalis-convert on generated drawings of 20
// thousand, 200 thousand and 2 million faces at N = 2 and N = 8, wall time
// and peak memory, each against the read-and-count baseline run on the same
// file in the same run (page cache warmed first).
//
//   e2e_bench BUILD_DIR [WORK_DIR] [MAX_FACES]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Run best(const std::vector<std::string>& args, int repeats) {
  Run b;
  for (int i = 0; i < repeats; ++i) {
    Run r = runChild(args);
    if (i == 0 || r.seconds < b.seconds) b = r;
  }
  return b;
}

long fileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: e2e_bench BUILD_DIR [WORK_DIR] [MAX_FACES]\n");
    return 2;
  }
  std::string build = argv[1];
  std::string work = argc > 2 ? argv[2] : "/tmp/orvalis-e2e";
  long maxFaces = argc > 3 ? std::atol(argv[3]) : 2000000;
  std::string gen = build + "/tools/gen_terrain";
  std::string convert = build + "/cli/orvalis-convert";
  std::string baseline = build + "/bench/read_count_baseline";
  mkdir(work.c_str(), 0755);

  std::printf("%9s %2s %10s %9s %9s %7s %10s %10s %7s\n", "faces", "N", "file MB", "base s",
              "job s", "ratio", "peak MB", "limit MB", "of lim");
  for (long faces : {20000L, 200000L, 2000000L}) {
    if (faces > maxFaces) break;
    // 2 (K - 1)^2 triangles from a K x K vertex grid.
    long k = static_cast<long>(std::lround(std::sqrt(faces / 2.0))) + 1;
    std::string drawing = work + "/terrain" + std::to_string(faces) + ".dxf";
    if (fileBytes(drawing) <= 0 &&
        runChild({gen, "--grid", std::to_string(k), "--out", drawing}).status != 0) {
      std::fprintf(stderr, "could not generate %s\n", drawing.c_str());
      return 1;
    }
    long bytes = fileBytes(drawing);
    long realFaces = 2 * (k - 1) * (k - 1);
    runChild({baseline, drawing});  // warm the page cache
    for (int n : {2, 8}) {
      Run base = best({baseline, drawing}, 3);
      Run job = best({convert, "-q", "-n", std::to_string(n), drawing}, 3);
      if (job.status != 0) {
        std::fprintf(stderr, "orvalis-convert failed on %s (status %d)\n", drawing.c_str(),
                     job.status);
        return 1;
      }
      double limitMB = (bytes + 250.0 * realFaces) / 1e6 + 80.0;
      double peakMB = job.peakKiB * 1024.0 / 1e6;
      std::printf("%9ld %2d %10.1f %9.3f %9.3f %7.2f %10.1f %10.1f %6.0f%%\n", realFaces, n,
                  bytes / 1e6, base.seconds, job.seconds, job.seconds / base.seconds, peakMB,
                  limitMB, 100.0 * peakMB / limitMB);
    }
  }
  return 0;
}
