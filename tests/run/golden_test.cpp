// Golden runs: whole runs through the console dialogue on small fixture data
// files, every output file compared byte for byte with the one stored beside
// the fixture. They hold the program's files fixed while its inside changes.
//
// After a change that is meant to alter the results, refresh the stored files
// with
//   UVWP_UPDATE_GOLDEN=1 build/test_run --gtest_filter='*Golden*'
// and review the difference before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  const char* name;  // directory under tests/run/golden holding case.dat
  int steps;
  double dt;
  double alpha;
  int scheme;
  // Options beyond the given element order.
  const char* options = "";
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

const GoldenCase kCases[] = {
    {"scheme1", 3, 10.0, 1.0, 1},
    {"scheme2", 3, 10.0, 0.8, 2},
    // Every changed matrix factorised: the listing as before lagged factors.
    {"scheme3_power_law", 4, 10.0, 1.0, 3, "--reuse=exact"},
    {"scheme3_gravity_distorted", 3, 0.5, 0.6, 3},
    {"scheme1_axisymmetric_ngaus3", 2, 10.0, 1.0, 1},
};

const char* const kFiles[] = {"console.txt",   "res.txt",    "stiffmat",  "cosmGraph",
                              "tecpGraph.dat", "stress.txt", "report.csv"};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, EveryOutputFileIsTheStoredOne) {
  const GoldenCase& c = GetParam();
  const fs::path stored = source_path(std::string("tests/run/golden/") + c.name);
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  fs::copy_file(stored / "case.dat", dir / "case.dat");
  std::ostringstream answers;
  answers << "tiny.msh\n1\ncase.dat\n"
          << c.steps << "\n"
          << c.dt << "\n"
          << c.alpha << "\n"
          << c.scheme << "\n";
  // The given element order: the frontal solver's results are then those of
  // one elimination at a time, bit for bit, whatever its kernel.
  const RunResult r =
      run_program(dir.path(), answers.str(), std::string("--element-order=given ") + c.options);
  ASSERT_EQ(r.status, 0) << r.out;
  write_file(dir / "console.txt", r.out);

  const bool update = std::getenv("UVWP_UPDATE_GOLDEN") != nullptr;
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    // The thread count is the machine's: the stored listing is without it.
    std::string got = read_file(dir / file);
    if (std::string(file) == "res.txt") {
      EXPECT_NE(got.find("\nthreads: "), std::string::npos);
      got = without_thread_count(got);
    }
    if (update) {
      write_file(stored / file, got);
      continue;
    }
    ASSERT_TRUE(fs::exists(stored / file));
    const std::string want = read_file(stored / file);
    if (got == want) continue;
    // Point at the first line that differs.
    std::istringstream a(got), b(want);
    std::string la, lb;
    int line = 0;
    while (true) {
      ++line;
      const bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
      if (!ha || !hb || la != lb) break;
    }
    ADD_FAILURE() << "differs from the stored file at line " << line << ":\n  got:    " << la
                  << "\n  stored: " << lb;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace uvwp::testing
