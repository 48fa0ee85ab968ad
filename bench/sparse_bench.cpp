// The sparse solver at scale, one case per process so that each peak memory
// is its own (getrusage). OpenBLAS uses every core unless OPENBLAS_NUM_THREADS
// says otherwise.
//
//   build/bench_sparse ratio NX NY NZ   one uvwp step (element matrices, assembly,
//                                       analysis, factorisation, solve, recovery) on
//                                       a lid-driven box against a standalone MUMPS
//                                       run with its defaults (analysis,
//                                       factorisation, solve) on the same assembled
//                                       matrix, in a child process
//   build/bench_sparse newtonian N      20 steps of a Newtonian fluid on an N³ box
//   build/bench_sparse powerlaw N       a power-law fluid (n = 0.5) on an N³ box
//                                       until du < 1e-10 (at most 100 steps)
//   build/bench_sparse step N           one step on an N³ box
//
// bench/sparse_bench.sh runs the table given in bench/README.md.
#include <dmumps_c.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/solver_advice.hpp"
#include "model/stop.hpp"
#include "platform/available_cpus.hpp"
#include "sparse/sparse_solver.hpp"
#include "support/flow_harness.hpp"

namespace {

using uvwp::testing::FlowCase;
using uvwp::testing::InProcessRun;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double peak_gb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / (1024.0 * 1024.0);
}

// A lid-driven box: the top face moves along x, the other faces hold still,
// one pressure is fixed.
FlowCase box(int nx, int ny, int nz, double n) {
  FlowCase c;
  c.mesh.nx = nx;
  c.mesh.ny = ny;
  c.mesh.nz = nz;
  c.material.n = n;
  c.mesh.map = [=](int i, int j, int k, double& x, double& y, double& z) {
    x = double(i) / nx;
    y = double(j) / ny;
    z = double(k) / nz;
  };
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const bool wall = i == 0 || i == nx || j == 0 || j == ny || k == 0 || k == nz;
        if (!wall) continue;
        const int node = c.mesh.node(i, j, k);
        c.constraints.push_back({node, 1, (k == nz) ? 1.0 : 0.0});
        c.constraints.push_back({node, 2, 0.0});
        c.constraints.push_back({node, 3, 0.0});
      }
  c.constraints.push_back({c.mesh.node(0, 0, 0), 4, 0.0});
  return c;
}

const uvwp::sparse::SparseSolver& sparse_of(InProcessRun& run) {
  return dynamic_cast<const uvwp::sparse::SparseSolver&>(run.solver());
}

// MUMPS alone on the matrix of uvwp's step (as the sparse solver gave it
// to MUMPS): a fresh instance with MUMPS's defaults (its automatic ordering,
// maximum transversal and scaling), analysis, factorisation and solve, in a
// child process of its own so that its peak memory is its own.
struct Assembled {
  int n = 0;
  std::vector<int> irn, jcn;
  std::vector<double> a;
};

struct Alone {
  double seconds = 0.0, entries = 0.0, peak_gb = 0.0;
  double phase[3] = {0.0, 0.0, 0.0};  // analysis, factorisation, solve
  double flops = 0.0;                 // of the factorisation
  int ordering = -1, memory_mb = 0;
};

Alone standalone_mumps(const Assembled& in) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Alone r;
    const Clock::time_point t0 = Clock::now();
    std::vector<int> irn(in.irn), jcn(in.jcn);
    std::vector<double> a(in.a);
    const int n = in.n;
    std::vector<double> rhs(static_cast<std::size_t>(n), 1.0);
    DMUMPS_STRUC_C id{};
    id.par = 1;
    id.sym = 0;
    id.comm_fortran = -987654;
    id.job = -1;
    dmumps_c(&id);
    id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
    id.icntl[3] = 0;
    id.n = n;
    id.nnz = static_cast<std::int64_t>(irn.size());
    id.irn = irn.data();
    id.jcn = jcn.data();
    id.a = a.data();
    id.rhs = rhs.data();
    id.nrhs = 1;
    id.lrhs = n;
    for (int job : {1, 2, 3}) {
      id.job = job;
      const Clock::time_point tj = Clock::now();
      dmumps_c(&id);
      r.phase[job - 1] = seconds_since(tj);
      if (id.infog[0] < 0) {
        std::fprintf(stderr, "standalone MUMPS: INFOG(1) = %d\n", id.infog[0]);
        _exit(1);
      }
    }
    r.seconds = seconds_since(t0);
    r.ordering = id.infog[6];
    r.entries = id.infog[28] >= 0 ? id.infog[28] : -1e6 * id.infog[28];
    r.memory_mb = id.infog[21];
    r.flops = id.rinfog[2];
    r.peak_gb = peak_gb();
    if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Alone r;
  const bool got = read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!got || status != 0) throw std::runtime_error("standalone MUMPS failed");
  return r;
}

void report(const char* what, int nx, int ny, int nz, InProcessRun& run, int steps, double t) {
  const auto& s = sparse_of(run).statistics();
  std::printf(
      "%-9s %2dx%2dx%2d  %7d equations  %3d steps  %3d factorisations  %8.1f s  factor %.3g entries%s, %d MB "
      " peak %.2f GB\n",
      what, nx, ny, nz, 4 * run.model().nnp, steps, sparse_of(run).factorisations(), t, s.entries,
      s.on_disk ? " on disk" : "", s.memory_mb, peak_gb());
}

}  // namespace

// An exception ends the benchmark, with its message, as it should a program run by hand.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  const std::vector<std::string> a(argv + 1, argv + argc);
  auto count = [&](std::size_t i) { return i < a.size() ? std::atoi(a[i].c_str()) : 0; };
  const std::string mode = a.empty() ? "" : a[0];
  const int nx = count(1), ny = a.size() > 3 ? count(2) : nx, nz = a.size() > 3 ? count(3) : nx;
  if (nx < 1) {
    std::fprintf(stderr, "usage: bench_sparse ratio NX NY NZ | newtonian N | powerlaw N | step N\n");
    return 2;
  }
  const uvwp::driver::SolverChoice sparse = uvwp::driver::SolverChoice::Sparse;
  // OPENBLAS_NUM_THREADS, when set, is the run's --threads (and so MUMPS
  // alone's, in the forked child).
  const char* blas_threads = std::getenv("OPENBLAS_NUM_THREADS");
  const int threads = blas_threads ? std::atoi(blas_threads) : 0;
  if (mode == "ratio") {
    // The machine may be shared: each is measured alternately, five times on
    // meshes below 50 000 equations and twice above, and the fastest time of
    // each counts. Before MUMPS runs alone, the step's matrix is kept and the
    // run (with its factor) is ended.
    double t_uvwp = 1e300, t_in_mumps = 0.0, peak_uvwp = 0.0, phase[3] = {0.0, 0.0, 0.0};
    uvwp::sparse::FactorStatistics stats;
    Alone alone;
    alone.seconds = 1e300;
    const int rounds = 4 * (nx + 1) * (ny + 1) * (nz + 1) < 50000 ? 5 : 2;
    for (int round = 0; round < rounds; ++round) {
      auto run = std::make_unique<InProcessRun>(box(nx, ny, nz, 1.0), 3.0, 1.0, 1.0, sparse, threads);
      const Clock::time_point t0 = Clock::now();
      run->run(1);
      const double t = seconds_since(t0);
      if (round == 0) peak_uvwp = peak_gb();
      const auto& s = sparse_of(*run).statistics();
      if (t < t_uvwp) {
        t_uvwp = t;
        t_in_mumps = s.analysis_seconds + s.factorisation_seconds + s.solve_seconds;
        phase[0] = s.analysis_seconds;
        phase[1] = s.factorisation_seconds;
        phase[2] = s.solve_seconds;
      }
      stats = s;
      const auto in = sparse_of(*run).assembled_input();
      const Assembled matrix{s.equations, in.irn, in.jcn, in.a};
      run.reset();
      const Alone r = standalone_mumps(matrix);
      if (r.seconds < alone.seconds) alone = r;
    }
    std::printf(
        "ratio     %2dx%2dx%2d  %7d equations  %2d threads  uvwp step %7.2f s (MUMPS in it %7.2f s, %d "
        "analyses)  "
        "MUMPS alone %7.2f s  ratio %.2f\n"
        "          factor entries %.3g (ordering %d) against %.3g (ordering %d): %.2f; "
        "MUMPS memory %d MB against %d MB: %.2f; peak %.2f GB against %.2f GB: %.2f\n",
        nx, ny, nz, stats.equations, threads > 0 ? threads : uvwp::platform::threads_for(0), t_uvwp,
        t_in_mumps, stats.analyses, alone.seconds, t_uvwp / alone.seconds, stats.entries, stats.ordering,
        alone.entries, alone.ordering, stats.entries / alone.entries, stats.memory_mb, alone.memory_mb,
        double(stats.memory_mb) / alone.memory_mb, peak_uvwp, alone.peak_gb, peak_uvwp / alone.peak_gb);
    std::printf(
        "          analysis, factorisation, solve: %.2f, %.2f, %.2f s against %.2f, %.2f, %.2f s; "
        "factorisation operations %.3g against %.3g: %.2f\n",
        phase[0], phase[1], phase[2], alone.phase[0], alone.phase[1], alone.phase[2], stats.flops,
        alone.flops, stats.flops / alone.flops);
  } else if (mode == "agreement") {
    // The sparse solver's unknowns on 1 and 15 threads against each other and
    // against the frontal solver's, after 3 steps of scheme 3 (dt 10) on the
    // lid-driven box and on a wavy slit (4 x 6 bricks, a wave of 0.25), as
    // the largest difference relative to the largest unknown, per block.
    uvwp::testing::Slit slit;
    slit.nx = 4;
    slit.ny = 6;
    slit.wave = 0.25;
    slit.v_free = true;
    struct Case {
      const char* name;
      FlowCase flow;
    };
    const Case cases[] = {{"box", box(nx, ny, nz, 1.0)}, {"wavy slit", slit.flow_case()}};
    for (const Case& c : cases) {
      auto unknowns = [&](uvwp::driver::SolverChoice solver, int threads) {
        InProcessRun run(c.flow, 3.0, 10.0, 1.0, solver, threads);
        run.run(3);
        const uvwp::Model& m = run.model();
        return std::vector<double>(&m.VEL(1), &m.VEL(1) + 4 * m.nnp);
      };
      const std::vector<double> frontal = unknowns(uvwp::driver::SolverChoice::Frontal, 1);
      const std::vector<double> one = unknowns(sparse, 1), many = unknowns(sparse, 15);
      const std::size_t nv = frontal.size() / 4 * 3;
      auto diff = [&](const std::vector<double>& a, const std::vector<double>& b, std::size_t from,
                      std::size_t to) {
        double d = 0.0, scale = 0.0;
        for (std::size_t i = from; i < to; ++i) {
          d = std::max(d, std::abs(a[i] - b[i]));
          scale = std::max(scale, std::abs(b[i]));
        }
        return d / scale;
      };
      std::printf(
          "agreement %-10s sparse 1 vs 15 threads: velocity %.2g pressure %.2g; "
          "sparse (15) vs frontal: velocity %.2g pressure %.2g\n",
          c.name, diff(one, many, 0, nv), diff(one, many, nv, frontal.size()), diff(many, frontal, 0, nv),
          diff(many, frontal, nv, frontal.size()));
    }
  } else if (mode == "costs") {
    // Both solvers' estimated operations on the box's pattern (nodes numbered
    // across, u v w p of node n at n, n + nnp, n + 2 nnp, n + 3 nnp), and what
    // the estimate took.
    uvwp::testing::BoxMesh mesh;
    mesh.nx = nx;
    mesh.ny = ny;
    mesh.nz = nz;
    const uvwp::solver::ElementPattern pattern = uvwp::testing::box_pattern(mesh);
    const Clock::time_point t0 = Clock::now();
    const uvwp::driver::SolverCosts c =
        uvwp::driver::estimate_costs(pattern, 1 << 30, uvwp::driver::ElementOrder::Automatic);
    const double took = seconds_since(t0);
    const Clock::time_point t1 = Clock::now();
    const double grouped = uvwp::sparse::estimate_grouped_operations(pattern);
    std::printf(
        "costs     %2dx%2dx%2d  %7d equations  frontal %.3g operations, sparse %.3g (%.2f s to estimate); "
        "grouped %.3g, %.2f of it (%.2f s)\n",
        nx, ny, nz, pattern.neq, c.frontal, c.sparse, took, grouped, grouped / c.sparse, seconds_since(t1));
  } else if (mode == "newtonian" || mode == "step") {
    const int steps = mode == "step" ? 1 : 20;
    InProcessRun run(box(nx, ny, nz, 1.0), 3.0, 1.0, 1.0, sparse);
    const Clock::time_point t0 = Clock::now();
    try {
      run.run(steps);
    } catch (const uvwp::RunStop&) {
      const std::string res = run.listing();
      std::printf("%s %dx%dx%d stopped:\n%s\n", mode.c_str(), nx, ny, nz,
                  res.substr(res.rfind("iteration no.")).c_str());
      return 1;
    }
    report(mode.c_str(), nx, ny, nz, run, steps, seconds_since(t0));
  } else if (mode == "powerlaw") {
    InProcessRun run(box(nx, ny, nz, 0.5), 3.0, 10.0, 1.0, sparse);
    const Clock::time_point t0 = Clock::now();
    const int steps = run.run(100, 1e-10);
    report(mode.c_str(), nx, ny, nz, run, steps, seconds_since(t0));
    std::printf("          last du = %.3g\n", run.last_change().du);
  } else {
    std::fprintf(stderr, "bench_sparse: unknown mode %s\n", mode.c_str());
    return 2;
  }
  return 0;
}
