// Whole runs through the console dialogue on the bundled channel mesh with
// one thread and with several: every file the run writes (the listing, the
// matrix dump, the graphics files, the VTK results) is the same byte for
// byte, for each scheme, with a Newtonian and a power-law fluid.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace uvwp::testing
