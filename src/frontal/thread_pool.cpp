#include "frontal/thread_pool.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

#include "model/memory.hpp"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace uvwp::frontal {

namespace {

// How long a worker woken ahead of a run spins for it before it sleeps: the
// caller wakes the workers about 80 us before a run, and a run that does not
// come within this time (a caller held up, a loaded machine) costs a
// spinning core nothing more; the run wakes the worker again.
constexpr auto kAwait = std::chrono::microseconds(300);
// Workers each thread wakes. A wake-up costs its thread about 5 us here and
// takes about as long to arrive; with four, 15 threads are up after two
// wake-ups one after the other (with two, after three, which measured
// slower), and the caller pays for four.
constexpr int kFan = 4;
// A share's chunk fields hold up to this many chunks.
constexpr int kMostChunks = 0xffff;

void relax() {
#if defined(__x86_64__)
  _mm_pause();
#endif
}

// Sleeps while `word` holds `value` (or until some other wake-up); wakes one
// thread sleeping on `word`.
void sleep_on(std::atomic<std::uint32_t>& word, std::uint32_t value) {
#if defined(__linux__)
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
#else
  word.wait(value);
#endif
}
void wake_one(std::atomic<std::uint32_t>& word) {
#if defined(__linux__)
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
  word.notify_one();
#endif
}

constexpr std::uint64_t ticket(std::uint32_t number, int next, int end) {
  return static_cast<std::uint64_t>(number) << 32 | static_cast<std::uint64_t>(next) << 16 |
         static_cast<std::uint64_t>(end);
}

}  // namespace

ThreadPool::ThreadPool(int threads) : seats_(new Seat[static_cast<std::size_t>(std::max(threads, 1))]) {
  for (int t = 1; t < threads; ++t) {
    try {
      workers_.emplace_back([this, t] { work(t); });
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

int ThreadPool::sleeping() const {
  int n = 0;
  for (int t = 1; t < threads(); ++t) n += seats_[static_cast<std::size_t>(t)].asleep.load() ? 1 : 0;
  return n;
}

void ThreadPool::wake_below(int t, int use) {
  // Seat t wakes seats kFan * t + 1 .. kFan * t + kFan. A worker that is
  // not asleep, or about to sleep, sees the signal's change by itself.
  for (int c = kFan * t + 1; c <= kFan * t + kFan && c < use; ++c) {
    // Rung once: a worker rung and not yet up is not rung again by the
    // next change of the signal (the run after a wake-up ahead of it).
    Seat& seat = seats_[static_cast<std::size_t>(c)];
    if (seat.asleep.load() && seat.asleep.exchange(false)) {
      seat.bell.fetch_add(1);
      wake_one(seat.bell);
    }
  }
}

bool ThreadPool::claim(Seat& seat, std::uint32_t number, const std::function<void(int)>*& fn) {
  std::uint64_t v = seat.share.load(std::memory_order_acquire);
  int next = 0;
  for (;;) {
    if (static_cast<std::uint32_t>(v >> 32) != number) return false;  // that run is over
    next = static_cast<int>((v >> 16) & 0xffff);
    if (next >= static_cast<int>(v & 0xffff)) return false;
    // Claimed only while the share still names this run and chunk: the run
    // cannot end before the chunk is done, so the job is still its own.
    if (seat.share.compare_exchange_weak(v, v + (std::uint64_t{1} << 16), std::memory_order_acq_rel,
                                         std::memory_order_acquire))
      break;
  }
  if (fn == nullptr) fn = job_.load(std::memory_order_acquire);
  (*fn)(next);
  done_.fetch_add(1, std::memory_order_release);
  return true;
}

bool ThreadPool::take_chunks(int t, std::uint32_t number, int shares) {
  bool any = false;
  const std::function<void(int)>* fn = nullptr;
  for (int k = 0; k < shares; ++k) {
    Seat& seat = seats_[static_cast<std::size_t>((t + k) % shares)];
    while (claim(seat, number, fn)) any = true;
  }
  return any;
}

void ThreadPool::work(int t) {
  Seat& me = seats_[static_cast<std::size_t>(t)];
  // The signal's value and the run's number when the pool was made: a
  // worker that starts late still sees every change since.
  std::uint64_t seen = 0;
  std::uint32_t last = 0;
  bool await = false;  // woken ahead of a run that has not come yet
  for (;;) {
    std::uint64_t now = signal_.load();
    if (now == seen && await) {
      // Spin for the run, a while.
      const auto until = std::chrono::steady_clock::now() + kAwait;
      for (int k = 1; now == seen; ++k) {
        if ((k & 63) == 0 && std::chrono::steady_clock::now() > until) break;
        relax();
        now = signal_.load();
      }
    }
    while (now == seen) {
      // Asleep before the look at the signal, so that a thread that changes
      // the signal after the look sees it asleep and wakes it.
      const std::uint32_t bell = me.bell.load();
      me.asleep.store(true);
      now = signal_.load();
      if (now == seen) sleep_on(me.bell, bell);
      me.asleep.store(false);
      now = signal_.load();
    }
    seen = now;
    const bool stop = stop_.load();
    wake_below(t, stop ? threads() : use_.load(std::memory_order_relaxed));
    if (stop) return;
    const auto r = static_cast<std::uint32_t>(now >> 32);
    await = r == last;
    if (!await) {
      last = r;
      take_chunks(t, r, shares_.load(std::memory_order_relaxed));
    }
  }
}

void ThreadPool::wake(int use) {
  if (workers_.empty()) return;
  if (use <= 0 || use > threads()) use = threads();
  use_.store(use, std::memory_order_relaxed);
  // Either a sleeping worker's look sees this change or it is seen asleep.
  ++wakes_;
  signal_.store(static_cast<std::uint64_t>(number_) << 32 | wakes_);
  wake_below(0, use);
}

void ThreadPool::run(int chunks, const std::function<void(int)>& fn, int use,
                     const std::function<void()>* alongside) {
  if (use <= 0 || use > threads()) use = threads();
  use = std::min(use, chunks);
  if (use <= 1) {
    if (alongside != nullptr) (*alongside)();
    for (int c = 0; c < chunks; ++c) fn(c);
    return;
  }
  for (int first = 0; first < chunks; first += kMostChunks) {
    const int n = std::min(kMostChunks, chunks - first);
    const std::function<void(int)> part = [&](int c) { fn(first + c); };
    const std::function<void(int)>& job = first == 0 && n == chunks ? fn : part;
    ++number_;
    job_.store(&job, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    // Thread t's share: chunks n*t/use up to n*(t+1)/use.
    for (int t = 0; t < threads(); ++t) {
      const int begin = t < use ? static_cast<int>(static_cast<long>(n) * t / use) : 0;
      const int end = t < use ? static_cast<int>(static_cast<long>(n) * (t + 1) / use) : 0;
      seats_[static_cast<std::size_t>(t)].share.store(ticket(number_, begin, end), std::memory_order_release);
    }
    shares_.store(use, std::memory_order_relaxed);
    wake(use);  // the signal names the run
    if (first == 0 && alongside != nullptr) (*alongside)();
    take_chunks(0, number_, use);
    while (done_.load(std::memory_order_acquire) < n) relax();
  }
}

}  // namespace uvwp::frontal
