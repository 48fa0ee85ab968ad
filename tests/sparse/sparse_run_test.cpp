// Whole runs with each solver: the sparse solver's results equal the frontal
// solver's to round-off for every scheme, a power-law fluid and distorted
// bricks; a run through the console writes the solver's lines to res.txt and
// MUMPS's messages to mumps.log only; uvwp-mpi on two ranks gives the
// sequential program's results, its own again to round-off, and runs within
// the sequential program's memory limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sparse/sparse_solver.hpp"
#include "support/flow_harness.hpp"
#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;
using driver::SolverChoice;

// A 3 x 3 x 2 box whose interior nodes are moved at random by up to a fifth
// of the spacing, with a moving lid: u = 1 on top, no slip on the other
// walls, and one pressure fixed.
FlowCase distorted_box() {
  FlowCase c;
  c.mesh.nx = 3;
  c.mesh.ny = 3;
  c.mesh.nz = 2;
  distort_unit_box(c.mesh);
  const BoxMesh& m = c.mesh;
  for (int k = 0; k <= m.nz; ++k)
    for (int j = 0; j <= m.ny; ++j)
      for (int i = 0; i <= m.nx; ++i) {
        const bool wall = i == 0 || i == m.nx || j == 0 || k == 0 || k == m.nz;
        const int n = m.node(i, j, k);
        if (j == m.ny || wall)
          for (int code = 1; code <= 3; ++code)
            c.constraints.push_back({n, code, code == 1 && j == m.ny && !wall ? 1.0 : 0.0});
      }
  c.constraints.push_back({1, 4, 0.0});
  return c;
}

FlowCase wavy_slit(double n) {
  Slit s;
  s.nx = 4;
  s.ny = 6;
  s.wave = 0.25;
  s.v_free = true;
  s.material.n = n;
  return s.flow_case();
}

// Largest difference of the unknowns relative to the largest unknown, per block.
struct Difference {
  double velocity = 0.0, pressure = 0.0;
};
Difference difference(const InProcessRun& a, const InProcessRun& b) {
  const Model& m = a.model();
  auto block = [&](int first, int last) {
    double diff = 0.0, scale = 0.0;
    for (int i = first; i <= last; ++i) {
      diff = std::max(diff, std::abs(a.model().VEL(i) - b.model().VEL(i)));
      scale = std::max(scale, std::abs(b.model().VEL(i)));
    }
    return diff / scale;
  };
  return {block(1, 3 * m.nnp), block(3 * m.nnp + 1, 4 * m.nnp)};
}

TEST(SolversAgree, OnWholeRunsOfEveryScheme) {
  struct Case {
    const char* name;
    FlowCase flow;
    double scheme;
    int steps;
    double tol;  // round-off: the condition number times the precision
  };
  // MUMPS estimates the condition number of the wavy slit's scheme-3 matrix
  // at about 1e10; the differences measured are up to 1.8e-7 there, and
  // 5e-13 or less on the other cases. Both solvers are backward stable; the
  // condition number magnifies the rounding of sums taken in other orders.
  const Case cases[] = {
      {"wavy slit, scheme 1", wavy_slit(1.0), 1, 4, 1e-10},
      {"wavy slit, scheme 2", wavy_slit(1.0), 2, 4, 1e-10},
      {"wavy slit, scheme 3", wavy_slit(1.0), 3, 4, 2e-6},
      {"wavy slit, power law n = 0.5, scheme 3", wavy_slit(0.5), 3, 8, 2e-6},
      {"distorted box, scheme 1", distorted_box(), 1, 3, 1e-10},
      {"distorted box, scheme 3", distorted_box(), 3, 3, 1e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every changed matrix factorised by both.
    InProcessRun frontal(c.flow, c.scheme, 10.0, 1.0, SolverChoice::Frontal, 0, uvwp::driver::Reuse::Exact);
    InProcessRun sparse(c.flow, c.scheme, 10.0, 1.0, SolverChoice::Sparse, 0, uvwp::driver::Reuse::Exact);
    for (int step = 1; step <= c.steps; ++step) {
      frontal.run(1);
      sparse.run(1);
      const Difference d = difference(sparse, frontal);
      EXPECT_LT(d.velocity, c.tol) << "step " << step;
      EXPECT_LT(d.pressure, c.tol) << "step " << step;
    }
    // A Newtonian fluid's matrices stay the same after the first step; a
    // power-law fluid's change with the shear rates at every step.
    const auto& solver = dynamic_cast<const sparse::SparseSolver&>(sparse.solver());
    EXPECT_EQ(solver.factorisations(), c.flow.material.n == 1.0 ? 1 : c.steps);
  }
}

// A lid-driven box of nx x ny x nz bricks: the top moves along x, the other
// faces hold still, one pressure is fixed.

TEST(SolverAuto, TakesTheSolverOfFewerOperationsAndSolvesAsIt) {
  struct Case {
    const char* name;
    FlowCase flow;
    SolverChoice takes;
  };
  // Estimated operations: 4.6e8 sparse against 6.1e8 frontal on the box; on
  // the strip, 6.6e6 against 3.2e6.
  const Case cases[] = {
      {"8 x 8 x 8 box", lid_box(8, 8, 8), SolverChoice::Sparse},
      {"60 x 2 x 1 strip", lid_box(60, 2, 1), SolverChoice::Frontal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One run at a time: two sparse solvers would share MUMPS's log unit.
    std::vector<double> solution[2];
    for (const SolverChoice choice : {SolverChoice::Automatic, c.takes}) {
      InProcessRun run(c.flow, 3, 10.0, 1.0, choice);
      run.run(1);
      const Model& m = run.model();
      solution[choice == SolverChoice::Automatic ? 0 : 1].assign(&m.VEL(1), &m.VEL(1) + m.neq);
      if (choice != SolverChoice::Automatic) continue;
      const bool sparse = dynamic_cast<const sparse::SparseSolver*>(&run.solver()) != nullptr;
      EXPECT_EQ(sparse, c.takes == SolverChoice::Sparse);
      EXPECT_NE(run.listing().find(std::string("  --solver=auto: the ") + (sparse ? "sparse" : "frontal") +
                                   " solver, whose factorisation needs fewer operations\n"),
                std::string::npos)
          << run.listing();
    }
    EXPECT_EQ(solution[0], solution[1]);
  }
}

// A run of the bundled channel through the console.
struct ChannelRun {
  TempDir dir;
  RunResult result;
  ChannelRun(const std::string& command_or_arguments, bool whole_command, int steps) {
    fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
    const std::string answers = "channel.msh\n1\ninput.dat\n" + std::to_string(steps) + "\n1.0\n1\n3\n";
    result = whole_command ? run_command(dir.path(), command_or_arguments, answers)
                           : run_program(dir.path(), answers, command_or_arguments);
  }
  // The pressure column of tecpGraph.dat (E22.8).
  std::vector<double> pressures() const {
    std::vector<double> p;
    const auto lines = read_lines(dir / "tecpGraph.dat");
    for (std::size_t i = 6; i < 6 + 275 && i < lines.size(); ++i)
      p.push_back(std::stod(lines[i].substr(112)));
    return p;
  }
  // dv, du and dp of every step, as printed on the console (17 digits).
  std::vector<double> changes() const {
    std::vector<double> v;
    std::istringstream in(result.out);
    std::string word;
    while (in >> word)
      if (word == "dv=" || word == "du=" || word == "dp=") {
        double x = 0.0;
        in >> x;
        v.push_back(x);
      }
    return v;
  }
};

void expect_same_results(const ChannelRun& a, const ChannelRun& b, double tol) {
  const std::vector<double> pa = a.pressures(), pb = b.pressures();
  ASSERT_EQ(pa.size(), 275u);
  ASSERT_EQ(pb.size(), pa.size());
  double scale = 0.0;
  for (double p : pb) scale = std::max(scale, std::abs(p));
  for (std::size_t i = 0; i < pa.size(); ++i) EXPECT_NEAR(pa[i], pb[i], tol * scale) << "node " << i + 1;
  // Steps 2 and 3: changes well above round-off.
  const std::vector<double> ca = a.changes(), cb = b.changes();
  ASSERT_EQ(ca.size(), cb.size());
  ASSERT_GE(ca.size(), 9u);
  for (std::size_t i = 3; i < 9; ++i) EXPECT_NEAR(ca[i], cb[i], 1e-6 * std::abs(cb[i])) << "change " << i;
}

TEST(SparseRun, ThroughTheConsoleWritesItsLinesToResAndMumpsToItsLog) {
  ChannelRun sparse("--solver=sparse", false, 3);
  ASSERT_EQ(sparse.result.status, 0) << sparse.result.out;
  EXPECT_EQ(sparse.result.out.find("MUMPS"), std::string::npos);
  EXPECT_EQ(sparse.result.out.find("ICNTL"), std::string::npos);
  const std::string res = read_file(sparse.dir / "res.txt");
  const auto described = res.find("  sparse direct solver MUMPS 5.");
  ASSERT_NE(described, std::string::npos);
  EXPECT_NE(res.find(" on 1 process: 1100 equations, 160 elements\n  matrix: ", described),
            std::string::npos);
  const auto ordered = res.find(" entries, ordered by ", described);
  ASSERT_NE(ordered, std::string::npos);
  EXPECT_NE(res.find("\n  factor: ", ordered), std::string::npos);
  EXPECT_NE(res.find(" MB of memory in the factorisation\n", described), std::string::npos);
  // Newtonian: steps 2 and 3 reuse the factor of step 1.
  int reused = 0;
  for (auto at = res.find("the factor is reused"); at != std::string::npos;
       at = res.find("the factor is reused", at + 1))
    ++reused;
  EXPECT_EQ(reused, 2);
  EXPECT_NE(read_file(sparse.dir / "mumps.log").find("Entering DMUMPS"), std::string::npos);

  ChannelRun frontal("", false, 3);
  ASSERT_EQ(frontal.result.status, 0) << frontal.result.out;
  EXPECT_FALSE(fs::exists(frontal.dir / "mumps.log"));
  expect_same_results(sparse, frontal, 2e-7);

  // Run again, the same bits: the ordering is the same in every run.
  ChannelRun again("--solver=sparse", false, 3);
  ASSERT_EQ(again.result.status, 0) << again.result.out;
  EXPECT_EQ(read_file(again.dir / "tecpGraph.dat"), read_file(sparse.dir / "tecpGraph.dat"));
}

// The Float64 array `name` of a VTU file with raw appended data (a UInt64
// byte count before each array), read with the file's own offsets.
std::vector<double> vtu_array(const fs::path& file, const std::string& name) {
  const std::string text = read_file(file);
  const auto array = text.find("Name=\"" + name + "\"");
  const auto offset_at = text.find("offset=\"", array);
  const auto data = text.find('_', text.find("<AppendedData"));
  if (array == std::string::npos || offset_at == std::string::npos || data == std::string::npos) return {};
  const std::size_t at = data + 1 + std::stoull(text.substr(offset_at + 8));
  std::uint64_t bytes = 0;
  if (at + sizeof bytes > text.size()) return {};
  std::memcpy(&bytes, text.data() + at, sizeof bytes);
  if (at + sizeof bytes + bytes > text.size()) return {};
  std::vector<double> values(bytes / sizeof(double));
  std::memcpy(values.data(), text.data() + at + sizeof bytes, values.size() * sizeof(double));
  return values;
}

bool have_mpirun() {
  const std::string mpirun = UVWP_MPIRUN;
  return !mpirun.empty() && run_shell("'" + mpirun + "' --version > /dev/null 2>&1") == 0;
}

// uvwp-mpi on two ranks with `arguments`, as a shell command. As root,
// OpenMPI asks for the flag and these two variables. OpenMPI keeps some
// allocations until the process ends: a sanitizer build does not count them
// as leaks.
std::string two_ranks(const std::string& arguments) {
  return "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ASAN_OPTIONS=detect_leaks=0 timeout 300 "
         "'" +
         std::string(UVWP_MPIRUN) + "' --allow-run-as-root --oversubscribe -np 2 '" + UVWP_MPI_BINARY + "' " +
         arguments;
}

TEST(SparseRun, TwoMpiRanksGiveTheSequentialResults) {
  if (!have_mpirun()) GTEST_SKIP() << "mpirun is not installed: uvwp-mpi is not run";
  const std::string command = two_ranks("--solver=sparse");
  ChannelRun parallel(command, true, 3);
  ASSERT_EQ(parallel.result.status, 0) << parallel.result.out;
  EXPECT_NE(read_file(parallel.dir / "res.txt").find(" on 2 processes: 1100 equations"), std::string::npos);
  ChannelRun sequential("--solver=sparse", false, 3);
  ASSERT_EQ(sequential.result.status, 0) << sequential.result.out;
  expect_same_results(parallel, sequential, 2e-7);

  // A stop on rank 0 ends both ranks.
  TempDir empty;
  const RunResult stopped = run_command(empty.path(), command, "missing.msh\n");
  EXPECT_EQ(stopped.status, 1) << stopped.out;
  EXPECT_NE(stopped.out.find("cannot open the MESHGEN file missing.msh"), std::string::npos) << stopped.out;
}

// The same run twice on two ranks: MUMPS's solve on two ranks adds the
// contributions of the ranks in the order their messages arrive, and no
// setting of it fixes that order, so the runs agree to round-off, not bit for
// bit. Measured on ten runs of eight steps (one factor, eight solves): the
// first step's results the same bits, the last step's pressures within
// 4.6e-10 of the largest and velocities within 1.4e-15 on a quiet machine;
// on a loaded one (another order of arrival) the velocities came 9e-11 apart,
// and 1.1e-9 under AddressSanitizer at a load average of 27.
TEST(SparseRun, TwoMpiRunsOnTwoRanksAgreeToRoundOff) {
  if (!have_mpirun()) GTEST_SKIP() << "mpirun is not installed: uvwp-mpi is not run";
  ChannelRun first(two_ranks("--solver=sparse"), true, 8);
  ChannelRun second(two_ranks("--solver=sparse"), true, 8);
  ASSERT_EQ(first.result.status, 0) << first.result.out;
  ASSERT_EQ(second.result.status, 0) << second.result.out;
  for (const auto& [name, tol] : {std::pair<const char*, double>{"velocity", 1e-8}, {"pressure", 1e-8}}) {
    SCOPED_TRACE(name);
    const std::vector<double> a = vtu_array(first.dir / "result_0008.vtu", name);
    const std::vector<double> b = vtu_array(second.dir / "result_0008.vtu", name);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    double scale = 0.0;
    for (double v : a) scale = std::max(scale, std::abs(v));
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol * scale) << "entry " << i;
  }
}

// Under an address-space limit that uvwp's run fits (220 MB here), uvwp-mpi
// on two ranks runs too: MPI's threads no longer take an arena of the C
// library's malloc each (uvwp-mpi failed below 400 MB).
TEST(SparseRun, TwoMpiRanksRunWithinUvwpsMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  if (!have_mpirun()) GTEST_SKIP() << "mpirun is not installed: uvwp-mpi is not run";
  const std::string limit = "ulimit -v 300000 && ";
  ChannelRun sequential(limit + "'" + program_path() + "' --solver=sparse --threads=1", true, 2);
  ASSERT_EQ(sequential.result.status, 0) << sequential.result.out;
  ChannelRun parallel(limit + two_ranks("--solver=sparse --threads=1"), true, 2);
  EXPECT_EQ(parallel.result.status, 0) << parallel.result.out;
}

}  // namespace
}  // namespace uvwp::testing
