// A small pool of worker threads that runs one function over a range of
// chunks and waits for all of them. The caller's thread takes part, so a pool
// of one thread runs everything in place.
//
// Workers that find no run spin for a few tens of microseconds, then sleep
// until the next wake-up; a caller wakes them ahead of a run (`wake`), so
// that they are awake when it starts. Chunks are claimed from one counter that also holds
// the run's number, so a worker that comes late to a run claims nothing from
// the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace uvwp::frontal {

class ThreadPool {
 public:
  // threads >= 1: the caller and threads - 1 workers.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls fn(c) for c = 0..chunks-1, spread over the threads; returns when
  // every call has returned.
  void run(int chunks, const std::function<void(int)>& fn);
  // Runs will follow: sleeping workers wake up and wait for them spinning.
  void wake();
  // The workers that have gone to sleep (or are about to): every worker, soon
  // after the last run.
  int sleeping() const { return sleeping_.load(); }

 private:
  void work();
  // Claims and runs chunks of run `number` until none is left.
  void take_chunks(std::uint32_t number);

  std::vector<std::thread> workers_;
  // The run's number (high half) and its next chunk (low half).
  alignas(64) std::atomic<std::uint64_t> ticket_{0};
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> chunks_{0};
  alignas(64) std::atomic<int> done_{0};
  // Changes at every run and wake-up; sleeping workers wait for a change.
  alignas(64) std::atomic<std::uint32_t> signal_{0};
  std::atomic<int> sleeping_{0};
  std::atomic<bool> stop_{false};
  std::uint32_t number_ = 0;
};

// The number of threads for a request: n itself, or when n is 0 the
// processors this process may use (available_cpus).
int threads_for(int requested);

}  // namespace uvwp::frontal
