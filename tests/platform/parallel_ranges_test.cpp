// The passes' ranges: every item once, in consecutive ranges in order, on no
// more threads than set; a work that throws stops the pass with the
// exception of its earliest range.
#include "platform/parallel_ranges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace uvwp::platform {
namespace {

class Ranges : public ::testing::Test {
 protected:
  void TearDown() override { set_pass_threads(1); }
};

TEST_F(Ranges, EveryItemOnceInConsecutiveRanges) {
  for (const int threads : {1, 4, 15}) {
    set_pass_threads(threads);
    for (const int count : {0, 1, 63, 1000, 4099}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " items");
      std::mutex mutex;
      std::vector<std::pair<int, int>> ranges;
      for_each_range(count, [&](int first, int last) {
        std::lock_guard<std::mutex> lock(mutex);
        ranges.emplace_back(first, last);
      });
      std::sort(ranges.begin(), ranges.end());
      int next = 1;
      for (const auto& [first, last] : ranges) {
        EXPECT_EQ(first, next);
        EXPECT_LE(first, last);
        next = last + 1;
      }
      EXPECT_EQ(next, count + 1);
      EXPECT_LE(static_cast<int>(ranges.size()), threads);
      if (count >= 1000 && threads > 1) {
        EXPECT_GT(ranges.size(), 1u);
      }
    }
  }
}

TEST_F(Ranges, AThrowingWorkStopsWithTheEarliestRangesException) {
  set_pass_threads(8);
  std::atomic<int> done{0};
  try {
    for_each_range(8000, [&](int first, int last) {
      done += last - first + 1;
      if (last > 2000) throw std::runtime_error("range from " + std::to_string(first));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // Ranges of 1000: the first to throw is the one from 2001; every range ran.
    EXPECT_STREQ(e.what(), "range from 2001");
  }
  EXPECT_EQ(done.load(), 8000);
}

}  // namespace
}  // namespace uvwp::platform
