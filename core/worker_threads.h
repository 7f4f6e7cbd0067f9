// Threads for the long stages: loading a drawing and converting it.
//
// The state record stays on the calling thread. A stage hands each job its
// inputs as arguments, every job writes only its own part of the output,
// and progress is shown by the calling thread alone (the one that owns the
// window), from the `watch` callback of runWorkers.
#pragma once

#include <cstdint>
#include <functional>

// The most threads a stage starts, whatever ORVALIS_THREADS says.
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

// Threads worth starting for `amount` of work of which each thread should
// have `least` at the least: workerThreadCount(), or fewer for small work;
// always 1 or more.
int workersFor(int64_t amount, int64_t least);

// Where part k of `parts` equal parts of [0, span) begins (k = parts: span).
int64_t partStart(int64_t span, int64_t parts, int64_t k);

// The count ORVALIS_THREADS text `text` asks for (1 to kMaxWorkerThreads),
// or 0 when it is absent (nullptr) or not a whole number of 1 or more.
int parseWorkerThreadCount(const char* text);

// Runs job(k) for every k from 0 to jobs - 1, each on a thread of its own,
// and returns when all have finished. Meanwhile the calling thread runs
// watch() every few milliseconds, and once more after the last job has
// finished. With jobs = 1 the job runs on the calling thread, then watch().
// A thread that cannot be started has its job run on the calling thread.
void runWorkers(int jobs, const std::function<void(int)>& job, const std::function<void()>& watch);
