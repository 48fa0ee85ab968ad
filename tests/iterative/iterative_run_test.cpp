// The iterative solver against the frontal solver on whole runs: the steps
// and the steady fields agree to round-off for both fluids, schemes 1 and 3
// and an axisymmetric duct; its preconditioner is kept while it serves; a
// solve that does not converge, and options PETSc refuses, stop the run in
// words; through the console the run is the same bits twice, and in uvwp-mpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "iterative/iterative_solver.hpp"
#include "model/stop.hpp"
#include "support/flow_harness.hpp"
#include "support/restart_file.hpp"
#include "support/test_support.hpp"

extern "C" void openblas_set_num_threads(int threads);

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;
using driver::Reuse;
using driver::SolverChoice;

// A 3 x 3 x 2 box whose interior nodes are moved at random by up to a fifth
// of the spacing, with a moving lid, one pressure fixed.
FlowCase distorted_box(double n) {
  FlowCase c;
  c.mesh.nx = 3;
  c.mesh.ny = 3;
  c.mesh.nz = 2;
  c.material.n = n;
  distort_unit_box(c.mesh);
  const BoxMesh& m = c.mesh;
  for (int k = 0; k <= m.nz; ++k)
    for (int j = 0; j <= m.ny; ++j)
      for (int i = 0; i <= m.nx; ++i)
        if (i == 0 || i == m.nx || j == 0 || j == m.ny || k == 0 || k == m.nz)
          for (int code = 1; code <= 3; ++code)
            c.constraints.push_back({m.node(i, j, k), code, code == 1 && j == m.ny ? 1.0 : 0.0});
  c.constraints.push_back({1, 4, 0.0});
  return c;
}

// An annular duct, axisymmetric (x the radius from 1 to 2, y the axis), one
// brick layer: no slip on both walls, the pressure 1 and 0 on the two ends,
// where the flow is along the axis.
FlowCase annulus(double n) {
  FlowCase c;
  c.icoord = 1;
  c.mesh.nx = 3;
  c.mesh.ny = 6;
  c.mesh.nz = 1;
  c.material = {1.0, n, 1.0};
  const BoxMesh& m = c.mesh;
  c.mesh.map = [m](int i, int j, int k, double& x, double& y, double& z) {
    x = 1.0 + double(i) / m.nx;
    y = 2.0 * j / m.ny;
    z = 0.1 * k;
  };
  for (int k = 0; k <= m.nz; ++k)
    for (int j = 0; j <= m.ny; ++j)
      for (int i = 0; i <= m.nx; ++i) {
        const int node = m.node(i, j, k);
        const bool wall = i == 0 || i == m.nx, end = j == 0 || j == m.ny;
        if (wall || end) c.constraints.push_back({node, 1, 0.0});
        if (wall) c.constraints.push_back({node, 2, 0.0});
        c.constraints.push_back({node, 3, 0.0});
        if (end) c.constraints.push_back({node, 4, j == 0 ? 1.0 : 0.0});
      }
  return c;
}

// Largest difference of the velocities and of the physical pressures, each
// relative to the largest of b's.
struct Difference {
  double velocity = 0.0, pressure = 0.0;
};
Difference difference(const InProcessRun& a, const InProcessRun& b) {
  const Model& m = b.model();
  Difference d;
  double v_scale = 0.0, p_scale = 0.0;
  for (int i = 1; i <= 3 * m.nnp; ++i) {
    d.velocity = std::max(d.velocity, std::abs(a.model().VEL(i) - m.VEL(i)));
    v_scale = std::max(v_scale, std::abs(m.VEL(i)));
  }
  for (int n = 1; n <= m.nnp; ++n) {
    d.pressure = std::max(d.pressure, std::abs(a.phys(n) - b.phys(n)));
    p_scale = std::max(p_scale, std::abs(b.phys(n)));
  }
  d.velocity /= v_scale;
  d.pressure /= p_scale;
  return d;
}

const iterative::IterativeSolver& iterative_of(InProcessRun& run) {
  return dynamic_cast<const iterative::IterativeSolver&>(run.solver());
}

TEST(IterativeSolver, GivesTheFrontalSolversStepsAndSteadyFields) {
  struct Case {
    const char* name;
    FlowCase flow;
    double scheme;
  };
  // The sparse solver's fields differ from the frontal solver's by up to
  // 1.2e-8 on these cases (round-off, magnified by the condition number); the
  // iterative solver's were measured within 3.4e-8, and within 8e-7 when its
  // tolerance was 10 times looser.
  constexpr double kTol = 5e-8;
  const Case cases[] = {
      {"distorted box, scheme 1", distorted_box(1.0), 1},
      {"distorted box, scheme 3", distorted_box(1.0), 3},
      {"distorted box, n = 0.5, scheme 3", distorted_box(0.5), 3},
      {"duct, n = 0.5, scheme 1", duct(6, 2, 2, 0.5), 1},
      {"axisymmetric annulus, scheme 3", annulus(1.0), 3},
      {"axisymmetric annulus, n = 0.5, scheme 1", annulus(0.5), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun frontal(c.flow, c.scheme, 10.0, 1.0, SolverChoice::Frontal, 0, Reuse::Exact);
    InProcessRun iterative(c.flow, c.scheme, 10.0, 1.0, SolverChoice::Iterative);
    // Three steps side by side, then on to the steady state.
    for (int step = 1; step <= 3; ++step) {
      frontal.run(1);
      iterative.run(1);
      const Difference d = difference(iterative, frontal);
      EXPECT_LT(d.velocity, kTol) << "step " << step;
      EXPECT_LT(d.pressure, kTol) << "step " << step;
    }
    const int steps = frontal.run(60, 1e-8);
    EXPECT_EQ(iterative.run(60, 1e-8), steps);
    const Difference d = difference(iterative, frontal);
    EXPECT_LT(d.velocity, kTol);
    EXPECT_LT(d.pressure, kTol);
    // A Newtonian fluid's matrix is the same at every step: its
    // preconditioner is built once.
    const iterative::IterativeStatistics& s = iterative_of(iterative).statistics();
    if (c.flow.material.n == 1.0) {
      EXPECT_EQ(s.preconditioner_builds, 1);
    }
    EXPECT_LT(s.preconditioner_builds, 3 + steps);
  }
}

// A power-law fluid's matrices change at every step; the preconditioner of an
// earlier one still serves them until it needs more than `rebuild_after`
// iterations, and then the next step builds its own.
TEST(IterativeSolver, KeepsItsPreconditionerWhileItConverges) {
  iterative::IterativeSettings kept, rebuilt;
  rebuilt.rebuild_after = 0;  // every step after one that iterated at all
  for (const auto& [settings, builds_all] : {std::pair{kept, false}, std::pair{rebuilt, true}}) {
    InProcessRun r(duct(6, 2, 2, 0.5), 3, 10.0, 1.0, SolverChoice::Iterative);
    r.use_solver(std::make_unique<iterative::IterativeSolver>(r.files().res, settings));
    const int steps = r.run(6);
    const iterative::IterativeStatistics& s = iterative_of(r).statistics();
    const bool kept_once = r.listing().find(" iterations, the preconditioner kept\n") != std::string::npos;
    if (builds_all) {
      EXPECT_EQ(s.preconditioner_builds, steps);
      EXPECT_FALSE(kept_once);
    } else {
      EXPECT_LT(s.preconditioner_builds, steps);
      EXPECT_TRUE(kept_once);
    }
  }
}

TEST(IterativeSolver, StopsTheRunInWordsWhenItCannotSolve) {
  struct Case {
    const char* name;
    iterative::IterativeSettings settings;
    const char* words;
  };
  iterative::IterativeSettings few;
  few.most_iterations = 2;
  iterative::IterativeSettings unknown;
  unknown.options = "-pc_type no_such_preconditioner";
  // One Jacobi sweep a pass does not reduce these residuals.
  iterative::IterativeSettings stalling;
  stalling.options = "-ksp_type preonly -pc_type jacobi";
  const Case cases[] = {
      {"too few iterations", few,
       "  the iterative solver did not converge on this step: the iterations reached their bound of 2 after "
       "2 "
       "iterations, |b - A x| = "},
      {"a residual that stops falling", stalling,
       "  the iterative solver did not converge on this step: the residual stopped falling at "},
      {"options PETSc refuses", unknown, "  the iterative solver stopped in the set-up: PETSc failed in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(distorted_box(1.0), 3, 10.0, 1.0, SolverChoice::Iterative);
    run.use_solver(std::make_unique<iterative::IterativeSolver>(run.files().res, c.settings));
    EXPECT_THROW(run.run(1), RunStop);
    EXPECT_NE(run.listing().find(c.words), std::string::npos) << run.listing();
  }
}

// The BLAS splits its sums of more than 10 000 terms over its threads: the
// solve runs it on one, whatever the run's threads.
TEST(IterativeSolver, GivesTheSameBitsForAnyThreads) {
  std::vector<double> solution[2];
  for (const int threads : {1, 4}) {
    openblas_set_num_threads(threads);
    InProcessRun run(lid_box(14, 14, 14), 3, 10.0, 1.0, SolverChoice::Iterative, threads);
    run.run(2);
    const Model& m = run.model();
    ASSERT_GT(m.neq, 10000);
    solution[threads == 1 ? 0 : 1].assign(&m.VEL(1), &m.VEL(1) + m.neq);
  }
  EXPECT_EQ(solution[0], solution[1]);
}

// The 3D square-to-square 4:1 contraction as a MESHGEN file: the inlet duct
// (x from -4 to 0) of section 4 x 4, the outlet duct (x from 0 to 4) of section
// 1 x 1 on its axis, on 8 x 8 bricks across the inlet (3, 2, 3 each way: the
// outlet's 2 x 2 in the middle) and 8 along each duct; the plug u = 1 on the
// inlet, no slip on the walls, p = 0 and no tangential velocity on the
// outlet. Its systems are conditioned so badly (the direct solvers' fields
// differ by some 1e-6) that GMRES's estimate of its residual leaves the true
// residual far above round-off.
std::string contraction_mesh() {
  constexpr int kX = 17, kS = 9;  // node lines along x, and across
  const double side[kS] = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0};
  const auto in_outlet = [](int j) { return j >= 3 && j <= 5; };
  const auto inside_outlet = [](int j) { return j == 4; };
  std::vector<int> number(kX * kS * kS, 0);
  const auto at = [&](int i, int j, int k) -> int& {
    return number[static_cast<std::size_t>((i * kS + j) * kS + k)];
  };
  std::string text;
  char line[160];
  int nodes = 0;
  for (int i = 0; i < kX; ++i)
    for (int j = 0; j < kS; ++j)
      for (int k = 0; k < kS; ++k) {
        if (i > 8 && !(in_outlet(j) && in_outlet(k))) continue;
        at(i, j, k) = ++nodes;
        std::snprintf(line, sizeof line, "ND %7d %22.14E %22.14E %22.14E\n", nodes, 0.5 * i - 4.0, side[j],
                      side[k]);
        text += line;
      }
  // A brick's corners (along x, y, z) in the program's order.
  constexpr int kCorner[8][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1},
                                 {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}};
  int elements = 0;
  for (int i = 0; i + 1 < kX; ++i)
    for (int j = 0; j + 1 < kS; ++j)
      for (int k = 0; k + 1 < kS; ++k) {
        if (i >= 8 && !(in_outlet(j) && in_outlet(j + 1) && in_outlet(k) && in_outlet(k + 1))) continue;
        std::snprintf(line, sizeof line, "EL %d BRK8 0 8", ++elements);
        text += line;
        for (const auto& d : kCorner)
          text.append(" ").append(std::to_string(at(i + d[0], j + d[1], k + d[2])));
        text += "\n";
      }
  for (int i = 0; i < kX; ++i)
    for (int j = 0; j < kS; ++j)
      for (int k = 0; k < kS; ++k) {
        const int n = at(i, j, k);
        if (n == 0) continue;
        // Along the inlet duct its four sides; from the step on, all but the
        // outlet's inside.
        const bool wall =
            i < 8 ? j == 0 || j == kS - 1 || k == 0 || k == kS - 1 : !(inside_outlet(j) && inside_outlet(k));
        const bool inlet = i == 0 && !wall, outlet = i == kX - 1 && !wall;
        if (!wall && !inlet && !outlet) continue;
        for (int a = 0; a < 3; ++a) {
          if (outlet && a == 0) continue;  // the outflow's u is free
          std::snprintf(line, sizeof line, "VND%8d%s %16.8E\n", n,
                        a == 0   ? "VX"
                        : a == 1 ? "VY"
                                 : "VZ",
                        inlet && a == 0 ? 1.0 : 0.0);
          text += line;
        }
      }
  for (int j = 3; j <= 5; ++j)
    for (int k = 3; k <= 5; ++k) {
      std::snprintf(line, sizeof line, "NPRND %5d%20.12E\n", at(kX - 1, j, k), 0.0);
      text += line;
    }
  return text;
}

// The unknowns u, v, w of every node, then p (4 nnp of them), from a run's
// restart file.
std::vector<double> restart_values(const fs::path& file, std::size_t nnp) {
  const std::string content = read_file(file);
  const std::size_t at = values_at(content);
  std::vector<double> v(4 * nnp);
  if (at < 6 || at + v.size() * sizeof(double) > content.size()) return {};
  std::memcpy(v.data(), content.data() + at, v.size() * sizeof(double));
  return v;
}

// On the contraction every step converges (GMRES's breakdown with its true
// residual still above round-off stopped both runs), and the fields after six
// steps are as far from the sparse solver's as the frontal solver's are:
// as close as the condition of these systems lets any solver come.
TEST(IterativeRun, SolvesTheContractionsStepsAsTheDirectSolvers) {
  const std::string mesh = contraction_mesh();
  constexpr std::size_t kNodes = 801;
  for (const char* n : {"1", "0.5"}) {
    SCOPED_TRACE(std::string("n = ") + n);
    std::vector<double> fields[3];
    const char* solvers[3] = {"sparse", "frontal", "iterative"};
    std::string iterative_res;
    for (int s = 0; s < 3; ++s) {
      TempDir dir;
      write_file(dir / "c.mgn", mesh);
      const RunResult r =
          run_program(dir.path(), "",
                      std::string("--solver=") + solvers[s] +
                          " --mesh c.mgn --scale 1 --data input.dat --steps 6 --dt 10 --alpha 1 "
                          "--scheme 3 --material K=1,n=" +
                          n + " --nprint 1");
      ASSERT_EQ(r.status, 0) << solvers[s] << "\n" << r.out << read_file(dir / "res.txt");
      fields[s] = restart_values(dir / "restart.uvwp", kNodes);
      if (s == 2) iterative_res = read_file(dir / "res.txt");
    }
    const std::size_t nnp = kNodes;
    for (const auto& f : fields) ASSERT_EQ(f.size(), 4 * nnp);
    // Largest differences from the sparse solver's, relative to its largest
    // velocity and pressure.
    const auto distance = [&](const std::vector<double>& a) {
      double du = 0.0, dp = 0.0, u = 0.0, p = 0.0;
      for (std::size_t i = 0; i < 4 * nnp; ++i) {
        const double d = std::abs(a[i] - fields[0][i]), v = std::abs(fields[0][i]);
        if (i < 3 * nnp) {
          du = std::max(du, d);
          u = std::max(u, v);
        } else {
          dp = std::max(dp, d);
          p = std::max(p, v);
        }
      }
      return std::pair{du / u, dp / p};
    };
    const auto [frontal_u, frontal_p] = distance(fields[1]);
    const auto [iterative_u, iterative_p] = distance(fields[2]);
    std::fprintf(stderr, "DIST frontal %.3e %.3e iterative %.3e %.3e\n", frontal_u, frontal_p, iterative_u,
                 iterative_p);
    // Measured: the frontal solver's 2.4e-6 and 6.4e-6 (n = 1), 3.1e-6 and
    // 4.6e-6 (n = 0.5); the iterative solver's 2.6e-6 and 5.4e-6, 3.3e-6 and
    // 5.0e-6.
    EXPECT_LT(iterative_u, 2 * frontal_u);
    EXPECT_LT(iterative_p, 2 * frontal_p);
    EXPECT_EQ(iterative_res.find("did not converge"), std::string::npos) << iterative_res;
  }
}

// A run of the bundled channel through the console.
struct ChannelRun {
  TempDir dir;
  RunResult result;
  // The program with `arguments`, or the whole shell `command` when given.
  explicit ChannelRun(const std::string& arguments, const std::string& command = "") {
    fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
    const std::string answers = "channel.msh\n1\ninput.dat\n3\n1.0\n1\n3\n";
    result = command.empty() ? run_program(dir.path(), answers, arguments)
                             : run_command(dir.path(), command, answers);
  }
  std::vector<double> pressures() const {
    std::vector<double> p;
    const auto lines = read_lines(dir / "tecpGraph.dat");
    for (std::size_t i = 6; i < 6 + 275 && i < lines.size(); ++i)
      p.push_back(std::stod(lines[i].substr(112)));
    return p;
  }
};

TEST(IterativeRun, ThroughTheConsoleSolvesAsTheFrontalSolverTheSameBitsTwice) {
  ChannelRun iterative("--solver=iterative");
  ASSERT_EQ(iterative.result.status, 0) << iterative.result.out;
  const std::string res = read_file(iterative.dir / "res.txt");
  EXPECT_NE(res.find("  iterative solver PETSc 3."), std::string::npos) << res;
  EXPECT_NE(
      res.find(": fgmres preconditioned by fieldsplit, blocks of 4 unknowns; 1100 equations, 160 elements"),
      std::string::npos)
      << res;
  ChannelRun frontal("");
  ASSERT_EQ(frontal.result.status, 0) << frontal.result.out;
  const std::vector<double> pi = iterative.pressures(), pf = frontal.pressures();
  ASSERT_EQ(pi.size(), 275u);
  ASSERT_EQ(pf.size(), pi.size());
  double scale = 0.0;
  for (double p : pf) scale = std::max(scale, std::abs(p));
  for (std::size_t i = 0; i < pi.size(); ++i) EXPECT_NEAR(pi[i], pf[i], 2e-7 * scale) << "node " << i + 1;

  ChannelRun again("--solver=iterative");
  ASSERT_EQ(again.result.status, 0) << again.result.out;
  EXPECT_EQ(read_file(again.dir / "tecpGraph.dat"), read_file(iterative.dir / "tecpGraph.dat"));

  // uvwp-mpi runs PETSc on rank 0 alone, the same bits, and ends after MPI has.
  const std::string mpirun = UVWP_MPIRUN;
  if (!mpirun.empty() && std::system(("'" + mpirun + "' --version > /dev/null 2>&1").c_str()) == 0) {
    ChannelRun parallel(
        "",
        "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ASAN_OPTIONS=detect_leaks=0 "
        "timeout 300 '" +
            mpirun + "' --allow-run-as-root --oversubscribe -np 2 '" + UVWP_MPI_BINARY +
            "' --solver=iterative");
    ASSERT_EQ(parallel.result.status, 0) << parallel.result.out;
    EXPECT_EQ(read_file(parallel.dir / "tecpGraph.dat"), read_file(iterative.dir / "tecpGraph.dat"));
  }

  // PETSc's options pass through: the kept factorisation of a Newtonian fluid
  // solves a later step in one iteration.
  ChannelRun direct("--solver=iterative --petsc=\"-pc_type lu\"");
  ASSERT_EQ(direct.result.status, 0) << direct.result.out;
  EXPECT_NE(
      read_file(direct.dir / "res.txt").find("  iterative solver: 1 iteration, the preconditioner kept\n"),
      std::string::npos);
}

}  // namespace
}  // namespace uvwp::testing
