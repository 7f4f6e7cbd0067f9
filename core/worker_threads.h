// Threads for the long stages: loading a drawing, converting it, drawing its
// wireframes and building Save's images.
//
// One pool of threads is started at the first stage that wants them and
// reused by every later one; it grows when a later stage may use more, and
// never shrinks. The calling thread works too: it runs part 0 itself, so a
// stage on `n` threads starts n - 1 of them, once per process.
//
// The state record stays on the calling thread. A stage hands each job its
// inputs as arguments, every job writes only its own part of the output,
// and progress is shown by the calling thread alone (the one that owns the
// window), from the `watch` callback of runWorkers, which runs nowhere else.
//
// A stage that shares its work out usually cuts a span of items (faces,
// rows, bytes) into nearly equal parts, one per thread the work is worth:
//
//   const WorkCut cut = cutWork(bytes, kReaderBytesPerThread);
//   std::vector<int64_t> found(cut.parts);
//   runParts(cut, [&](int k, int64_t begin, int64_t end) {
//     found[k] = search(data, begin, end);  // part k is [begin, end)
//   });
//
// A stage given its part count (a test's cuts, a load read in `parts`)
// makes its cut itself: WorkCut{length, parts}. The thresholds
// (kReaderBytesPerThread and the like) are in core/thread_thresholds.h.
// With one part, runParts runs the job on the calling thread, so no stage
// needs a one-thread branch for the threads' sake (some keep one that is
// faster without the sharing).
#pragma once

#include <cstdint>
#include <functional>

// The most threads a stage uses, whatever ORVALIS_THREADS says.
constexpr int kMaxWorkerThreads = 64;

// Threads a long stage may use: the count fixed by setWorkerThreadCount;
// else ORVALIS_THREADS when it holds a whole number of 1 or more (numbers
// above kMaxWorkerThreads count as kMaxWorkerThreads); else the number of
// cores. Any other text in ORVALIS_THREADS is ignored. 1 runs every stage on
// the calling thread alone.
int workerThreadCount();

// Fixes the count at `count` (1 to kMaxWorkerThreads) for every stage that
// follows; 0 goes back to ORVALIS_THREADS and the cores.
void setWorkerThreadCount(int count);

// The count ORVALIS_THREADS text `text` asks for (1 to kMaxWorkerThreads),
// or 0 when it is absent (nullptr) or not a whole number of 1 or more.
int parseWorkerThreadCount(const char* text);

// Parts worth making of `amount` of work of which each part should have
// `least` at the least: workerThreadCount(), or fewer for small work;
// always 1 or more.
int workersFor(int64_t amount, int64_t least);

// Where part k of `parts` equal parts of [0, span) begins (k = parts: span).
// Parts differ in size by one at the most.
int64_t partStart(int64_t span, int64_t parts, int64_t k);

// [0, span) cut into `parts` nearly equal parts that lie in order: part k
// is [begin(k), end(k)); an empty span gives empty parts.
struct WorkCut {
  int64_t span = 0;
  int parts = 1;
  int64_t begin(int k) const { return partStart(span, parts, k); }
  int64_t end(int k) const { return partStart(span, parts, k + 1); }
};

// `span` items, each `weight` units of work, cut into the parts the work is
// worth when a thread should have `least` units at the least
// (workersFor(span x weight, least)), but never more parts than items.
WorkCut cutWork(int64_t span, int64_t least, int64_t weight = 1);

// Runs job(k) for every k from 0 to jobs - 1 and returns when all have
// finished. The calling thread runs job(0) itself; the others go to the
// pool's threads, at most workerThreadCount() - 1 of them, and each thread
// that finishes a job takes the next one left (the calling thread too).
// While the pool's threads still work, the calling thread runs watch()
// every few milliseconds, and once more after the last job has finished;
// while it runs a job, watch() runs only where the job calls
// workerCheckpoint(). watch() never runs on another thread; an empty one is
// never called. With one thread (or one job) every job runs on the calling
// thread in order, then watch(). A thread that cannot be started has its
// jobs run by the others; a job that runs runWorkers itself, or a second
// caller while the pool is busy, runs its jobs on its own thread. No job
// may wait for another.
void runWorkers(int jobs, const std::function<void(int)>& job,
                const std::function<void()>& watch = {});

// Runs job(k, cut.begin(k), cut.end(k)) for every part k of `cut`, as
// runWorkers runs its jobs.
void runParts(const WorkCut& cut, const std::function<void(int, int64_t, int64_t)>& job,
              const std::function<void()>& watch = {});

// Where a job stands at a point it could report progress (every few hundred
// items, say): on the thread that called runWorkers, runs that call's watch
// when a few milliseconds have passed since it last ran; elsewhere does
// nothing. Cheap enough to call every few microseconds.
void workerCheckpoint();

// Threads the pool has started so far in this process; a test's way to see
// that stages reuse them.
int startedWorkerThreads();
