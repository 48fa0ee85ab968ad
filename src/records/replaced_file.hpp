// A result file that appears under its own name only when it is complete: the
// text goes to a temporary file beside it, unique to the process, which is
// renamed into place by commit(). A failed write, or an object destroyed
// without commit(), removes the temporary file and leaves the earlier file of
// that name as it was.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

namespace uvwp::records {

// A file that could not be written; what() names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ReplacedFile {
 public:
  // Opens the temporary file; throws FileError when it cannot be created.
  explicit ReplacedFile(std::string name);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  std::ostream& stream() { return out_; }
  const std::string& name() const { return name_; }
  const std::string& temporary() const { return temporary_; }

  // Flushes, closes and renames the temporary file to the name; throws
  // FileError (after removing the temporary file) when any of these fails.
  void commit();

 private:
  [[noreturn]] void fail(const std::string& reason);

  std::string name_;
  std::string temporary_;
  std::ofstream out_;
  bool done_ = false;
};

// The temporary name of `name`: ".<base>.<pid>.part" in the same directory.
std::string temporary_name_for(const std::string& name);

}  // namespace uvwp::records
