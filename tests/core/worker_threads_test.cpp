// The pool of worker threads: every job runs once, the calling thread runs
// job 0 and every watch, stages reuse the pool's threads, and work is cut
// into parts that cover it in order.
#include "core/worker_threads.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
// after windows.h
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::steady_clock;

// Threads of this process, as the system lists them.
#if defined(_WIN32)
int threadsOfProcess() {
  const HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (all == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(all, &entry); more; more = Thread32Next(all, &entry)) {
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  }
  CloseHandle(all);
  return count;
}
#else
int threadsOfProcess() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}
#endif

// Waits until `done` holds, for 10 s at the most; false when it never did.
template <typename Condition>
bool waitFor(Condition done) {
  const steady_clock::time_point deadline = steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// What one runWorkers call did with each job.
struct Record {
  std::vector<std::atomic<int>> runs;
  std::vector<std::thread::id> ranOn;
  explicit Record(int jobs) : runs(static_cast<size_t>(jobs)), ranOn(static_cast<size_t>(jobs)) {}
  // Each job takes `micros`, so that every thread that may join does.
  std::function<void(int)> job(int micros = 0) {
    return [this, micros](int k) {
      runs[static_cast<size_t>(k)].fetch_add(1);
      ranOn[static_cast<size_t>(k)] = std::this_thread::get_id();
      if (micros > 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
    };
  }
  int threadsUsed() const { return static_cast<int>(std::set(ranOn.begin(), ranOn.end()).size()); }
};

class WorkerThreads : public ::testing::Test {
 protected:
  void TearDown() override { setWorkerThreadCount(0); }
};

// The threads' default attributes are set the GNU C library's way: on
// Linux only.
#if !defined(_WIN32)

// The default attributes of new threads while it lives, then the old ones.
class DefaultThreadAttributes {
 public:
  explicit DefaultThreadAttributes(const pthread_attr_t& attributes) {
    pthread_getattr_default_np(&saved_);
    pthread_setattr_default_np(&attributes);
  }
  ~DefaultThreadAttributes() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }

 private:
  pthread_attr_t saved_;
};

TEST_F(WorkerThreads, AThreadThatCannotStartLeavesItsJobsToTheOthers) {
  const int started = startedWorkerThreads();
  if (started + 3 > kMaxWorkerThreads) GTEST_SKIP() << "the pool is full already";
  // Stacks larger than the address space: no thread can be started.
  pthread_attr_t huge;
  ASSERT_EQ(0, pthread_attr_init(&huge));
  ASSERT_EQ(0, pthread_attr_setstacksize(&huge, size_t{1} << 50));
  Record r(10);
  {
    const DefaultThreadAttributes hugeStacks(huge);
    setWorkerThreadCount(started + 3);
    runWorkers(10, r.job());
  }
  pthread_attr_destroy(&huge);
  const bool refused = startedWorkerThreads() == started;
  for (int k = 0; k < 10; ++k) EXPECT_EQ(1, r.runs[static_cast<size_t>(k)].load()) << "job " << k;
  if (!refused) GTEST_SKIP() << "threads with huge stacks started here";
}

#endif

TEST_F(WorkerThreads, StagesReuseThePoolsThreadsAndACountChangeGrowsIt) {
  // One stage on three threads starts two at the most (the caller works
  // too); every later stage on three or fewer starts none.
  const int before = startedWorkerThreads();
  setWorkerThreadCount(3);
  Record first(3);
  runWorkers(3, first.job());
  const int started = startedWorkerThreads();
  EXPECT_LE(started - before, 2);
  const int tasks = threadsOfProcess();
  for (int stage = 0; stage < 200; ++stage) {
    setWorkerThreadCount(stage % 3 + 1);
    Record r(5);
    runWorkers(5, r.job());
    for (int k = 0; k < 5; ++k) ASSERT_EQ(1, r.runs[static_cast<size_t>(k)].load());
  }
  EXPECT_EQ(started, startedWorkerThreads());
  EXPECT_EQ(tasks, threadsOfProcess());

  // A stage that may use more grows the pool to its count, once.
  setWorkerThreadCount(8);
  const int wanted = std::max(started, 7);
  for (int stage = 0; stage < 20; ++stage) {
    Record r(8);
    runWorkers(8, r.job());
  }
  EXPECT_EQ(wanted, startedWorkerThreads());
  EXPECT_EQ(tasks + wanted - started, threadsOfProcess());
}

TEST_F(WorkerThreads, EveryJobRunsOnceAndTheCallerRunsJobZero) {
  // The most threads first, so that later counts find a pool larger than
  // they may use.
  for (int threads : {64, 8, 3, 2, 1}) {
    for (int jobs : {0, 1, 2, 3, 7, 64, 200}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs on " + std::to_string(threads) + " threads");
      setWorkerThreadCount(threads);
      Record r(jobs);
      int watched = 0;
      runWorkers(jobs, r.job(100), [&] { ++watched; });
      for (int k = 0; k < jobs; ++k) {
        EXPECT_EQ(1, r.runs[static_cast<size_t>(k)].load()) << "job " << k;
      }
      if (jobs > 0) {
        EXPECT_EQ(std::this_thread::get_id(), r.ranOn[0]);
      }
      // No more threads than the count allows, whatever the pool holds.
      EXPECT_LE(r.threadsUsed(), threads);
      EXPECT_GE(watched, 1);
    }
  }
}

TEST_F(WorkerThreads, WatchRunsOnTheCallingThreadOnlyAndOnceAfterTheLastJob) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    setWorkerThreadCount(threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> finished{0};
    std::atomic<int> watched{0};
    std::atomic<bool> watchedInJobZero{false};
    std::atomic<bool> inJobZero{false};
    std::mutex lock;
    std::vector<std::thread::id> watchers;
    std::vector<int> finishedWhenWatched;
    auto watch = [&] {
      std::lock_guard<std::mutex> hold(lock);
      watchers.push_back(std::this_thread::get_id());
      finishedWhenWatched.push_back(finished.load());
      if (inJobZero.load()) watchedInJobZero = true;
      ++watched;
    };
    bool progressInJobZero = false;
    std::atomic<bool> progressWhileOthersWork{true};
    runWorkers(
        3,
        [&](int k) {
          if (k == 0) {
            // The caller's own part shows progress at its checkpoints.
            inJobZero = true;
            progressInJobZero = waitFor([&] {
              workerCheckpoint();
              return watchedInJobZero.load();
            });
            inJobZero = false;
          } else if (threads > 1) {
            // A pool thread's checkpoints run nothing; the caller keeps
            // watching while the pool's threads work.
            const int seen = watched.load();
            const bool watching = waitFor([&] {
              workerCheckpoint();
              return watched.load() >= seen + 3;
            });
            if (!watching) progressWhileOthersWork = false;
          }
          ++finished;
        },
        watch);
    EXPECT_TRUE(progressInJobZero);
    EXPECT_TRUE(progressWhileOthersWork);
    ASSERT_FALSE(watchers.empty());
    for (const std::thread::id& id : watchers) EXPECT_EQ(caller, id);
    EXPECT_EQ(3, finishedWhenWatched.back());
  }
}

TEST_F(WorkerThreads, JobsThatRunWorkersAndCallersSideBySideAllFinish) {
  setWorkerThreadCount(4);
  // A job that runs workers of its own, on the pool's thread or the caller.
  std::vector<std::atomic<int>> inner(16);
  runWorkers(4, [&](int k) {
    runWorkers(4, [&, k](int j) { inner[static_cast<size_t>(4 * k + j)].fetch_add(1); });
  });
  for (const std::atomic<int>& runs : inner) EXPECT_EQ(1, runs.load());
  // Two callers at once: the second finds the pool busy or free.
  std::vector<std::atomic<int>> outer(2 * 50);
  auto calls = [&](int caller) {
    for (int round = 0; round < 50; ++round) {
      runWorkers(3, [&, caller, round](int k) {
        if (k == 0) outer[static_cast<size_t>(caller * 50 + round)].fetch_add(1);
      });
    }
  };
  std::thread other(calls, 1);
  calls(0);
  other.join();
  for (const std::atomic<int>& runs : outer) EXPECT_EQ(1, runs.load());
}

#if !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
// A child made by fork has none of the pool's threads: its stages start
// their own instead of making do with the calling thread, or waiting on a
// lock that a lost thread held. (ThreadSanitizer does not support threads
// started after a fork, and Windows has no fork.)
TEST_F(WorkerThreads, AForkedChildRunsItsStagesOnThreadsOfItsOwn) {
  setWorkerThreadCount(3);
  // Every job waits for the others, so that the pool's threads are all past
  // their start before the fork: a thread still starting may hold a lock of
  // the sanitizers' own, which the child would copy held and its new threads
  // then wait on for ever.
  std::atomic<int> running{0};
  runWorkers(3, [&](int) {
    running.fetch_add(1);
    (void)waitFor([&] { return running.load() == 3; });
  });
  ASSERT_GE(startedWorkerThreads(), 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a stage waiting for lost threads ends the child
    // Job 0 waits for another job to run beside it on a thread of the
    // child's pool.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    bool beside = true;
    runWorkers(3, [&](int k) {
      if (k == 0) beside = waitFor([&] { return elsewhere.load() > 0; });
      if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
    });
    _exit(beside ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed";
  EXPECT_EQ(0, WEXITSTATUS(status));
}
#endif

TEST_F(WorkerThreads, CutsCoverTheWorkInOrderInPartsTheWorkIsWorth) {
  struct Case {
    const char* name;
    int threads;
    int64_t span, least, weight;
    int parts;
  };
  const Case cases[] = {
      {"nothing to do", 4, 0, 10, 1, 1},
      {"less than one part's worth", 4, 9, 10, 1, 1},
      {"two parts' worth", 4, 25, 10, 1, 2},
      {"more than the threads", 3, 1000, 10, 1, 3},
      {"weighty items: 10 rows of 25 points", 8, 10, 100, 25, 2},
      {"fewer items than parts", 8, 3, 1, 100, 3},
      {"one thread", 1, 1000, 1, 1, 1},
      {"a span not cut evenly", 7, 100, 1, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setWorkerThreadCount(c.threads);
    const WorkCut cut = cutWork(c.span, c.least, c.weight);
    EXPECT_EQ(c.parts, cut.parts);
    std::vector<int64_t> seen(static_cast<size_t>(c.span), 0);
    std::vector<std::pair<int64_t, int64_t>> bounds(static_cast<size_t>(cut.parts));
    runParts(cut, [&](int k, int64_t begin, int64_t end) {
      bounds[static_cast<size_t>(k)] = {begin, end};
      for (int64_t i = begin; i < end; ++i) ++seen[static_cast<size_t>(i)];
    });
    ASSERT_EQ(0, bounds.front().first);
    EXPECT_EQ(c.span, bounds.back().second);
    for (int k = 0; k < cut.parts; ++k) {
      const auto [begin, end] = bounds[static_cast<size_t>(k)];
      if (k > 0) {
        EXPECT_EQ(bounds[static_cast<size_t>(k) - 1].second, begin);
      }
      EXPECT_EQ(cut.begin(k), begin);
      EXPECT_EQ(cut.end(k), end);
      // Equal to one item.
      EXPECT_TRUE(end - begin == c.span / cut.parts || end - begin == c.span / cut.parts + 1);
    }
    for (int64_t i = 0; i < c.span; ++i) ASSERT_EQ(1, seen[static_cast<size_t>(i)]) << i;
  }
}

}  // namespace
