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

[[noreturn]] void fail(const char* what, const char* done, int error) {
  throw FileError(std::string(what) + " could not be " + done + " in the scratch directory " +
                  scratch_directory() + ": " + std::strerror(error != 0 ? error : EIO));
}

// An unnamed file in `dir`: O_TMPFILE where the file system has it, else a
// unique name removed at once.
int unnamed_file(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string pattern = dir + "/uvwp-scratch-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.data());
  return fd;
}

}  // namespace

std::FILE* open_scratch_file(const char* what) {
  const int fd = unnamed_file(scratch_directory());
  if (fd < 0) fail(what, "opened", errno);
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    const int e = errno;
    ::close(fd);
    fail(what, "opened", e);
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void scratch_failure(const char* what, const char* done) { fail(what, done, errno); }

}  // namespace uvwp::records
