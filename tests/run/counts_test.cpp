// Counts that cannot wrap: the number of steps (answered or given as an
// option) and a restart's step are checked against the last step a run can
// number, and the data file's listing interval and counts against theirs,
// before any step, in words naming the answer and the limit; the last step
// that can be numbered runs and is named in full. The step number is carried
// as a 64-bit integer past 2^31.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/flow_harness.hpp"
#include "support/restart_file.hpp"
#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// One brick under gravity, u and p of node 1 prescribed, with its element
// description, mesh counts and listing records (lines 2 to 4).
std::string brick_data(const char* description = "    8    2", const char* counts = "    8    1    2    1",
                       const char* listing = "    1    0") {
  std::string s = "one brick\n" + std::string(description) + "\n" + counts + "\n" + listing + "\n";
  s += "       0.0       0.0      -9.8\n   0.00001   0.00001   0.00001\n";
  s += "      80.0       1.0     293.0     0.014       0.2       0.2  101325.0    1000.0       1.0\n";
  const int xyz[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                         {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
  for (int k = 0; k < 8; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, "%8d%20.6f%20.6f%20.6f\n", k + 1, double(xyz[k][0]), double(xyz[k][1]),
                  double(xyz[k][2]));
    s += line;
  }
  s += "      1      1      2      3      4      5      6      7      8\n";
  s += "    1    1    0.0000\n    1    4    0.0000\n";
  return s;
}

// The dialogue's answers with `steps` as the number of time steps (line 4).
std::string answers(const std::string& steps) { return "tiny.msh\n1\ncase.dat\n" + steps + "\n1.0\n1\n3\n"; }

bool any_result_file(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("result", 0) == 0) return true;
  }
  return false;
}

// A restart file of the brick after step `step`: the one-step run's file with
// its step line rewritten.
void write_restart_of_step(const TempDir& dir, const std::string& step) {
  TempDir source;
  write_file(source / "tiny.msh", kOneBrickMeshgen);
  write_file(source / "case.dat", brick_data());
  const RunResult r = run_program(source.path(), answers("1"));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string text = read_file(source / "restart.uvwp");
  ASSERT_NE(text.find("\nstep 1\n"), std::string::npos) << text.substr(0, 200);
  write_file(dir / "restart.uvwp", with_line(text, "step ", "step " + step));
}

struct CountCase {
  const char* name;
  const char* given;  // "option": --steps; "restart": the file's step; else the dialogue
  std::string value;  // the steps answered or given; for "restart", the file's step
  const char* words;  // the console must say this
  std::string data = brick_data();
  const char* steps = "1";  // the steps asked for after a restart
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CountRefused : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountRefused, BeforeTheFirstStepInWordsNamingTheAnswerAndTheLimit) {
  const CountCase& k = GetParam();
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  write_file(dir / "case.dat", k.data);
  const std::string given = k.given;
  RunResult r;
  if (given == "option") {
    r = run_program(dir.path(), answers(k.value), "--steps " + k.value);
  } else if (given == "restart") {
    write_restart_of_step(dir, k.value);
    r = run_program(dir.path(), answers(k.steps), "--restart=restart.uvwp");
  } else {
    r = run_program(dir.path(), answers(k.value));
  }
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, k.words)) << r.out;
  EXPECT_FALSE(contains(r.out, "iter=")) << r.out;
  EXPECT_FALSE(contains(r.out, "internal error")) << r.out;
  EXPECT_FALSE(any_result_file(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "tecpGraph.dat"));
}

const CountCase kRefused[] = {
    {"steps_answer_of_int_max", "answer", "2147483647",
     "number of time steps 2147483647: more than 99999, the last step a run can number (the listing's step "
     "fields have 5 digits) (the console, line 4)"},
    {"steps_option_of_int_max", "option", "2147483647",
     "number of time steps 2147483647: more than 99999, the last step a run can number (the listing's step "
     "fields have 5 digits) (option --steps)"},
    {"steps_one_beyond_the_limit", "option", "100000", "number of time steps 100000: more than 99999"},
    {"steps_beyond_int", "option", "99999999999",
     "read error in option --steps, line 1: '99999999999' is out of range; the number of time steps is a "
     "whole number from 1 to 99999"},
    {"restart_steps_passing_the_limit", "restart", "99998",
     "number of time steps 2 after step 99998 of the restart: the last step would be 100000, beyond 99999, "
     "the last step a run can number (the listing's step fields have 5 digits) (the console, line 4)",
     brick_data(), "2"},
    {"restart_of_the_last_step", "restart", "99999",
     "the restart file restart.uvwp is of step 99999: no step can follow it, the last step a run numbers is "
     "99999"},
    {"restart_of_int_max", "restart", "2147483647",
     "the restart file restart.uvwp is of step 2147483647: no step can follow it"},
    {"negative_listing_interval", "data", "1",
     "listing record (case.dat, line 4): nprint = -2, the listing interval is 0 (every step) or a number of "
     "steps up to 99999",
     brick_data("    8    2", "    8    1    2    1", "   -2    0")},
    {"wide_count_beyond_int", "data", "1",
     "read error in case.dat, line 3: '9999999999' is out of range; the capacities are 9999999 nodes, "
     "9999999 "
     "elements, 99999999 constraints and 9999999 material records",
     brick_data("    8    2 WIDE", "9999999999         1         2         1")},
};

INSTANTIATE_TEST_SUITE_P(StepCounts, CountRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The last step a run can number runs, and its number is written in full in
// the listing, the result file's name and the restart file.
TEST(StepCounts, TheLastStepThatCanBeNumberedRuns) {
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  write_file(dir / "case.dat", brick_data());
  write_restart_of_step(dir, "99998");
  const RunResult r = run_program(dir.path(), answers("1"), "--restart=restart.uvwp");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, " iter= 99999\n")) << r.out;
  EXPECT_TRUE(contains(read_file(dir / "res.txt"), "     iteration no.99999\n"));
  EXPECT_TRUE(fs::is_regular_file(dir / "result_99999.vtu"));
  EXPECT_TRUE(
      contains(read_file(dir / "result.pvd"), "timestep=\"99999\" part=\"0\" file=\"result_99999.vtu\""));
  EXPECT_TRUE(contains(read_file(dir / "restart.uvwp"), "\nstep 99999\n"));
  EXPECT_TRUE(fs::is_regular_file(dir / "tecpGraph.dat"));
}

// Past 2^31 the step keeps its number: the result file, the collection and
// the restart file are named by it, and a number too wide for the listing's
// I5 field is written as its asterisks rather than wrapped.
TEST(StepCounts, TheStepNumberIsCarriedIn64Bits) {
  const std::int64_t first = (std::int64_t{1} << 31) + 5;
  Slit slit;
  slit.nx = 2;
  slit.ny = 2;
  InProcessRun run(slit.flow_case(), 3.0, 10.0, 1.0);
  run.model().first_step = first;
  run.model().istep = first - 1;
  run.stepper().prepare();
  ASSERT_EQ(run.run(2), 2);
  EXPECT_EQ(run.model().istep, first + 1);
  EXPECT_TRUE(fs::is_regular_file("result_2147483653.vtu"));
  const std::string pvd = read_file("result.pvd");
  EXPECT_TRUE(contains(pvd, "timestep=\"2147483653\" part=\"0\" file=\"result_2147483653.vtu\"")) << pvd;
  EXPECT_TRUE(contains(read_file("restart.uvwp"), "\nstep 2147483653\n"));
  const std::string res = run.listing();
  EXPECT_TRUE(contains(res, "     iteration no.*****\n"));
  EXPECT_FALSE(contains(res, "-2147483")) << "a step number wrapped";
}

}  // namespace
}  // namespace uvwp::testing
