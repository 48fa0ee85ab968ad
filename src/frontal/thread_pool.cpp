#include "frontal/thread_pool.hpp"

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <system_error>

#include "frontal/available_cpus.hpp"
#include "model/memory.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace uvwp::frontal {

namespace {

// How long a worker spins for the next run before it sleeps. Short: the
// caller wakes the workers a few eliminations ahead of a run, which hides
// most of a sleeping thread's wake-up, and a worker that wakes late only
// finds fewer chunks left to claim. Between the runs of a solve the caller
// works alone, and a spinning worker would burn a core for nothing.
constexpr auto kSpin = std::chrono::microseconds(50);
// The chunk half of a ticket that admits no more claims.
constexpr std::uint64_t kClosed = 0xffffffffu;

void relax() {
#if defined(__x86_64__)
  _mm_pause();
#endif
}

}  // namespace

int threads_for(int requested) {
  if (requested > 0) return requested;
  return available_cpus();
}

ThreadPool::ThreadPool(int threads) {
  for (int t = 1; t < threads; ++t) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Under a memory limit a thread's stack may not be had: the threads
      // started are stopped and joined, and the failure named.
      stop_.store(true);
      wake();
      for (std::thread& w : workers_) w.join();
      struct rlimit stack {};
      const double bytes = ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                               ? static_cast<double>(stack.rlim_cur)
                               : 8e6;
      throw MemoryError("the stack of thread " + std::to_string(t + 1) + " of " + std::to_string(threads) +
                            " (fewer with --threads)",
                        bytes);
    }
  }
}

ThreadPool::~ThreadPool() {
  stop_.store(true);
  wake();
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::take_chunks(std::uint32_t number) {
  for (;;) {
    std::uint64_t t = ticket_.load(std::memory_order_acquire);
    if (static_cast<std::uint32_t>(t >> 32) != number) return;  // that run is over
    const auto c = static_cast<std::uint32_t>(t & kClosed);
    if (c >= static_cast<std::uint32_t>(chunks_.load(std::memory_order_acquire))) return;
    // Claimed only while the ticket still names this run and chunk: the run
    // cannot end before the chunk is done, so the job is still its own. (A
    // count of chunks read from the next run is newer than the closing of
    // this run's ticket, so the claim fails.)
    if (!ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
    (*job_.load(std::memory_order_relaxed))(static_cast<int>(c));
    done_.fetch_add(1, std::memory_order_release);
  }
}

void ThreadPool::work() {
  // The signal's value when the pool was made: a worker that starts late
  // still sees every change since.
  std::uint32_t seen = 0;
  for (;;) {
    // Spin for a while, then sleep until the signal changes.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    std::uint32_t now = signal_.load(std::memory_order_acquire);
    for (int k = 0; now == seen; ++k) {
      if ((k & 63) == 63 && std::chrono::steady_clock::now() > until) {
        // Counted before the look at the signal, so that a caller that
        // changes it after the look sees the count and wakes this thread.
        sleeping_.fetch_add(1);
        signal_.wait(seen);
        sleeping_.fetch_sub(1);
      } else {
        relax();
      }
      now = signal_.load(std::memory_order_acquire);
    }
    seen = now;
    if (stop_.load()) return;
    take_chunks(static_cast<std::uint32_t>(ticket_.load(std::memory_order_acquire) >> 32));
  }
}

void ThreadPool::wake() {
  // Either a sleeping worker's look sees this change or its count is seen here.
  signal_.fetch_add(1);
  if (sleeping_.load() > 0) signal_.notify_all();
}

void ThreadPool::run(int chunks, const std::function<void(int)>& fn) {
  if (workers_.empty() || chunks <= 1) {
    for (int c = 0; c < chunks; ++c) fn(c);
    return;
  }
  // The last run's ticket is closed before its count of chunks changes.
  ticket_.store(static_cast<std::uint64_t>(number_) << 32 | kClosed, std::memory_order_relaxed);
  ++number_;
  job_.store(&fn, std::memory_order_relaxed);
  chunks_.store(chunks, std::memory_order_release);
  done_.store(0, std::memory_order_relaxed);
  ticket_.store(static_cast<std::uint64_t>(number_) << 32, std::memory_order_release);
  wake();
  take_chunks(number_);
  while (done_.load(std::memory_order_acquire) < chunks) relax();
}

}  // namespace uvwp::frontal
