#include "platform/parallel_ranges.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace uvwp::platform {

namespace {

std::atomic<int> the_threads{1};

// Items below which a range is not worth a thread of its own.
constexpr int kLeastPerThread = 64;

}  // namespace

void set_pass_threads(int threads) { the_threads.store(std::max(threads, 1)); }

int pass_threads() { return the_threads.load(); }

void for_each_range(int count, const std::function<void(int first, int last)>& work) {
  if (count <= 0) return;
  const int threads = std::clamp(count / kLeastPerThread, 1, pass_threads());
  if (threads == 1) {
    work(1, count);
    return;
  }
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
  const auto range = [&](int r) {
    const int first = 1 + static_cast<int>(static_cast<long long>(count) * r / threads);
    const int last = static_cast<int>(static_cast<long long>(count) * (r + 1) / threads);
    try {
      work(first, last);
    } catch (...) {
      failures[static_cast<std::size_t>(r)] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  int started = 1;  // range 0 is this thread's
  for (; started < threads; ++started) {
    try {
      helpers.emplace_back(range, started);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one takes the ranges left
    }
  }
  range(0);
  for (int r = started; r < threads; ++r) range(r);
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace uvwp::platform
