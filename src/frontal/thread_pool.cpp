#include "frontal/thread_pool.hpp"

namespace uvwp::frontal {

int threads_for(int requested) {
  if (requested > 0) return requested;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

ThreadPool::ThreadPool(int threads) {
  for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// Runs chunks until none is left; called and returning with the lock held.
void ThreadPool::take_chunks(std::unique_lock<std::mutex>& lock) {
  while (next_ < chunks_) {
    const int c = next_++;
    lock.unlock();
    (*job_)(c);
    lock.lock();
  }
}

void ThreadPool::work() {
  long seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    start_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    ++busy_;
    take_chunks(lock);
    if (--busy_ == 0) done_.notify_all();
  }
}

void ThreadPool::run(int chunks, const std::function<void(int)>& fn) {
  if (workers_.empty() || chunks <= 1) {
    for (int c = 0; c < chunks; ++c) fn(c);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &fn;
  chunks_ = chunks;
  next_ = 0;
  ++generation_;
  start_.notify_all();
  ++busy_;
  take_chunks(lock);
  --busy_;
  done_.wait(lock, [&] { return busy_ == 0; });
  job_ = nullptr;
  chunks_ = 0;
}

}  // namespace uvwp::frontal
