#include "records/output_file.hpp"

#include <cerrno>

namespace uvwp::records {

void OutputFile::Buffer::note(bool failed) {
  if (failed && error == 0) error = errno != 0 ? errno : EIO;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
  errno = 0;
  const int_type r = std::filebuf::overflow(c);
  note(traits_type::eq_int_type(r, traits_type::eof()));
  return r;
}

std::streamsize OutputFile::Buffer::xsputn(const char* s, std::streamsize n) {
  errno = 0;
  const std::streamsize r = std::filebuf::xsputn(s, n);
  note(r < n);
  return r;
}

int OutputFile::Buffer::sync() {
  errno = 0;
  const int r = std::filebuf::sync();
  note(r != 0);
  return r;
}

void OutputFile::open(const std::string& name) {
  buf_.error = 0;
  errno = 0;
  if (buf_.open(name, std::ios::out | std::ios::trunc) == nullptr)
    setstate(std::ios::failbit);
  else
    clear();
}

void OutputFile::close() {
  if (!is_open()) return;
  errno = 0;
  const bool flushed = buf_.pubsync() == 0;
  if (buf_.close() == nullptr || !flushed) {
    buf_.note(true);
    setstate(std::ios::failbit);
  }
}

}  // namespace uvwp::records
