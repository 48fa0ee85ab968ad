// A small pool of worker threads that runs one function over a range of
// chunks and waits for all of them. The caller's thread takes part, so a pool
// of one thread runs everything in place.
//
// Workers sleep between runs. A caller wakes them ahead of a run (`wake`), so
// that they are awake when it starts; the wake-up spreads down a tree: the
// caller wakes a few workers, each woken worker a few more, so that no thread
// pays for more than a few wake-ups and the last worker is up soon after the
// first. A worker woken ahead spins until the run comes (for a while), and
// sleeps as soon as a run leaves it nothing to do.
//
// Each thread has a share of every run's chunks, the same share from run to
// run (thread t of T: chunks c*t/T up to c*(t+1)/T), so that a caller that
// hands out the same work keeps it in the same thread's cache; a thread that
// has finished its own share takes what is left of the others'. Claims carry
// the run's number, so a worker that comes late to a run claims nothing from
// the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

  // Calls fn(c) for c = 0..chunks-1, spread over `use` threads (0 or more
  // than threads(): all of them); returns when every call has returned.
  // `alongside`, when given, is called on the caller's thread while the
  // workers start on the chunks (it must not touch what they do).
  void run(int chunks, const std::function<void(int)>& fn, int use = 0,
           const std::function<void()>* alongside = nullptr);
  // Runs on `use` threads will follow (0: all): the workers among them wake
  // up and wait for a run spinning.
  void wake(int use = 0);
  // The workers that have gone to sleep (or are about to): every worker, soon
  // after the last run.
  int sleeping() const;

 private:
  // Per thread (0: the caller, t: worker t), each on a cache line of its own.
  struct alignas(64) Seat {
    // The run's number (bits 32..63), the next chunk of this thread's share
    // (bits 16..31) and the share's end (bits 0..15).
    std::atomic<std::uint64_t> share{0};
    // A worker's wake-up call: it sleeps on this word, which changes at every
    // call.
    std::atomic<std::uint32_t> bell{0};
    std::atomic<bool> asleep{false};
  };

  void work(int t);
  // Wakes the workers below seat t in the tree that a run on `use` threads
  // takes (all when stopping).
  void wake_below(int t, int use);
  // Claims and runs chunks of run `number`: seat t's share first, then the
  // others'; false when nothing was left to claim.
  bool take_chunks(int t, std::uint32_t number, int shares);
  bool claim(Seat& seat, std::uint32_t number, const std::function<void(int)>*& fn);

  std::vector<std::thread> workers_;
  std::unique_ptr<Seat[]> seats_;
  alignas(64) std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> shares_{1};  // threads the last run is spread over
  std::atomic<int> use_{0};     // threads the last wake-up was for
  alignas(64) std::atomic<int> done_{0};
  // The last run's number (bits 32..63) and the count of wake-ups (bits
  // 0..31), written by the caller alone: it changes at every run and wake-up,
  // and workers wait for a change. A worker that sees a run sees it in the
  // same look as the change it wakes its workers for, so that none of them
  // misses the run.
  alignas(64) std::atomic<std::uint64_t> signal_{0};
  std::atomic<bool> stop_{false};
  std::uint32_t number_ = 0, wakes_ = 0;
};

}  // namespace uvwp::frontal
