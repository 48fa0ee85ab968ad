// Scratch files: unnamed binary files in the scratch directory ($TMPDIR, or
// /tmp when it is not set), which the system deletes however the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace uvwp::records {

// The directory scratch files go to.
std::string scratch_directory();

// A scratch file: unnamed, read and written at byte offsets, unbuffered (its
// users move their bytes in large blocks of their own). The equation buffer,
// the frontal solver's kept multipliers and the shape-function cache are kept
// in one each. Every failure throws FileError naming `what` (for
// example "the equation buffer"), the scratch directory and the reason ("No
// space left on device").
class ScratchFile {
 public:
  // Opens the file in the scratch directory of the moment; its messages name
  // that directory.
  explicit ScratchFile(const char* what);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Writes `count` bytes at byte `offset`, growing the file as needed.
  void write_at(std::int64_t offset, const void* data, std::size_t count);
  // Reads `count` bytes at byte `offset`; bytes the file does not hold fail.
  // Transfers share no position, so threads may read and write at once.
  void read_at(std::int64_t offset, void* data, std::size_t count) const;

 private:
  [[noreturn]] void fail(const char* done, int error) const;

  const char* what_;
  std::string dir_;
  int fd_ = -1;
};

}  // namespace uvwp::records
