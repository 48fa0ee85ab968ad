// The restart file: a run stopped after some steps and restarted for the
// rest gives the uninterrupted run's results bit for bit; a file of another
// mesh, or one that is not whole, is refused in words before any step; and the
// continuation in the power-law index.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRun = "--mesh channel.msh --scale 1 --data input.dat --dt 1 --alpha 1 --scheme 3";

void copy_channel(const TempDir& dir) {
  fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
}

RunResult run(const TempDir& dir, const std::string& options) {
  return run_program(dir.path(), "", kRun + " " + options);
}

// The console's relative changes of the steps from `first` on.
std::string changes_from(const std::string& console, int first) {
  const auto at = console.find(" iter= " + std::to_string(first) + "\n");
  return at == std::string::npos ? "" : console.substr(at);
}

TEST(Restart, GoesOnBitForBit) {
  struct Case {
    const char* fluid;
    int before, after;
  } cases[] = {{"", 5, 5}, {"--material n=0.5", 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fluid);
    TempDir whole, parts;
    copy_channel(whole);
    copy_channel(parts);
    const RunResult w = run(whole, std::string(c.fluid) + " --steps " + std::to_string(c.before + c.after));
    ASSERT_EQ(w.status, 0) << w.out;
    ASSERT_EQ(run(parts, std::string(c.fluid) + " --steps " + std::to_string(c.before)).status, 0);
    const std::string step = "step " + std::to_string(c.before) + "\n";
    ASSERT_NE(read_file(parts / "restart.uvwp").find(step), std::string::npos);
    const RunResult p =
        run(parts, std::string(c.fluid) + " --steps " + std::to_string(c.after) + " --restart=restart.uvwp");
    ASSERT_EQ(p.status, 0) << p.out;
    EXPECT_NE(p.out.find("restart from restart.uvwp: the state after step " + std::to_string(c.before)),
              std::string::npos);
    char vtu[32];
    std::snprintf(vtu, sizeof vtu, "result_%04d.vtu", c.before + c.after);
    for (const char* file : {"restart.uvwp", "tecpGraph.dat", "cosmGraph", static_cast<const char*>(vtu)})
      EXPECT_TRUE(read_file(whole / file) == read_file(parts / file)) << file;
    // The steps after the restart measure their changes from its state.
    EXPECT_EQ(changes_from(p.out, c.before + 1), changes_from(w.out, c.before + 1));
    EXPECT_NE(changes_from(p.out, c.before + 1), "");
  }
}

TEST(Restart, ForeignOrDamagedFilesAreRefused) {
  TempDir source;
  copy_channel(source);
  ASSERT_EQ(run(source, "--steps 1").status, 0);
  const std::string good = read_file(source / "restart.uvwp");
  struct Case {
    const char* name;
    std::string text;  // the restart file's ("" : none)
    std::string run;   // the restarted run's own options
    const char* words;
  } cases[] = {
      {"other mesh", good, "--mesh tiny.msh",
       "the restart file old.uvwp is of another mesh: it was written for nodes 275 elements 160"},
      {"other coordinates", good, "--scale 2",
       "the restart file old.uvwp is of another mesh: the same counts, but other coordinates or elements"},
      {"other rule", good, "--ngaus 2", "is of another mesh"},
      {"truncated", good.substr(0, good.size() - 100), "",
       "the restart file old.uvwp is incomplete or damaged"},
      {"longer", good + "x", "", "the restart file old.uvwp is incomplete or damaged"},
      {"not one", "ND 1 0 0 0\n", "", "the restart file old.uvwp is not a restart file of this program"},
      {"missing", "", "", "the restart file old.uvwp cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copy_channel(dir);
    write_file(dir / "tiny.msh", std::string(kOneBrickMeshgen) + "NPRND     1       0.0\n");
    if (!c.text.empty()) write_file(dir / "old.uvwp", c.text);
    const RunResult r = run(dir, "--steps 2 --restart=old.uvwp " + c.run);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("iter="), std::string::npos) << r.out;
    EXPECT_NE(read_file(dir / "res.txt").find(c.words), std::string::npos);
  }
}

// The first step of a continuation is Newtonian: the same bits as a run of
// index 1; the listing gives each step's index until the material's holds.
TEST(Continuation, RaisesTheIndexFromOne) {
  TempDir newtonian, ramped;
  copy_channel(newtonian);
  copy_channel(ramped);
  ASSERT_EQ(run(newtonian, "--steps 1").status, 0);
  ASSERT_EQ(run(ramped, "--steps 1 --material n=0.5 --continuation=4").status, 0);
  EXPECT_TRUE(read_file(newtonian / "tecpGraph.dat") == read_file(ramped / "tecpGraph.dat"));

  TempDir dir;
  copy_channel(dir);
  ASSERT_EQ(run(dir, "--steps 6 --material n=0.5 --continuation=4").status, 0);
  std::vector<std::string> said;
  for (const std::string& line : read_lines(dir / "res.txt"))
    if (line.find("continuation:") != std::string::npos) said.push_back(line);
  const std::vector<std::string> want = {"  continuation: the power-law index of this step is 1",
                                         "  continuation: the power-law index of this step is 0.875",
                                         "  continuation: the power-law index of this step is 0.75",
                                         "  continuation: the power-law index of this step is 0.625"};
  EXPECT_EQ(said, want);
}

}  // namespace
}  // namespace uvwp::testing
