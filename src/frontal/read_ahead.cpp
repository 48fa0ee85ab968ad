#include "frontal/read_ahead.hpp"

#include <algorithm>
#include <system_error>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace uvwp::frontal {

namespace {
// Readers take the region in chunks, chunk c by reader c mod readers.
constexpr std::size_t kChunk = 64u << 10;
constexpr std::size_t kLine = 64;

void pause() {
#if defined(__x86_64__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}
}  // namespace

ReadAhead::ReadAhead(const unsigned char* region, std::size_t size, bool forward, int threads,
                     std::size_t window)
    : region_(region), size_(size), forward_(forward), window_(window) {
  for (int t = 0; t < threads; ++t) {
    try {
      readers_.emplace_back([this, t, threads] { read(t, threads); });
    } catch (const std::system_error&) {
      break;  // a thread not to be had (a memory limit): its share is read when it is used
    }
  }
}

ReadAhead::~ReadAhead() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& t : readers_) t.join();
}

void ReadAhead::read(int reader, int readers) {
  unsigned char sum = 0;
  for (std::size_t c = static_cast<std::size_t>(reader); c * kChunk < size_;
       c += static_cast<std::size_t>(readers)) {
    const std::size_t first = c * kChunk;
    while (first > done_.load(std::memory_order_relaxed) + window_) {
      if (stop_.load(std::memory_order_relaxed)) return;
      pause();
    }
    if (stop_.load(std::memory_order_relaxed)) return;
    const std::size_t last = std::min(size_, first + kChunk);
    // One byte of each cache line, from the pass's side of the chunk.
    for (std::size_t b = first; b < last; b += kLine)
      sum = static_cast<unsigned char>(sum + region_[forward_ ? b : size_ - 1 - b]);
  }
  // Keeps the reads: a result nobody uses, stored where the compiler must assume a use.
  static std::atomic<unsigned char> sink{0};
  sink.store(sum, std::memory_order_relaxed);
}

}  // namespace uvwp::frontal
