// An allocation that failed, named: which table, front or factor could not
// be had and how large it is, so that the stop can say so and what to try.
// It is a std::bad_alloc, so that every handler of one takes it too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

namespace uvwp {

// The size of the last allocation that could not be had, in bytes (0: none
// known): the programs' operator new leaves it here before it throws.
extern std::atomic<std::size_t> failed_allocation_bytes;

// "538 MB", a size as the stops give it (at least 1 MB).
inline std::string megabytes(double bytes) {
  char size[32];
  std::snprintf(size, sizeof size, "%.0f MB", bytes / 1e6 < 1 ? 1.0 : bytes / 1e6);
  return size;
}

class MemoryError : public std::bad_alloc {
 public:
  // `what_for`: "the frontal solver's front of 5000 equations"; `bytes`: its size.
  MemoryError(const std::string& what_for, double bytes) {
    words_ = "the memory for " + what_for + " (" + megabytes(bytes) + ") cannot be had";
  }
  const char* what() const noexcept override { return words_.c_str(); }

 private:
  std::string words_;
};

// The words of a failed allocation: a MemoryError's own, or those of an
// allocation that nothing named, for `what` ("the sparse solver's tables"),
// with the size that was asked for when it is known.
inline std::string memory_failure_words(const std::bad_alloc& e, const std::string& what) {
  if (const auto* named = dynamic_cast<const MemoryError*>(&e)) return named->what();
  const std::size_t bytes = failed_allocation_bytes.load();
  std::string words = "the memory for " + what + " cannot be had";
  if (bytes == 0) return words;
  char size[48];
  if (bytes < 1000000)
    std::snprintf(size, sizeof size, "%.0f kB", bytes < 1000 ? 1.0 : static_cast<double>(bytes) / 1e3);
  else
    std::snprintf(size, sizeof size, "%.0f MB", static_cast<double>(bytes) / 1e6);
  return words + " (an allocation of " + size + " was refused)";
}

// What to try when memory cannot be had.
inline constexpr const char* kMemoryAdvice =
    "run where more memory is free or with a larger memory limit (ulimit -v, the job's memory), or with "
    "a smaller mesh";

}  // namespace uvwp
