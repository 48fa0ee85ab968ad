// Helpers shared by the tests: temporary working directories, whole runs of
// the program with answers on standard input, and file reading.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace uvwp::testing {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The environment of every process a test starts: the test's own without
// what would make a run depend on the caller (OPENBLAS_*, OMP_* and the like,
// the locale, TMPDIR), with LC_ALL=C and TMPDIR set to the tests' temporary
// directory. A command that needs a setting names it itself.
const std::vector<std::string>& child_environment();

// Runs `command` with /bin/sh -c in that environment; the wait status, as
// std::system gives it.
int run_shell(const std::string& command);

struct RunResult {
  int status = -1;  // exit status of the program
  std::string out;  // what it printed on standard output
};

// Runs the program built by this tree in `dir` with `answers` on standard
// input, and the command-line `arguments` (shell words) when given.
RunResult run_program(const std::filesystem::path& dir, const std::string& answers,
                      const std::string& arguments = "");
// The same for a whole shell command line in place of the program.
RunResult run_command(const std::filesystem::path& dir, const std::string& command,
                      const std::string& answers);

// How a run's process is set up, beyond its directory and answers.
struct RunSetting {
  std::string tmpdir;                    // TMPDIR of the run (empty: the tests' temporary directory)
  long long file_size_limit = -1;        // RLIMIT_FSIZE in bytes (-1: as inherited)
  bool ignore_file_size_signal = false;  // start with SIGXFSZ ignored
};
RunResult run_program(const std::filesystem::path& dir, const std::string& answers,
                      const RunSetting& setting);

// A run started in the background in `dir`, its console going to
// dir/.console; killed (SIGKILL) if still running when destroyed.
class BackgroundRun {
 public:
  BackgroundRun(const std::filesystem::path& dir, const std::string& answers);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;
  int pid() const { return pid_; }
  // Polls until `file` holds `text`; false if the run ended first.
  bool wait_for(const std::filesystem::path& file, const std::string& text);
  void signal(int sig);
  // Waits for the end of the run: its exit status and console.
  RunResult finish();

 private:
  std::filesystem::path dir_;
  int pid_ = -1;
  int status_ = -1;
};

// True when a tmpfs can be mounted in a private mount namespace (unshare).
bool can_mount_tmpfs();
// Runs the program in a private mount namespace on a tmpfs of `work_kb`
// kilobytes holding copies of the regular files of `dir` (the answers and
// the console stay outside it), with TMPDIR on a second tmpfs of
// `scratch_kb` kilobytes when that is above 0. What the tmpfs holds after the
// run is copied to dir/after.
RunResult run_on_tmpfs(const std::filesystem::path& dir, const std::string& answers, int work_kb,
                       int scratch_kb = 0);

std::string read_file(const std::filesystem::path& file);
std::vector<std::string> read_lines(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& text);

// A listing without its line of the run's thread count ("threads: N (...)"),
// which depends on the machine and the command line, for comparisons of the
// rest byte for byte.
std::string without_thread_count(const std::string& res);

// Path of a file under the source tree, such as "examples/channel.msh".
std::filesystem::path source_path(const std::string& relative);

// A MESHGEN file of one unit brick, for runs whose converter step does not matter.
inline constexpr const char* kOneBrickMeshgen =
    "ND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nND 4 0 1 0\n"
    "ND 5 0 0 1\nND 6 1 0 1\nND 7 1 1 1\nND 8 0 1 1\n"
    "EL 1 BRICK 0 8 1 2 3 4 5 6 7 8\n";

// A data file of that brick, line by line: 1 title, 2 ncn/ngaus, 3 counts,
// 4 listing, 5 body force, 6 tolerances, 7 material, 8-15 nodes,
// 16 element, 17-18 constraints (u and p of node 1).
std::vector<std::string> brick_lines();
// The lines, each ended by `end`.
std::string join(const std::vector<std::string>& lines, const char* end = "\n");

// The path of the uvwp executable under test.
std::string program_path();

}  // namespace uvwp::testing
