// A text output file that remembers why its first write failed, so that the
// stop it causes can name the reason ("No space left on device") even when
// it is noticed later, at the end of a step.
//
// The file is opened without following a symbolic link and only when it is a
// regular file (or does not exist yet): a result written through a link
// planted in the working directory would overwrite the link's target.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace uvwp::records {

// Why `name` cannot take an output file: empty when it does not exist or is
// a regular file; otherwise "a symbolic link, which is not followed", "Is a
// directory" or "not a regular file".
std::string unwritable_reason(const std::string& name);

// The words of an errno from opening an output file: ELOOP, which is what
// O_NOFOLLOW gives for a link, is said as a link.
std::string open_error_words(int error);

class OutputFile : public std::ostream {
 public:
  // The buffer is attached once it is constructed (members follow the base).
  OutputFile() : std::ostream(nullptr) { rdbuf(&buf_); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  // Creates or empties the file; sets failbit when it cannot, and reason()
  // then says why (a link, a directory, or the system's words).
  void open(const std::string& name);
  bool is_open() const { return buf_.fd >= 0; }
  // Flushes and closes; sets failbit when that fails.
  void close();

  // The errno of the first failed write, flush or close; 0 when none failed.
  int error() const { return buf_.error; }
  // Why the last open() failed (empty when it did not).
  const std::string& reason() const { return reason_; }

 private:
  // A buffer over a file descriptor that keeps the errno of its first failure.
  struct Buffer : std::streambuf {
    static constexpr std::size_t kBytes = 8192;
    int fd = -1;
    int error = 0;
    char data[kBytes];
    Buffer() { reset(); }
    void reset() { setp(data, data + kBytes); }
    void note(int e);
    bool drain();  // writes out the buffered bytes; false on failure
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
  };
  Buffer buf_;
  std::string reason_;
};

}  // namespace uvwp::records
