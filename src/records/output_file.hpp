// A text output file that remembers why its first write failed, so that the
// stop it causes can name the reason ("No space left on device") even when
// it is noticed later, at the end of a step.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

namespace uvwp::records {

class OutputFile : public std::ostream {
 public:
  // The buffer is attached once it is constructed (members follow the base).
  OutputFile() : std::ostream(nullptr) { rdbuf(&buf_); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or empties the file; sets failbit (errno says why) when it cannot.
  void open(const std::string& name);
  bool is_open() const { return buf_.is_open(); }
  // Flushes and closes; sets failbit when that fails.
  void close();

  // The errno of the first failed write, flush or close; 0 when none failed.
  int error() const { return buf_.error; }

 private:
  // A file buffer that keeps the errno of its first failure.
  struct Buffer : std::filebuf {
    int error = 0;
    void note(bool failed);
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
  };
  Buffer buf_;
};

}  // namespace uvwp::records
