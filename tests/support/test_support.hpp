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

struct RunResult {
  int status = -1;     // exit status of the program
  std::string out;     // what it printed on standard output
};

// Runs the program built by this tree in `dir` with `answers` on standard
// input, and the command-line `arguments` (shell words) when given.
RunResult run_program(const std::filesystem::path& dir, const std::string& answers,
                      const std::string& arguments = "");
// The same for a whole shell command line in place of the program.
RunResult run_command(const std::filesystem::path& dir, const std::string& command, const std::string& answers);

std::string read_file(const std::filesystem::path& file);
std::vector<std::string> read_lines(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& text);

// Path of a file under the source tree, such as "examples/channel.msh".
std::filesystem::path source_path(const std::string& relative);

// A MESHGEN file of one unit brick, for runs whose converter step does not matter.
inline constexpr const char* kOneBrickMeshgen =
    "ND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nND 4 0 1 0\n"
    "ND 5 0 0 1\nND 6 1 0 1\nND 7 1 1 1\nND 8 0 1 1\n"
    "EL 1 BRICK 0 8 1 2 3 4 5 6 7 8\n";

// The path of the uvwp executable under test.
std::string program_path();

}  // namespace uvwp::testing
