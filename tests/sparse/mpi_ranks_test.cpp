// uvwp-mpi's element work on every rank. With the frontal solver, which runs
// on rank 0 alone, the ranks' builds are the only difference from uvwp: every
// file of the run is the same byte for byte on 1, 2 and 4 ranks, each with one
// thread or several, for a Newtonian and a power-law fluid (the viscosity of
// every step from the shear rates the ranks are sent; the stresses from the
// cache records they send back). With the sparse solver on 2 and 4 ranks the
// results are uvwp's to round-off. A build that stops on another rank than
// rank 0 stops the run with uvwp's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

bool have_mpirun() {
  const std::string mpirun = UVWP_MPIRUN;
  return !mpirun.empty() && run_shell("'" + mpirun + "' --version > /dev/null 2>&1") == 0;
}

// uvwp-mpi on `ranks` ranks with `arguments`, as a shell command (as root,
// OpenMPI asks for the flag and these two variables; a sanitizer build does
// not count OpenMPI's allocations kept until the end as leaks).
std::string on_ranks(int ranks, const std::string& arguments) {
  return "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ASAN_OPTIONS=detect_leaks=0 timeout 300 "
         "'" +
         std::string(UVWP_MPIRUN) + "' --allow-run-as-root --oversubscribe -np " + std::to_string(ranks) +
         " '" + UVWP_MPI_BINARY + "' " + arguments;
}

std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

// The channel's data file, power-law (n = 0.5, the 2-point rule) or
// Newtonian, with a listing every 2nd step; `edit` changes its lines.
struct ChannelCase {
  TempDir dir;
  explicit ChannelCase(bool power_law, void (*edit)(std::vector<std::string>&) = nullptr) {
    fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
    EXPECT_EQ(run_program(dir.path(), "channel.msh\n1\ninput.dat\n0\n").status, 1);  // the data file only
    std::vector<std::string> lines = read_lines(dir / "input.dat");
    if (power_law) {
      lines.at(1) = "    8    2";
      lines.at(6).replace(10, 10, ".50000D+00");
    }
    lines.at(3) = "    2    0";
    if (edit != nullptr) edit(lines);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_file(dir / "case.dat", text);
    fs::remove(dir / "input.dat");
  }
  // Runs `command` on the case (5 steps, scheme 3); its files, the console
  // among them, the thread count taken out of the listing.
  std::map<std::string, std::string> run(const std::string& command, int* status = nullptr) const {
    const RunResult r = run_command(dir.path(), command, "channel.msh\n1\ncase.dat\n5\n1.0\n0.8\n3\n");
    if (status != nullptr)
      *status = r.status;
    else
      EXPECT_EQ(r.status, 0) << r.out;
    std::map<std::string, std::string> files = files_of(dir.path());
    files["console"] = r.out;
    if (files.count("res.txt")) files["res.txt"] = without_thread_count(files["res.txt"]);
    return files;
  }
};

struct RanksCase {
  const char* name;
  bool power_law;
};
void PrintTo(const RanksCase& c, std::ostream* os) { *os << c.name; }

class MpiRanks : public ::testing::TestWithParam<RanksCase> {};

TEST_P(MpiRanks, EveryFileIsUvwpsWithTheFrontalSolver) {
  if (!have_mpirun()) GTEST_SKIP() << "mpirun is not installed: uvwp-mpi is not run";
  const ChannelCase c(GetParam().power_law);
  const std::map<std::string, std::string> one =
      c.run("'" + program_path() + "' --solver=frontal --threads=1");
  for (const char* name : {"res.txt", "stiffmat", "tecpGraph.dat", "stress.txt", "result_0005.vtu"})
    ASSERT_TRUE(one.count(name)) << name;
  for (const auto& [ranks, threads] : std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {4, 1}, {4, 2}}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks of " + std::to_string(threads) + " threads");
    const std::map<std::string, std::string> several =
        c.run(on_ranks(ranks, "--solver=frontal --threads=" + std::to_string(threads)));
    ASSERT_EQ(several.size(), one.size());
    for (const auto& [name, text] : one) {
      ASSERT_TRUE(several.count(name)) << name;
      EXPECT_TRUE(several.at(name) == text) << name << " differs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fluids, MpiRanks,
                         ::testing::Values(RanksCase{"Newtonian", false}, RanksCase{"PowerLaw", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The node pressures of tecpGraph.dat (E22.8 from column 112).
std::vector<double> pressures(const std::string& tecplot) {
  std::vector<double> p;
  std::istringstream in(tecplot);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i)
    if (i >= 6 && i < 6 + 275) p.push_back(std::stod(line.substr(112)));
  return p;
}

// MUMPS on several ranks sums in the order its messages arrive: the same
// results to round-off (uvwp-mpi's spread between runs is 5e-10 of the
// largest pressure).
TEST(MpiRanksSparse, TwoAndFourRanksGiveUvwpsFieldsToRoundOff) {
  if (!have_mpirun()) GTEST_SKIP() << "mpirun is not installed: uvwp-mpi is not run";
  const ChannelCase c(true);
  const std::vector<double> one =
      pressures(c.run("'" + program_path() + "' --solver=sparse --threads=1")["tecpGraph.dat"]);
  ASSERT_EQ(one.size(), 275u);
  double scale = 0.0;
  for (double p : one) scale = std::max(scale, std::abs(p));
  for (const int ranks : {2, 4}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    const std::vector<double> several =
        pressures(c.run(on_ranks(ranks, "--solver=sparse --threads=1"))["tecpGraph.dat"]);
    ASSERT_EQ(several.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i)
      EXPECT_NEAR(several[i], one[i], 1e-8 * scale) << "node " << i + 1;
  }
}

// Element 150, in the last block on every number of ranks, turned upside
// down: its Jacobian is negative. The run stops at that element as uvwp
// stops, with the same words in res.txt and on the console, and no rank is
// left waiting.
TEST(MpiRanksStop, AnElementThatStopsOnAnotherRankStopsTheRunWithUvwpsWords) {
  if (!have_mpirun()) GTEST_SKIP() << "mpirun is not installed: uvwp-mpi is not run";
  const ChannelCase c(false, [](std::vector<std::string>& lines) {
    for (std::string& l : lines)
      if (l.rfind("    150    232", 0) == 0)
        l = "    150    237    238    263    262    232    233    258    257";
  });
  int status = 0;
  const std::map<std::string, std::string> one = c.run("'" + program_path() + "' --solver=frontal", &status);
  ASSERT_NE(status, 0);
  ASSERT_NE(one.at("res.txt").find("Jacobian"), std::string::npos) << one.at("res.txt");
  for (const int ranks : {2, 4}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    const std::map<std::string, std::string> several = c.run(on_ranks(ranks, "--solver=frontal"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(several.at("res.txt"), one.at("res.txt"));
    // mpirun adds its own lines after the program's.
    EXPECT_EQ(several.at("console").substr(0, one.at("console").size()), one.at("console"));
  }
}

}  // namespace
}  // namespace uvwp::testing
