/*
 * Writes text through a fixed buffer to a file descriptor and keeps the cause of the first
 * failure. Stream output collects in Buffer, and drain passes it to the system when the buffer
 * fills, on a flush and on closing. Once an error is noted, overflow and sync refuse further work,
 * which the stream shows in its state. Opening checks the name first and then the opened
 * descriptor before any old content is dropped.
 */
#include "records/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace uvwp::records {

// lstat looks at a link itself rather than its target. Any lstat failure gives an empty reason,
// leaving it to the later open to report the cause.
std::string unwritable_reason(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return {};
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) return "a symbolic link, which is not followed";
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  return "not a regular file";
}

std::string open_error_words(int error) {
  if (error == ELOOP) return "a symbolic link, which is not followed";
  return std::strerror(error != 0 ? error : EIO);
}

// Zero becomes EIO, so a noted failure always leaves error nonzero.
void OutputFile::Buffer::note(int e) {
  if (error == 0) error = e != 0 ? e : EIO;
}

// write may take only part of the bytes, so the loop continues from where it stopped and retries
// after EINTR. A result of 0 counts as a full device, since repeating it could loop forever.
bool OutputFile::Buffer::drain() {
  const char* p = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  while (left > 0) {
    if (fd < 0) {
      note(EBADF);
      return false;
    }
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      note(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  reset();
  return true;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
  if (error != 0 || !drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

// 10000 bytes into an empty buffer are copied as 8192, drained, then 1808. On failure the count
// copied so far is returned.
std::streamsize OutputFile::Buffer::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()))
      return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize k = room < n - done ? room : n - done;
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
    pbump(static_cast<int>(k));
    done += k;
  }
  return done;
}

int OutputFile::Buffer::sync() { return error == 0 && drain() ? 0 : -1; }

// A failure here is not reported; call close() first to learn of it.
OutputFile::~OutputFile() {
  if (buf_.fd >= 0) {
    buf_.drain();
    ::close(buf_.fd);
  }
}

void OutputFile::open(const std::string& name) {
  if (is_open()) close();
  buf_.error = 0;
  buf_.reset();
  reason_ = unwritable_reason(name);
  if (!reason_.empty()) {
    setstate(std::ios::failbit);
    return;
  }
  // Not following a link, and not waiting on a FIFO; emptied only once it is
  // known to be a regular file.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason_ = open_error_words(errno);
    setstate(std::ios::failbit);
    return;
  }
  struct stat st {};
  // Checks the opened file itself, as the name may have changed since unwritable_reason looked.
  // Setting the flags to 0 afterwards removes O_NONBLOCK for the writes.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason_ = "not a regular file";
  } else if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    reason_ = std::strerror(errno);
  }
  if (!reason_.empty()) {
    ::close(fd);
    setstate(std::ios::failbit);
    return;
  }
  buf_.fd = fd;
  clear();
}

void OutputFile::close() {
  if (!is_open()) return;
  // After an earlier error the remaining bytes are not written, but the descriptor is still
  // closed.
  const bool flushed = buf_.error == 0 && buf_.drain();
  const int closed = ::close(buf_.fd);
  if (closed != 0) buf_.note(errno);
  buf_.fd = -1;
  if (!flushed || closed != 0) {
    buf_.note(EIO);
    setstate(std::ios::failbit);
  }
}

}  // namespace uvwp::records
