/*
 * Opens a file that has no name and moves blocks of bytes to and from it at offsets the caller
 * gives. The constructor picks the directory and opens the descriptor that both transfer loops use
 * until the destructor closes it, which also frees the storage. A failed system call ends in a
 * FileError built from the directory and the errno value.
 */
#include "records/scratch_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/replaced_file.hpp"

namespace uvwp::records {

std::string scratch_directory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && dir[0] != '\0') return dir;
  return "/tmp";
}

namespace {

[[noreturn]] void fail(const char* what, const char* done, const std::string& dir, int error) {
  throw FileError(std::string(what) + " could not be " + done + " in the scratch directory " + dir + ": " +
                  std::strerror(error != 0 ? error : EIO));
}

// An unnamed file in `dir`: O_TMPFILE where the file system has it, else a
// unique name removed at once.
int unnamed_file(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  // These three errors lead on to the named file; another one, such as EACCES, goes back at once
  // with errno intact for the constructor's message.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string pattern = dir + "/uvwp-scratch-XXXXXX";
  // mkostemp overwrites the X's in place, so it needs a writable, terminated array.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  // The open descriptor keeps the data alive after the name is gone.
  if (fd >= 0) ::unlink(name.data());
  return fd;
}

}  // namespace

ScratchFile::ScratchFile(const char* what) : what_(what), dir_(scratch_directory()) {
  fd_ = unnamed_file(dir_);
  if (fd_ < 0) fail("opened", errno);
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ScratchFile::fail(const char* done, int error) const { records::fail(what_, done, dir_, error); }

void ScratchFile::write_at(std::int64_t offset, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A short write is normal and the loop goes on with the rest. A result of 0 sets no errno, so
    // it is reported as a full disk rather than retried forever.
    if (n <= 0) fail("written", n < 0 ? errno : ENOSPC);
    bytes += n;
    offset += n;
    count -= static_cast<std::size_t>(n);
  }
}

void ScratchFile::read_at(std::int64_t offset, void* data, std::size_t count) const {
  auto* bytes = static_cast<unsigned char*>(data);
  while (count > 0) {
    const ssize_t n = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // pread returns 0 at the end of the file, again without errno, so a range reaching past the
    // end fails as EIO.
    if (n <= 0) fail("read", n < 0 ? errno : EIO);
    bytes += n;
    offset += n;
    count -= static_cast<std::size_t>(n);
  }
}

}  // namespace uvwp::records
