// Whole runs through the console dialogue on the bundled channel mesh with
// one thread and with several: every file the run writes (the listing, the
// matrix dump, the graphics files, the VTK results) is the same byte for
// byte, for each scheme, with a Newtonian and a power-law fluid; and the
// default thread count under an affinity mask.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

struct ThreadsCase {
  const char* name;
  const char* scheme;
  bool power_law;  // n = 0.5 and the 2-point rule, else Newtonian with the 3-point rule of the mesh
};
void PrintTo(const ThreadsCase& c, std::ostream* os) { *os << c.name; }

// Every regular file of the run's directory, by name.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

// Converts the channel, writes the case's data file and runs 5 steps with a
// listing every 2nd step; the files of the run.
std::map<std::string, std::string> run_with(const ThreadsCase& c, int threads) {
  TempDir dir;
  fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
  const std::string convert = "channel.msh\n1\ninput.dat\n0\n";
  EXPECT_EQ(run_program(dir.path(), convert).status, 1);  // zero steps: refused after the reading
  std::vector<std::string> lines = read_lines(dir / "input.dat");
  if (c.power_law) {
    lines.at(1) = "    8    2";
    lines.at(6).replace(10, 10, ".50000D+00");
  }
  lines.at(3) = "    2    0";
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  write_file(dir / "case.dat", text);
  std::ostringstream answers;
  answers << "channel.msh\n1\ncase.dat\n5\n1.0\n0.8\n" << c.scheme << "\n";
  const RunResult r = run_program(dir.path(), answers.str(), "--threads=" + std::to_string(threads));
  EXPECT_EQ(r.status, 0) << r.out;
  std::map<std::string, std::string> files = files_of(dir.path());
  files["console"] = r.out;
  // The listing says how many threads ran; the rest is the same for all.
  const std::string said = "\nthreads: " + std::to_string(threads) + " (";
  EXPECT_NE(files["res.txt"].find(said), std::string::npos) << said;
  files["res.txt"] = without_thread_count(files["res.txt"]);
  return files;
}

class Threads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(Threads, EveryFileIsTheSameWithOneThreadAndWithSeveral) {
  const std::map<std::string, std::string> one = run_with(GetParam(), 1);
  for (const char* name :
       {"res.txt", "stiffmat", "cosmGraph", "tecpGraph.dat", "result.pvd", "result_0005.vtu"})
    ASSERT_TRUE(one.count(name)) << name;
  EXPECT_GT(one.at("stiffmat").size(), 5000u);  // element 14 at every step
  for (const int threads : {3, 7}) {
    const std::map<std::string, std::string> several = run_with(GetParam(), threads);
    ASSERT_EQ(several.size(), one.size()) << threads << " threads";
    for (const auto& [name, text] : one) {
      ASSERT_TRUE(several.count(name)) << name;
      EXPECT_TRUE(several.at(name) == text) << name << " differs with " << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Threads,
                         ::testing::Values(ThreadsCase{"scheme1", "1", false},
                                           ThreadsCase{"scheme2", "2", false},
                                           ThreadsCase{"scheme3", "3", false},
                                           ThreadsCase{"scheme1_power_law", "1", true},
                                           ThreadsCase{"scheme2_power_law", "2", true},
                                           ThreadsCase{"scheme3_power_law", "3", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default thread count is that of the CPU affinity mask, with either
// solver (the sparse one gives it to its BLAS); --threads overrides it.
TEST(ThreadCount, DefaultFollowsTheAffinityMask) {
  if (run_shell("taskset -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "taskset is not installed";
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  if (cpus.size() < 2) GTEST_SKIP() << "fewer than 2 processors";
  const std::string mask = std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
  struct Case {
    const char* options;
    const char* said;
  } cases[] = {
      {"", "\nthreads: 2 (processors available to this run: 2)\n"},
      {"--solver=sparse", "\nthreads: 2 (processors available to this run: 2)\n"},
      {"--threads=5", "\nthreads: 5 (processors available to this run: 2)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
    const RunResult r = run_command(dir.path(),
                                    "taskset -c " + mask + " '" + program_path() + "' " + c.options +
                                        " --mesh channel.msh --scale 1 --data input.dat --steps 1 --dt 1"
                                        " --alpha 1 --scheme 3",
                                    "");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(read_file(dir / "res.txt").find(c.said), std::string::npos) << c.options;
  }
}

}  // namespace
}  // namespace uvwp::testing
