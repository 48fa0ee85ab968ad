#include "records/replaced_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace uvwp::records {

namespace {

// The registry that the signal handler reads. A slot's name is written
// before the slot is marked live and the slot is marked free before its name
// changes again, so the handler only ever sees complete names; it touches
// nothing but these fixed buffers and async-signal-safe calls.
constexpr int kSlots = 16;
constexpr std::size_t kNameBytes = 4096;

struct Slot {
  std::atomic<bool> live{false};
  bool directory = false;  // a directory, removed with the files it holds
  char name[kNameBytes] = {};
};
Slot temporaries[kSlots];
std::atomic<bool> claimed[kSlots];  // owned by a ReplacedFile (main program only)

std::atomic<bool> listing_live{false};
char listing_name[kNameBytes] = {};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");

int register_temporary(const std::string& name, bool directory = false) {
  if (name.size() >= kNameBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!claimed[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(temporaries[i].name, name.c_str(), name.size() + 1);
    temporaries[i].directory = directory;
    temporaries[i].live.store(true);
    return i;
  }
  return -1;  // more live temporaries than slots: this one is not removed by a signal
}

void unregister_temporary(int slot) {
  if (slot < 0) return;
  temporaries[slot].live.store(false);
  claimed[slot].store(false);
}

void put_text(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

const char* signal_words(int sig) {
  switch (sig) {
    case SIGINT:
      return "an interrupt (SIGINT)";
    case SIGTERM:
      return "a termination request (SIGTERM)";
    case SIGXFSZ:
      return "the file size limit (SIGXFSZ)";
    case SIGPIPE:
      return "a closed standard output (SIGPIPE: its reader ended, as with | head)";
    default:
      return "a signal";
  }
}

// One pass of remove_directory: its files, then the directory; errno says
// why the directory stayed.
void remove_directory_once(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      bool removed = false;
      for (long at = 0; at < n;) {
        struct Entry {
          std::uint64_t ino;
          std::int64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const auto* d = reinterpret_cast<const Entry*>(buffer + at);
        const bool dot =
            d->name[0] == '.' && (d->name[1] == '\0' || (d->name[1] == '.' && d->name[2] == '\0'));
        if (!dot && ::unlinkat(fd, d->name, 0) == 0) removed = true;
        at += d->reclen;
      }
      // Reading on after removals may skip entries: start again.
      if (removed) ::lseek(fd, 0, SEEK_SET);
    }
    ::close(fd);
  }
  errno = 0;
  ::rmdir(name);
}

// Removes the files in directory `name` and the directory, with system calls
// only (a signal handler may call it). A file that another thread of the
// library creates meanwhile (an I/O thread finishing its write) keeps the
// directory from going: it is emptied again, a bounded number of times.
void remove_directory(const char* name) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    remove_directory_once(name);
    if (errno != ENOTEMPTY && errno != EEXIST) return;
  }
}

void remove_live_temporaries() {
  for (Slot& s : temporaries)
    if (s.live.load()) {
      if (s.directory)
        remove_directory(s.name);
      else
        ::unlink(s.name);
    }
}

extern "C" void on_interrupt(int sig) {
  const int saved = errno;
  remove_live_temporaries();
  const char* words = signal_words(sig);
  if (listing_live.load()) {
    // Appended after whatever the listing has written so far; under a file
    // size limit this write fails, and the listing ends where it was cut.
    const int fd = ::open(listing_name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      put_text(fd, "\n  the run was interrupted by ");
      put_text(fd, words);
      put_text(fd, ": the results of this run are incomplete\n");
      ::close(fd);
    }
  }
  // A closed standard output is said on standard error.
  const int console = sig == SIGPIPE ? STDERR_FILENO : STDOUT_FILENO;
  put_text(console, "\n the run was interrupted by ");
  put_text(console, words);
  put_text(console, ", the program is aborted\n");
  errno = saved;
  ::_exit(1);
}

// The thread that installed the handlers (the main thread), which handles
// every interruption: on another thread the handler would remove the files
// while the main thread goes on writing them (MUMPS's factor files created
// anew in the directory just removed, or a solve failing for want of them).
std::atomic<long> handling_thread{0};
static_assert(std::atomic<long>::is_always_lock_free, "the signal handler reads the thread lock-free");

// SIGXFSZ that the process's own write past the file size limit raised is
// let go: the write then fails (EFBIG) and its writer names the file
// ("cannot write res.txt: File too large"). Sent by another process it is
// an interruption like the others. A signal that reaches another thread is
// passed on to the handling thread (tgkill), whose handler ends the process.
extern "C" void on_signal(int sig, siginfo_t* info, void*) {
  const bool passed_on = info != nullptr && info->si_code == SI_TKILL && info->si_pid == ::getpid();
  if (!passed_on && sig == SIGXFSZ && info != nullptr && info->si_pid == ::getpid()) return;
  const long handler = handling_thread.load();
  if (handler != 0 && ::syscall(SYS_gettid) != handler &&
      ::syscall(SYS_tgkill, ::getpid(), handler, sig) == 0)
    return;
  on_interrupt(sig);
}

}  // namespace

std::string temporary_name_for(const std::string& name) {
  const std::filesystem::path p(name);
  std::string base(".");
  base.append(p.filename().string()).append(".").append(std::to_string(::getpid())).append(".part");
  return (p.parent_path() / base).string();
}

namespace {

// The pid of a temporary name ".<base>.<pid>.part", 0 when `name` is none.
pid_t pid_of_temporary(const std::string& name) {
  constexpr std::string_view suffix = ".part";
  if (name.size() < 1 + 2 + 1 + suffix.size() || name[0] != '.' || !name.ends_with(suffix)) return 0;
  const std::size_t end = name.size() - suffix.size();
  std::size_t begin = end;
  while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
  // At least one digit, a dot before them, and a base of one character or more.
  if (begin == end || end - begin > 9 || begin < 3 || name[begin - 1] != '.') return 0;
  return static_cast<pid_t>(std::stol(name.substr(begin, end - begin)));
}

bool process_lives(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::vector<std::string> remove_leftover_temporaries(const std::string& directory) {
  std::vector<std::string> removed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t pid = pid_of_temporary(name);
    if (pid <= 0 || pid == ::getpid() || process_lives(pid)) continue;
    std::error_code entry_ec;
    if (it->is_symlink(entry_ec) || !it->is_regular_file(entry_ec)) continue;
    if (std::filesystem::remove(it->path(), entry_ec)) removed.push_back(name);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

bool cannot_replace(const std::string& name, std::string& reason) {
  std::string why = unwritable_reason(name);
  if (why.empty()) return false;
  reason = std::move(why);
  return true;
}

ReplacedFile::ReplacedFile(std::string name) : name_(std::move(name)), temporary_(temporary_name_for(name_)) {
  std::string reason;
  if (cannot_replace(name_, reason)) {
    done_ = true;
    throw FileError("cannot write " + name_ + ": " + reason);
  }
  slot_ = register_temporary(temporary_);
  out_.open(temporary_);
  if (!out_) {
    unregister_temporary(slot_);
    done_ = true;
    throw FileError("cannot write " + name_ + ": " + out_.reason());
  }
}

ReplacedFile::~ReplacedFile() {
  if (!done_) discard();
}

void ReplacedFile::discard() {
  if (out_.is_open()) out_.close();
  std::remove(temporary_.c_str());
  unregister_temporary(slot_);
  slot_ = -1;
  done_ = true;
}

void ReplacedFile::fail(const std::string& reason) {
  discard();
  throw FileError("cannot write " + name_ + ": " + reason);
}

void ReplacedFile::close() {
  if (done_ || closed_) return;
  out_.close();
  // The first failure of any write says why ("No space left on device").
  if (out_.fail() || out_.error() != 0) fail(std::strerror(out_.error() != 0 ? out_.error() : EIO));
  closed_ = true;
}

void ReplacedFile::commit() {
  if (done_) return;
  close();
  if (std::rename(temporary_.c_str(), name_.c_str()) != 0) fail(std::strerror(errno));
  unregister_temporary(slot_);
  slot_ = -1;
  done_ = true;
}

void remove_temporaries_now() { remove_live_temporaries(); }

void install_interrupt_handlers() {
  handling_thread.store(::syscall(SYS_gettid));
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO;
  for (int sig : {SIGINT, SIGTERM, SIGXFSZ, SIGPIPE}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGXFSZ, SIGPIPE}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void register_listing(const std::string& name) {
  listing_live.store(false);
  if (name.empty() || name.size() >= kNameBytes) return;
  std::memcpy(listing_name, name.c_str(), name.size() + 1);
  listing_live.store(true);
}

TemporaryDirectory::TemporaryDirectory(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw FileError("cannot create a directory in " + parent + ": " + std::strerror(errno));
  path_ = pattern;
  slot_ = register_temporary(path_, true);
}

TemporaryDirectory::~TemporaryDirectory() {
  remove_directory(path_.c_str());
  unregister_temporary(slot_);
}

}  // namespace uvwp::records
