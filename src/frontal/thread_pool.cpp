#include "frontal/thread_pool.hpp"

#include <chrono>

#include "frontal/available_cpus.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace uvwp::frontal {

namespace {

// How long a worker spins for the next run before it sleeps: longer than the
// work between two panels of a solve.
constexpr auto kSpin = std::chrono::milliseconds(5);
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
  for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { work(); });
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
      if ((k & 1023) == 1023 && std::chrono::steady_clock::now() > until) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleeping_.fetch_add(1);
        changed_.wait(lock, [&] { return signal_.load() != seen; });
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
  // A worker counts itself sleeping before it waits for a change of the
  // signal, so either it sees this change or it is counted here.
  signal_.fetch_add(1);
  if (sleeping_.load() > 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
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
