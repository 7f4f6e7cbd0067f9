#include "core/worker_threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

int fixedCount = 0;  // 0: from the environment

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

void runWorkers(int jobs, const std::function<void(int)>& job, const std::function<void()>& watch) {
  if (jobs <= 1) {
    if (jobs == 1) job(0);
    watch();
    return;
  }
  std::mutex lock;
  std::condition_variable ended;
  int finished = 0;
  auto finish = [&] {
    std::lock_guard<std::mutex> hold(lock);
    ++finished;
    ended.notify_one();
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(jobs));
  for (int k = 0; k < jobs; ++k) {
    try {
      threads.emplace_back([&job, &finish, k] {
        job(k);
        finish();
      });
    } catch (const std::system_error&) {
      job(k);
      finish();
    }
  }
  {
    std::unique_lock<std::mutex> hold(lock);
    while (finished < jobs) {
      ended.wait_for(hold, std::chrono::milliseconds(4));
      hold.unlock();
      watch();
      hold.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  watch();
}
