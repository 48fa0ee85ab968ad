/*
 * Runs the program or a shell command as a child process in a given directory and collects its
 * exit status and console text. Answers are written to .answers before the child starts, the child
 * writes .console, and the result is read after the child has been reaped. Shell commands and
 * tmpfs runs go through run_shell; runs with a RunSetting and background runs go through spawn,
 * which execs the program directly, so the pid is the program's own and signals reach it. Both
 * routes use the same filtered environment.
 */
#include "support/test_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace uvwp::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p =
        fs::temp_directory_path() / ("uvwp-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // False means an error or a name already taken, so an existing directory is never adopted and
    // the loop draws another number.
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  // With an error_code a failed removal is not thrown out of the destructor, which would end the
  // test process.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string program_path() { return UVWP_BINARY; }

std::string without_thread_count(const std::string& res) {
  const auto at = res.find("\nthreads: ");
  if (at == std::string::npos) return res;
  // Keeps the newline before the label and drops the text through the line's own newline:
  // "a\nthreads: 4\nb" becomes "a\nb".
  return res.substr(0, at + 1) + res.substr(res.find('\n', at + 1) + 1);
}

fs::path source_path(const std::string& relative) { return fs::path(UVWP_SOURCE_DIR) / relative; }

RunResult run_program(const fs::path& dir, const std::string& answers, const std::string& arguments) {
  return run_command(dir, "'" + program_path() + "' " + arguments, answers);
}

namespace {

bool caller_setting(const std::string& entry) {
  // Entries ending in = match one variable, the others a whole family; LANG= does not cover
  // LANGUAGE, which is therefore listed too.
  static const char* const prefixes[] = {"OPENBLAS_", "GOTO", "OMP_",  "GOMP_",     "KMP_",    "MKL_",
                                         "BLIS_",     "LC_",  "LANG=", "LANGUAGE=", "TMPDIR=", "UVWP_"};
  for (const char* p : prefixes)
    if (entry.rfind(p, 0) == 0) return true;
  return false;
}

// `environment` as execve takes it.
std::vector<char*> pointers(const std::vector<std::string>& environment) {
  // The pointers refer to the strings of `environment`, which must outlive them and stay unchanged
  // until exec.
  std::vector<char*> p;
  p.reserve(environment.size() + 1);
  for (const std::string& e : environment) p.push_back(const_cast<char*>(e.c_str()));
  p.push_back(nullptr);
  return p;
}

}  // namespace

const std::vector<std::string>& child_environment() {
  // Built on the first call and then kept, so later changes a test makes to its own environment do
  // not reach its children.
  static const std::vector<std::string> environment = [] {
    std::vector<std::string> e;
    for (char** p = environ; *p != nullptr; ++p)
      if (!caller_setting(*p)) e.emplace_back(*p);
    // The filter has removed every LC_ and TMPDIR entry, so the two added here have no duplicates.
    e.emplace_back("LC_ALL=C");
    e.push_back("TMPDIR=" + fs::temp_directory_path().string());
    return e;
  }();
  return environment;
}

int run_shell(const std::string& command) {
  // Built before the fork, since allocating in the child of a threaded process can deadlock.
  std::vector<char*> envp = pointers(child_environment());
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
    ::_exit(127);
  }
  int raw = 0;
  // A signal handled during the wait does not mean the child has ended, so the wait is repeated.
  while (::waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR) return -1;
  return raw;
}

RunResult run_command(const fs::path& dir, const std::string& command, const std::string& answers) {
  write_file(dir / ".answers", answers);
  // The cd comes first so that the relative names .answers and .console resolve in `dir`.
  std::string cmd = "cd '" + dir.string() + "' && " + command + " < .answers > .console 2>&1";
  int rc = run_shell(cmd);
  RunResult r;
  r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(dir / ".console");
  fs::remove(dir / ".answers");
  fs::remove(dir / ".console");
  return r;
}

namespace {

// Death by a signal gives -1, which keeps it apart from any exit code of the program.
int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// Starts the program in `dir` with stdin from dir/.answers and stdout and
// stderr to dir/.console; returns the child's pid.
pid_t spawn(const fs::path& dir, const RunSetting& setting) {
  const std::string program = program_path();
  // A copy, so that a TMPDIR for this run leaves the shared list as it is.
  std::vector<std::string> environment = child_environment();
  if (!setting.tmpdir.empty())
    for (std::string& e : environment)
      if (e.rfind("TMPDIR=", 0) == 0) e = "TMPDIR=" + setting.tmpdir;
  // Taken after the TMPDIR replacement, because assigning to a string can move its characters.
  std::vector<char*> envp = pointers(environment);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls until exec.
  if (::chdir(dir.c_str()) != 0) ::_exit(127);
  const int in = ::open(".answers", O_RDONLY);
  const int out = ::open(".console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  // A limit of 0 is a real limit; only negative values leave the inherited one.
  if (setting.file_size_limit >= 0) {
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(setting.file_size_limit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::signal(SIGXFSZ, setting.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  // Ignored signals stay ignored across exec, hence the explicit settings above. With SIGXFSZ
  // ignored, a write past the limit fails with EFBIG instead of killing the program.
  const char* argv[] = {program.c_str(), nullptr};
  ::execve(program.c_str(), const_cast<char* const*>(argv), envp.data());
  ::_exit(127);
}

}  // namespace

RunResult run_program(const fs::path& dir, const std::string& answers, const RunSetting& setting) {
  write_file(dir / ".answers", answers);
  const pid_t pid = spawn(dir, setting);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  RunResult r;
  r.status = exit_status(raw);
  r.out = read_file(dir / ".console");
  fs::remove(dir / ".answers");
  fs::remove(dir / ".console");
  return r;
}

BackgroundRun::BackgroundRun(const fs::path& dir, const std::string& answers) : dir_(dir) {
  // Must precede spawn: the child opens this file and exits with 127 if it is absent.
  write_file(dir / ".answers", answers);
  pid_ = spawn(dir, RunSetting{});
}

BackgroundRun::~BackgroundRun() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Reaping after the kill leaves no zombie and ensures the program has stopped before its
  // directory is removed.
  int raw = 0;
  ::waitpid(pid_, &raw, 0);
}

bool BackgroundRun::wait_for(const fs::path& file, const std::string& text) {
  // Bounded, so that a run that never writes the text cannot hang the suite.
  for (int attempt = 0; attempt < 6000; ++attempt) {
    std::error_code ec;
    if (fs::exists(file, ec) && read_file(file).find(text) != std::string::npos) return true;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      // Kept for finish(), as a reaped child cannot be waited for again.
      status_ = exit_status(raw);
      // A negative pid_ marks a reaped child, so later calls neither signal nor wait for a number
      // the system may have reused.
      pid_ = -pid_;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reached after 6000 polls 10 ms apart, at least a minute, with the child still running; pid_
  // stays positive, so finish() can still wait for it.
  return false;
}

void BackgroundRun::signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

RunResult BackgroundRun::finish() {
  if (pid_ > 0) {
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    status_ = exit_status(raw);
    pid_ = -pid_;
  }
  RunResult r;
  r.status = status_;
  r.out = read_file(dir_ / ".console");
  return r;
}

bool can_mount_tmpfs() {
  // Probed once per test process. unshare -r maps the user to root in a new user namespace, and s
  // carries the mount's result past the rmdir.
  static const bool can =
      run_shell(
          "unshare -rm sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" && umount \"$d\"; "
          "s=$?; rmdir \"$d\"; exit $s' >/dev/null 2>&1") == 0;
  return can;
}

RunResult run_on_tmpfs(const fs::path& dir, const std::string& answers, int work_kb, int scratch_kb) {
  const fs::path in = dir / "in";
  fs::create_directory(in);
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) fs::rename(entry.path(), in / entry.path().filename());
  fs::create_directory(dir / "work");
  fs::create_directory(dir / "scratch");
  // Lies outside the tmpfs mounts, which vanish with their namespace when the shell ends.
  fs::create_directory(dir / "after");
  // Written after the files are moved, or it would be copied onto the tmpfs and use up its space.
  write_file(dir / ".answers", answers);
  std::string d("'");
  d.append(dir.string()).append("'");
  std::string script("mount -t tmpfs -o size=");
  script.append(std::to_string(work_kb)).append("k tmpfs ").append(d).append("/work && ");
  if (scratch_kb > 0) {
    script.append("mount -t tmpfs -o size=").append(std::to_string(scratch_kb)).append("k tmpfs ");
    script.append(d).append("/scratch && export TMPDIR=").append(d).append("/scratch && ");
  }
  // The cd follows the mount, since a shell already in work would stay in the directory
  // underneath.
  script.append("cp -a ").append(d).append("/in/. ").append(d).append("/work/ && cd ").append(d);
  script.append("/work && '").append(program_path()).append("' < ").append(d).append("/.answers > ");
  // The status goes to a file because the last cp sets the shell's exit code; the semicolons let
  // that copy run even when the program fails.
  script.append(d).append("/.console 2>&1; echo $? > ").append(d).append("/.status; cp -a ");
  script.append(d).append("/work/. ").append(d).append("/after/");
  std::string quoted;
  // Each quote closes the string, adds an escaped quote and reopens it, so a'b arrives unchanged
  // inside sh -c '...'.
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const int rc = run_shell("unshare -rm sh -c '" + quoted + "'");
  RunResult r;
  r.out = read_file(dir / ".console");
  r.status = rc == 0 ? std::stoi(read_file(dir / ".status")) : -1;
  return r;
}

std::vector<std::string> brick_lines() {
  std::vector<std::string> l = {
      "one brick",
      "    8    2",
      "    8    1    2    1",
      "    1    0",
      "       0.0       0.0      -9.8",
      "   0.00001   0.00001   0.00001",
      "      80.0       1.0     293.0     0.014       0.2       0.2  101325.0    1000.0       1.0"};
  // Node 2 lies along y and node 4 along x, the reverse of kOneBrickMeshgen, so node numbers do
  // not carry over between the two.
  const int xyz[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                         {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
  for (int k = 0; k < 8; ++k) {
    char line[80];
    // The fields take 8 + 3 × 20 = 68 characters, which fits the buffer of 80.
    std::snprintf(line, sizeof line, "%8d%20.6f%20.6f%20.6f", k + 1, double(xyz[k][0]), double(xyz[k][1]),
                  double(xyz[k][2]));
    l.push_back(line);
  }
  l.push_back("      1      1      2      3      4      5      6      7      8");
  l.push_back("    1    1    0.0000");
  l.push_back("    1    4    0.0000");
  return l;
}

std::string join(const std::vector<std::string>& lines, const char* end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

std::string read_file(const fs::path& file) {
  // Binary mode keeps every byte as stored, which byte-for-byte comparisons rely on.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace uvwp::testing
