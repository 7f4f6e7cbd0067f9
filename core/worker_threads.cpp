#include "core/worker_threads.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace {

int fixedCount = 0;  // 0: from the environment

using Clock = std::chrono::steady_clock;

// How often the calling thread runs a batch's watch: often enough for a
// moving progress bar, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kWatchPeriod(4);

// The pool's threads and the one batch of jobs they run. Every field is
// guarded by `lock`; a job runs with it released.
struct Pool {
  std::mutex lock;
  std::condition_variable seated;  // the threads wait here for a seat in a batch
  std::condition_variable ended;   // the caller waits here for the batch's last job
  int threads = 0;                 // started, alive and serving
  int started = 0;                 // started in this process
  bool busy = false;               // a batch runs
  const std::function<void(int)>* job = nullptr;
  int jobs = 0;
  int next = 0;        // the next job to take
  int unfinished = 0;  // jobs not finished yet
  int seats = 0;       // pool threads that may still join the batch
};

// Never destroyed: its threads wait on it until the process ends, and a
// condition variable must not be destroyed while threads wait on it.
Pool* thePool = nullptr;

// A child made by fork has none of the pool's threads (and may have copied
// the lock held): it starts from an empty pool of its own.
void forgetPoolAfterFork() {
  new (thePool) Pool();
}

Pool& pool() {
  static Pool* const made = [] {
    thePool = new Pool();
    pthread_atfork(nullptr, nullptr, forgetPoolAfterFork);
    return thePool;
  }();
  return *made;
}

// Runs the batch's jobs left, one after another, until none is left. `hold`
// holds the pool's lock before and after.
void takeJobs(Pool* p, std::unique_lock<std::mutex>& hold) {
  while (p->next < p->jobs) {
    const int k = p->next++;
    const std::function<void(int)>& job = *p->job;
    hold.unlock();
    job(k);
    hold.lock();
    if (--p->unfinished == 0) p->ended.notify_one();
  }
}

// The life of a pool thread: a seat in each batch that offers one.
void serve(Pool* p) {
  std::unique_lock<std::mutex> hold(p->lock);
  for (;;) {
    p->seated.wait(hold, [p] { return p->seats > 0; });
    --p->seats;
    takeJobs(p, hold);
  }
}

// Starts threads until the pool has `wanted`, as far as the system allows;
// the lock is held.
void growPool(Pool* p, int wanted) {
  while (p->threads < wanted) {
    // Out of threads or memory: the batch makes do with those there are.
    try {
      std::thread(serve, p).detach();
    } catch (const std::exception&) {
      return;
    }
    ++p->threads;
    ++p->started;
  }
}

// The watch of the runWorkers call this thread is in, for workerCheckpoint.
struct Lead {
  const std::function<void()>* watch = nullptr;  // null: none, or not this thread's
  Clock::time_point due;
};
thread_local Lead lead;

// Makes `watch` this thread's for as long as it lives; then the one before.
class LeadScope {
 public:
  explicit LeadScope(const std::function<void()>& watch) : saved_(lead) {
    lead.watch = watch ? &watch : nullptr;
    lead.due = Clock::now() + kWatchPeriod;
  }
  ~LeadScope() { lead = saved_; }
  LeadScope(const LeadScope&) = delete;
  LeadScope& operator=(const LeadScope&) = delete;

 private:
  Lead saved_;
};

void watchNow(const std::function<void()>& watch) {
  if (watch) watch();
}

// Job 0 on the calling thread, the others on `helpers` of the pool's threads
// and on the calling thread once it is free; false when the pool is busy
// with another batch (nothing run then).
bool runOnPool(int jobs, int helpers, const std::function<void(int)>& job,
               const std::function<void()>& watch) {
  Pool* p = &pool();
  std::unique_lock<std::mutex> hold(p->lock);
  if (p->busy) return false;
  growPool(p, helpers);
  p->busy = true;
  p->job = &job;
  p->jobs = jobs;
  p->next = 1;
  p->unfinished = jobs;
  p->seats = helpers < p->threads ? helpers : p->threads;
  for (int s = 0; s < p->seats; ++s) p->seated.notify_one();
  hold.unlock();
  job(0);
  hold.lock();
  --p->unfinished;
  takeJobs(p, hold);
  while (p->unfinished > 0) {
    p->ended.wait_for(hold, kWatchPeriod);
    hold.unlock();
    watchNow(watch);
    hold.lock();
  }
  p->busy = false;
  p->job = nullptr;
  p->jobs = p->next = p->seats = 0;
  return true;
}

}  // namespace

int parseWorkerThreadCount(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  if (*p < '0' || *p > '9') return 0;
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value <= kMaxWorkerThreads) value = value * 10 + (*p - '0');
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0' || value < 1) return 0;
  return value > kMaxWorkerThreads ? kMaxWorkerThreads : static_cast<int>(value);
}

int workerThreadCount() {
  if (fixedCount > 0) return fixedCount;
  int asked = parseWorkerThreadCount(std::getenv("ORVALIS_THREADS"));
  if (asked > 0) return asked;
  unsigned cores = std::thread::hardware_concurrency();
  if (cores < 1) return 1;
  return cores > kMaxWorkerThreads ? kMaxWorkerThreads : static_cast<int>(cores);
}

int workersFor(int64_t amount, int64_t least) {
  const int threads = workerThreadCount();
  if (least < 1) least = 1;
  if (amount / least < threads) return amount / least > 1 ? static_cast<int>(amount / least) : 1;
  return threads;
}

int64_t partStart(int64_t span, int64_t parts, int64_t k) {
  return span / parts * k + span % parts * k / parts;
}

void setWorkerThreadCount(int count) {
  if (count < 0) count = 0;
  fixedCount = count > kMaxWorkerThreads ? kMaxWorkerThreads : count;
}

WorkCut cutWork(int64_t span, int64_t least, int64_t weight) {
  if (span < 0) span = 0;
  const int parts = workersFor(span * weight, least);
  return WorkCut{span, parts > span && span > 0 ? static_cast<int>(span) : parts};
}

void runWorkers(int jobs, const std::function<void(int)>& job, const std::function<void()>& watch) {
  const LeadScope leading(watch);
  const int threads = workerThreadCount();
  const int helpers = (jobs < threads ? jobs : threads) - 1;
  if (helpers < 1 || !runOnPool(jobs, helpers, job, watch)) {
    for (int k = 0; k < jobs; ++k) job(k);
  }
  watchNow(watch);
}

void runParts(const WorkCut& cut, const std::function<void(int, int64_t, int64_t)>& job,
              const std::function<void()>& watch) {
  runWorkers(
      cut.parts, [&](int k) { job(k, cut.begin(k), cut.end(k)); }, watch);
}

void workerCheckpoint() {
  if (lead.watch == nullptr) return;
  const Clock::time_point now = Clock::now();
  if (now < lead.due) return;
  lead.due = now + kWatchPeriod;
  (*lead.watch)();
}

int startedWorkerThreads() {
  Pool* p = &pool();
  std::lock_guard<std::mutex> hold(p->lock);
  return p->started;
}
