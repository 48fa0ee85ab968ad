// A small pool of worker threads that runs one function over a range of
// chunks and waits for all of them. The caller's thread takes part, so a pool
// of one thread runs everything in place.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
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

 private:
  void work();
  void take_chunks(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int chunks_ = 0;
  int next_ = 0;
  int busy_ = 0;
  long generation_ = 0;
  bool stop_ = false;
};

// The number of threads for a request: n itself, or the cores available when n is 0.
int threads_for(int requested);

}  // namespace uvwp::frontal
