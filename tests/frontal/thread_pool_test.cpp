// The thread pool: every chunk of every run called once, whether the workers
// spin or sleep between runs, idle workers asleep, and a pool that ends before
// its workers have started still ends; a hang fails the test within a time
// limit instead of blocking the suite.
#include "frontal/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace uvwp::frontal {
namespace {

// Runs `body` on a thread of its own and waits at most `limit` for it: a body
// that hangs fails the test and ends the process (its thread cannot be joined),
// instead of blocking the suite.
template <class Body>
void within(std::chrono::seconds limit, Body body) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread t([&] {
    body();
    done.set_value();
  });
  if (finished.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "still running after " << limit.count() << " s";
    std::fprintf(stderr, "the thread pool hangs: still running after %lld s\n",
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  t.join();
}

TEST(ThreadPool, EveryChunkOnceInRunsBackToBackAndAfterSleeps) {
  within(std::chrono::seconds(120), [] {
    for (const int threads : {1, 2, 5, 16}) {
      SCOPED_TRACE(threads);
      ThreadPool pool(threads);
      // Runs back to back, where a worker late for one run must not claim
      // chunks of the next.
      for (int run = 0; run < 600; ++run) {
        const int chunks = run % 3 == 0 ? run % 40 : run % 7;  // 0, 1, a few, many
        std::vector<std::atomic<int>> calls(static_cast<std::size_t>(chunks));
        if (run % 200 == 100) pool.wake();
        // Now and then long enough for the workers to fall asleep.
        if (run % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pool.run(chunks, [&](int c) { calls[static_cast<std::size_t>(c)].fetch_add(1); });
        for (int c = 0; c < chunks; ++c)
          ASSERT_EQ(calls[static_cast<std::size_t>(c)].load(), 1) << run << " " << c;
      }
    }
  });
}

// Workers that find no run go to sleep: after every run, all of them come to
// sleep (a pool whose workers spin on fails by the watchdog), and the next run
// wakes them and gets every chunk done. What their spinning costs in CPU time
// is measured by the job benchmark, not here.
TEST(ThreadPool, WorkersSleepAfterEveryRunAndTheNextRunWakesThem) {
  within(std::chrono::seconds(60), [] {
    ThreadPool pool(16);
    std::atomic<int> calls{0};
    for (int run = 0; run < 20; ++run) {
      pool.run(64, [&](int) { calls.fetch_add(1); });
      while (pool.sleeping() < pool.threads() - 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(calls.load(), 20 * 64);
  });
}

// The wake-up spreads from worker to worker: a run whose chunks each wait for
// all the threads of the run to be inside one hangs (and fails by the
// watchdog) if a single worker among them was not woken. Runs on all the
// threads and on fewer, each after every worker has gone to sleep.
TEST(ThreadPool, EveryWorkerOfARunWakesUp) {
  within(std::chrono::seconds(60), [] {
    ThreadPool pool(15);
    for (const int use : {15, 2, 3, 7, 8, 14}) {
      SCOPED_TRACE(use);
      for (int run = 0; run < 5; ++run) {
        while (pool.sleeping() < pool.threads() - 1)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (run % 2 == 1) pool.wake(use);
        std::atomic<int> inside{0};
        pool.run(
            use,
            [&](int) {
              inside.fetch_add(1);
              while (inside.load() < use) std::this_thread::yield();
            },
            use);
        EXPECT_EQ(inside.load(), use);
      }
    }
  });
}

TEST(ThreadPool, EndsWhenMadeAndDestroyedAtOnce) {
  int ended = 0;
  within(std::chrono::seconds(60), [&] {
    for (int k = 0; k < 100; ++k) {
      {
        ThreadPool pool(4);
        EXPECT_EQ(pool.threads(), 4);
        if (k % 2 == 0) pool.wake();
      }
      ++ended;  // the destructor has returned: every worker has ended
    }
  });
  EXPECT_EQ(ended, 100);
}

}  // namespace
}  // namespace uvwp::frontal
