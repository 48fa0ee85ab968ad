// Threads that read a region of memory just ahead of a pass over it, so that
// the pass finds its bytes in the processor's shared cache instead of waiting
// for main memory: one core alone streams from memory at a fraction of what
// several reach together. The readers only read; the pass computes what it
// computed before, with the same bits.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace uvwp::frontal {

class ReadAhead {
 public:
  // Readers over bytes [0, size) of `region`, taken from the start (forward)
  // or from the end; they stay at most `window` bytes ahead of the pass.
  ReadAhead(const unsigned char* region, std::size_t size, bool forward, int threads,
            std::size_t window = 8u << 20);
  ~ReadAhead();  // stops the readers and waits for them
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The pass has used `bytes` bytes of the region, counted in its direction.
  void reached(std::size_t bytes) { done_.store(bytes, std::memory_order_relaxed); }

 private:
  void read(int reader, int readers);

  const unsigned char* region_;
  std::size_t size_;
  bool forward_;
  std::size_t window_;
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> readers_;
};

}  // namespace uvwp::frontal
