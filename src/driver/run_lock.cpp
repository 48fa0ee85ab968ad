/*
 * Claims the working directory by opening the lock file, checking the opened descriptor and asking
 * for a write lock without waiting. Only the run that gets the lock goes on to delete temporaries;
 * a refused one fills in the failure text. The descriptor stays open in the object, since closing
 * it gives up the lock.
 */
#include "driver/run_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "records/output_file.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::driver {

namespace {

// "removed 2 files left here by runs that ended before they finished:
// .res.txt.4242.part, .cosmGraph.4242.part", the first few names.
std::string leftovers_words(const std::vector<std::string>& removed) {
  if (removed.empty()) return "";
  constexpr std::size_t kNamed = 4;
  std::string words = "removed " + std::to_string(removed.size()) +
                      (removed.size() == 1 ? " file" : " files") +
                      " left here by runs that ended before they finished: ";
  // With 6 names removed, the first 4 are listed and " and 2 more" follows.
  for (std::size_t i = 0; i < removed.size() && i < kNamed; ++i) words += (i == 0 ? "" : ", ") + removed[i];
  if (removed.size() > kNamed) words += " and " + std::to_string(removed.size() - kNamed) + " more";
  return words;
}

}  // namespace

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool RunLock::acquire() {
  // A link or anything but a regular file of the lock's name is refused: the
  // lock would create or lock the link's target.
  std::string why = records::unwritable_reason(kLockFile);
  if (why.empty()) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a link put there
    // after the check above.
    fd_ = ::open(kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) why = records::open_error_words(errno);
  }
  struct stat st {};
  if (why.empty() && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) why = "not a regular file";
  if (!why.empty()) {
    failure = std::string("cannot create the lock file ") + kLockFile + ": " + why;
    return false;
  }
  struct flock whole {};
  // The zeroed l_start and l_len cover the file from its first byte to its end, whatever its size.
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_SETLK, &whole) == 0) {
    leftovers = leftovers_words(records::remove_leftover_temporaries("."));
    return true;
  }
  const int error = errno;
  // POSIX lets either code mean that another process holds the lock.
  if (error != EACCES && error != EAGAIN) {
    failure = std::string("cannot lock the lock file ") + kLockFile + ": " + std::strerror(error);
    return false;
  }
  failure = std::string("another run is going in this directory (the lock file ") + kLockFile + " is held";
  // F_GETLK overwrites its argument, with F_UNLCK if the holder has ended meanwhile; then no
  // process is named.
  struct flock holder = whole;
  if (::fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK)
    failure += " by process " + std::to_string(holder.l_pid);
  failure += "): this run is refused";
  return false;
}

}  // namespace uvwp::driver
