// The thread pool: every chunk of every run called once, whether the workers
// spin or sleep between runs, and a pool that ends before its workers have
// started still ends.
#include "frontal/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace uvwp::frontal {
namespace {

TEST(ThreadPool, EveryChunkOnceInRunsBackToBackAndAfterSleeps) {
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
}

TEST(ThreadPool, EndsWhenMadeAndDestroyedAtOnce) {
  for (int k = 0; k < 100; ++k) {
    ThreadPool pool(4);
    if (k % 2 == 0) pool.wake();
  }
}

}  // namespace
}  // namespace uvwp::frontal
