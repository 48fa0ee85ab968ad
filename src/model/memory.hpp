// An allocation that failed, named: which table, front or factor could not
// be had and how large it is, so that the stop can say so and what to try.
// It is a std::bad_alloc, so that every handler of one takes it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

namespace uvwp {

class MemoryError : public std::bad_alloc {
 public:
  // `what_for`: "the frontal solver's front of 5000 equations"; `bytes`: its size.
  MemoryError(const std::string& what_for, double bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%.0f MB", bytes / 1e6 < 1 ? 1.0 : bytes / 1e6);
    words_ = "the memory for " + what_for + " (" + size + ") cannot be had";
  }
  const char* what() const noexcept override { return words_.c_str(); }

 private:
  std::string words_;
};

// The words of a failed allocation: a MemoryError's own, or those of an
// allocation that nothing named, for `what` ("the sparse solver's tables").
inline std::string memory_failure_words(const std::bad_alloc& e, const std::string& what) {
  if (const auto* named = dynamic_cast<const MemoryError*>(&e)) return named->what();
  return "the memory for " + what + " cannot be had";
}

// What to try when memory cannot be had.
inline constexpr const char* kMemoryAdvice =
    "run where more memory is free or with a larger memory limit (ulimit -v, the job's memory), or with "
    "a smaller mesh";

}  // namespace uvwp
