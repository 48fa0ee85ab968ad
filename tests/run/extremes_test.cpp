// Whole runs at the extremes a hostile user or a shared machine brings: one
// table of findings, each a small fixture and the words the run must say
// (coordinates beyond what the program's arithmetic holds, memory that
// cannot be had, the temporary files of a killed run).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The one-brick MESHGEN file with node `node`'s coordinate `axis` (0, 1, 2)
// replaced by `value`.
std::string brick_meshgen_with(int node, int axis, const char* value) {
  const int xyz[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  std::ostringstream text;
  for (int n = 1; n <= 8; ++n) {
    text << "ND " << n;
    for (int a = 0; a < 3; ++a) {
      text << ' ';
      if (n == node && a == axis)
        text << value;
      else
        text << xyz[n - 1][a];
    }
    text << '\n';
  }
  text << "EL 1 BRICK 0 8 1 2 3 4 5 6 7 8\n";
  return text.str();
}

// The brick data file with node `node`'s record (line 7 + node) holding
// `x y z` in its I8, 3E20.12 fields.
std::string brick_data_with_node(int node, double x, double y, double z) {
  std::vector<std::string> lines = brick_lines();
  char record[96];
  std::snprintf(record, sizeof record, "%8d%20.6E%20.6E%20.6E", node, x, y, z);
  lines.at(static_cast<std::size_t>(7 + node - 1)) = record;
  return join(lines);
}

// A process that has ended: its pid names no live process (until the system
// gives it to another, which takes its many thousand pids' turn).
int ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return child;
}

struct Finding {
  const char* name;
  // Writes the run's files in the directory; returns the words the run must say.
  std::function<std::string(const fs::path&)> fixture;
  std::string shell;  // shell words before the program ("ulimit -v 200000 &&")
  std::string arguments;
  std::string answers;
  int status;
  bool in_listing;  // the words are in res.txt too
  bool under_a_limit = false;
  std::function<void(const fs::path&)> after = nullptr;  // checks of the files the run left
};

const std::string kBrickAnswers = "tiny.msh\n1\ncase.dat\n1\n1.0\n1\n3\n";
const std::string kChannelAnswers = "channel.msh\n1\ninput.dat\n2\n1.0\n1\n3\n";

std::vector<Finding> findings() {
  auto meshgen = [](int node, int axis, const char* value, const std::string& words) {
    return [=](const fs::path& dir) {
      write_file(dir / "tiny.msh", brick_meshgen_with(node, axis, value));
      return words;
    };
  };
  auto data = [](int node, double x, double y, double z, const std::string& words) {
    return [=](const fs::path& dir) {
      write_file(dir / "tiny.msh", kOneBrickMeshgen);
      write_file(dir / "case.dat", brick_data_with_node(node, x, y, z));
      return words;
    };
  };
  auto channel = [](const std::string& words) {
    return [=](const fs::path& dir) {
      write_file(dir / "channel.msh", read_file(source_path("examples/channel.msh")));
      return words;
    };
  };
  const std::string bound =
      ", beyond 1.0E+20, the largest coordinate the program holds: correct the node or "
      "scale the mesh down";
  return {
      // The tolerance of coincident nodes was 1e-9 of a diagonal of 1e30 or
      // of infinity: every other node "stood where another node stands".
      {"meshgen_coordinate_of_1e30",
       meshgen(6, 0, "1e30", "MESHGEN file tiny.msh, line 6: node 6 has x = 1.0E+30" + bound), "", "",
       kBrickAnswers, 1, false},
      {"meshgen_coordinate_of_1_5e308",
       meshgen(7, 2, "1.5e308", "MESHGEN file tiny.msh, line 7: node 7 has z = 1.5E+308" + bound), "", "",
       kBrickAnswers, 1, false},
      {"meshgen_coordinate_beyond_once_scaled",
       meshgen(2, 1, "6e19",
               "MESHGEN file tiny.msh, line 2: node 2 has y = 6.0E+19, which divided by the scale factor 0.5 "
               "is 1.2E+20" +
                   bound),
       "", "", "tiny.msh\n0.5\ncase.dat\n1\n1.0\n1\n3\n", 1, false},
      // The boundary report's areas and flows were NaN and Inf.
      {"data_coordinate_of_1e300",
       data(3, 1e300, 1.0, 0.0, "node record (case.dat, line 10): node 3 has x = 1.0E+300" + bound), "", "",
       kBrickAnswers, 1, true},
      {"data_coordinate_of_minus_1e300",
       data(5, 0.0, -1e300, 1.0, "node record (case.dat, line 12): node 5 has y = -1.0E+300" + bound), "", "",
       kBrickAnswers, 1, true},
      // An allocation that nothing named: the words said no size.
      {"unnamed_allocation_says_its_size", channel("the memory for step 1 cannot be had (an allocation of "),
       "ulimit -v 100000 && exec", "--threads=1", kChannelAnswers, 1, true, true},
      // The temporary file of a killed run stayed for ever; a live run's stays.
      {"temporary_file_of_an_ended_run_is_removed",
       [](const fs::path& dir) {
         write_file(dir / "tiny.msh", kOneBrickMeshgen);
         write_file(dir / "case.dat", join(brick_lines()));
         const std::string ended = ".res.txt." + std::to_string(ended_pid()) + ".part";
         write_file(dir / ended, "half a listing");
         write_file(dir / (".cosmGraph." + std::to_string(::getpid()) + ".part"), "a live run's");
         return "removed 1 file left here by runs that ended before they finished: " + ended;
       },
       "", "", kBrickAnswers, 0, true, false,
       [](const fs::path& dir) {
         std::vector<std::string> parts;
         for (const auto& e : fs::directory_iterator(dir))
           if (e.path().extension() == ".part") parts.push_back(e.path().filename().string());
         EXPECT_EQ(parts, std::vector<std::string>{".cosmGraph." + std::to_string(::getpid()) + ".part"});
       }},
  };
}

void PrintTo(const Finding& f, std::ostream* os) { *os << f.name; }

class Extremes : public ::testing::TestWithParam<Finding> {};

TEST_P(Extremes, AreSaidInWords) {
  const Finding& f = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (f.under_a_limit) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  TempDir dir;
  const std::string words = f.fixture(dir.path());
  const RunResult r =
      run_command(dir.path(), f.shell + " '" + program_path() + "' " + f.arguments, f.answers);
  EXPECT_EQ(r.status, f.status) << r.out;
  EXPECT_TRUE(contains(r.out, " " + words)) << r.out;
  EXPECT_FALSE(contains(r.out, "internal error")) << r.out;
  if (f.in_listing) {
    EXPECT_TRUE(contains(read_file(dir / "res.txt"), " " + words)) << read_file(dir / "res.txt");
  }
  if (f.after) f.after(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Findings, Extremes, ::testing::ValuesIn(findings()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uvwp::testing
