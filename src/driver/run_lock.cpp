#include "driver/run_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace uvwp::driver {

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool RunLock::acquire() {
  fd_ = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    failure = std::string("cannot create the lock file ") + kLockFile + ": " + std::strerror(errno);
    return false;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_SETLK, &whole) == 0) return true;
  const int error = errno;
  if (error != EACCES && error != EAGAIN) {
    failure = std::string("cannot lock the lock file ") + kLockFile + ": " + std::strerror(error);
    return false;
  }
  failure = std::string("another run is going in this directory (the lock file ") + kLockFile + " is held";
  struct flock holder = whole;
  if (::fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK)
    failure += " by process " + std::to_string(holder.l_pid);
  failure += "): this run is refused";
  return false;
}

}  // namespace uvwp::driver
