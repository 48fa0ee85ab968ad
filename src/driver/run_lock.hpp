// One run per working directory: an advisory lock (fcntl) on the lock file
// ".uvwp.lock", held for the whole run and released by the system when the
// process ends, however it ends. The file itself stays (removing it would let
// a third run lock a new file while the second still holds the old one).
#pragma once

#include <string>

namespace uvwp::driver {

inline constexpr const char* kLockFile = ".uvwp.lock";

class RunLock {
 public:
  RunLock() = default;
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock in the working directory; false when another run holds it
  // or the lock file cannot be created, with `failure` saying which. With the
  // lock held no other run of the directory lives: the temporary files that
  // runs killed while they wrote left there are removed, and `leftovers`
  // says so in one line (empty when there were none).
  bool acquire();
  std::string failure;
  std::string leftovers;

 private:
  int fd_ = -1;
};

}  // namespace uvwp::driver
