#include "platform/parallel_ranges.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace uvwp::platform {

namespace {

std::atomic<int> the_threads{1};

// Items below which a range is not worth a thread of its own.
constexpr int kLeastPerThread = 64;

// Threads kept from pass to pass, asleep between them: a pass wakes as many
// as it has ranges beyond the caller's, and each takes the next range not yet
// taken until none is left.
class Workers {
 public:
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void run(int count, int ranges, const std::function<void(int, int)>& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (static_cast<int>(threads_.size()) < ranges - 1) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;  // fewer threads: the caller takes the ranges left
      }
    }
    work_ = &work;
    count_ = count;
    ranges_ = ranges;
    next_ = 0;
    busy_ = 0;
    failures_.assign(static_cast<std::size_t>(ranges), nullptr);
    ++pass_;
    lock.unlock();
    wake_.notify_all();
    take_ranges();
    lock.lock();
    done_.wait(lock, [&] { return busy_ == 0 && next_ >= ranges_; });
    work_ = nullptr;
    for (const std::exception_ptr& failure : failures_)
      if (failure) std::rethrow_exception(failure);
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    long long seen = pass_;
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || (pass_ != seen && next_ < ranges_); });
      if (quit_) return;
      seen = pass_;
      lock.unlock();
      take_ranges();
      lock.lock();
    }
  }

  // Ranges of the pass under way until none is left.
  void take_ranges() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < ranges_) {
      const int r = next_++;
      ++busy_;
      const std::function<void(int, int)>& work = *work_;
      const int count = count_, ranges = ranges_;
      lock.unlock();
      const int first = 1 + static_cast<int>(static_cast<long long>(count) * r / ranges);
      const int last = static_cast<int>(static_cast<long long>(count) * (r + 1) / ranges);
      std::exception_ptr failure;
      try {
        work(first, last);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failures_[static_cast<std::size_t>(r)] = failure;
      --busy_;
    }
    if (busy_ == 0) done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  bool quit_ = false;
  long long pass_ = 0;
  const std::function<void(int, int)>* work_ = nullptr;
  int count_ = 0, ranges_ = 0, next_ = 0, busy_ = 0;
  std::vector<std::exception_ptr> failures_;
};

// One pass at a time goes to the workers; a pass begun inside another's work,
// or beside it on another thread, runs on its own thread.
std::mutex the_pass;

Workers& workers() {
  static Workers w;
  return w;
}

}  // namespace

void set_pass_threads(int threads) { the_threads.store(std::max(threads, 1)); }

int pass_threads() { return the_threads.load(); }

void for_each_range(int count, const std::function<void(int first, int last)>& work) {
  if (count <= 0) return;
  const int ranges = std::clamp(count / kLeastPerThread, 1, pass_threads());
  std::unique_lock<std::mutex> pass(the_pass, std::try_to_lock);
  if (ranges == 1 || !pass.owns_lock()) {
    work(1, count);
    return;
  }
  workers().run(count, ranges, work);
}

}  // namespace uvwp::platform
