// A result file that appears under its own name only when it is complete: the
// text goes to a temporary file beside it, unique to the process, which is
// renamed into place by commit(). A failed write, or an object destroyed
// without commit(), removes the temporary file and leaves the earlier file of
// that name as it was.
//
// The names of the live temporary files are also kept in a process-wide
// registry of fixed-size slots, so that a signal handler can remove them
// without allocating (see install_interrupt_handlers).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "records/output_file.hpp"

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

  // Flushes and closes the temporary file; throws FileError (after removing
  // it) when the text could not be written completely. Lets a caller with
  // several files check all of them before any is put in place.
  void close();

  // close(), then renames the temporary file to the name; throws FileError
  // (after removing the temporary file) when any of these fails.
  void commit();

 private:
  [[noreturn]] void fail(const std::string& reason);
  void discard();

  std::string name_;
  std::string temporary_;
  OutputFile out_;
  int slot_ = -1;        // registry slot of the temporary name
  bool closed_ = false;  // the text is complete in the temporary file
  bool done_ = false;    // renamed into place, or removed
};

// The temporary name of `name`: ".<base>.<pid>.part" in the same directory.
std::string temporary_name_for(const std::string& name);

// Removes the temporary files that processes which have ended left in
// `directory` (a run killed while it wrote): regular files named
// ".<base>.<pid>.part" whose pid is not this process's and names no live
// process (one that lives, or that this process may not signal, keeps its
// files). Returns the names removed, in order.
std::vector<std::string> remove_leftover_temporaries(const std::string& directory);

// True when `name` exists and is not a regular file (a directory, a symbolic
// link, dangling or not), so that no result file is put there; `reason` then
// says why.
bool cannot_replace(const std::string& name, std::string& reason);

// Installs the handlers of SIGINT, SIGTERM, SIGXFSZ and SIGPIPE (a signal
// that the process inherited as ignored stays ignored). The handler removes
// every registered temporary file, appends a line saying that the run was
// interrupted to the registered listing, prints a message on standard output
// (standard error for SIGPIPE, a closed standard output) and ends the process
// with status 1. A SIGXFSZ of the process's own write past the file size
// limit is let go: the write fails with EFBIG and its writer names the file.
// The calling thread handles them all: a signal that reaches another thread
// is passed on to it, so that nothing of this process writes on while the
// files are removed.
void install_interrupt_handlers();

// Removes every registered temporary file and directory at once, with
// system calls only: for an end of the process that no destructor sees.
void remove_temporaries_now();

// The listing that the interruption line is appended to (empty: none). The
// name is copied into a fixed buffer; a name too long for it is not kept.
void register_listing(const std::string& name);

// A private directory for files that a library names itself (MUMPS's
// out-of-core factors): created with a unique name beginning with `prefix`
// in `parent`, and removed with whatever it holds by the destructor, and by
// the signal handler if a signal ends the process first.
class TemporaryDirectory {
 public:
  // Throws FileError, saying why, when the directory cannot be created.
  TemporaryDirectory(const std::string& parent, const std::string& prefix);
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int slot_ = -1;
};

}  // namespace uvwp::records
