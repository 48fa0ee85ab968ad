// The iterative solver against the sparse one, each whole run in a process of
// its own so that each peak memory is its own (wait4's rusage):
//
//   build/bench_iterative CASE M N [STEPS [PETSC OPTIONS]]
//
// CASE box: a lid-driven M³ box; CASE taper: a square duct of section 4 × 4
// narrowing to 1 × 1 (4:1) over its middle third, 3M bricks long and M across,
// a plug inlet u = 1, no slip on the walls, the pressure 0 on the outlet.
// N is the power-law index (K = 1, rho = 1), scheme 3, dt 10, alpha 1; the
// run stops at du < 1e-8 or after STEPS steps (default 30). Each solver's
// line gives its wall and CPU seconds, its peak memory, the steps, the
// iterative solver's iterations per step and how far its pressure drop and
// velocities are from the sparse solver's. PETSC OPTIONS go to the iterative
// solver (as --petsc does).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "iterative/iterative_solver.hpp"
#include "model/stop.hpp"
#include "support/flow_harness.hpp"

namespace {

using uvwp::driver::SolverChoice;
using uvwp::testing::FlowCase;
using uvwp::testing::InProcessRun;
using Clock = std::chrono::steady_clock;

FlowCase box(int m, double n) {
  FlowCase c = uvwp::testing::lid_box(m, m, m);
  c.material = {1.0, n, 1.0};
  return c;
}

// Half the section at x: 2 up to x = 4, 0.5 from x = 8, straight between.
double half_section(double x) { return x <= 4.0 ? 2.0 : x >= 8.0 ? 0.5 : 2.0 - 1.5 * (x - 4.0) / 4.0; }

FlowCase taper(int m, double n) {
  FlowCase c;
  c.mesh.nx = 3 * m;
  c.mesh.ny = c.mesh.nz = m;
  c.material = {1.0, n, 1.0};
  c.mesh.map = [=](int i, int j, int k, double& x, double& y, double& z) {
    x = 12.0 * i / (3 * m);
    const double h = half_section(x);
    y = h * (2.0 * j / m - 1.0);
    z = h * (2.0 * k / m - 1.0);
  };
  const int nx = 3 * m;
  for (int k = 0; k <= m; ++k)
    for (int j = 0; j <= m; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int node = c.mesh.node(i, j, k);
        const bool wall = j == 0 || j == m || k == 0 || k == m;
        if (wall || i == 0) c.constraints.push_back({node, 1, wall ? 0.0 : 1.0});
        if (wall || i == 0 || i == nx) {
          c.constraints.push_back({node, 2, 0.0});
          c.constraints.push_back({node, 3, 0.0});
        }
        if (i == nx) c.constraints.push_back({node, 4, 0.0});
      }
  return c;
}

struct Outcome {
  double wall = 0.0;
  int steps = 0;
  double drop = 0.0;  // the mean inlet pressure minus the mean outlet pressure
  double velocity_difference = 0.0;
  double iterations_per_step = 0.0;
  int builds = 0;
};

// The mean physical pressure of the nodes with i = 0 minus those with i = nx.
double pressure_drop(const InProcessRun& run, const FlowCase& c) {
  double in = 0.0, out = 0.0;
  int count = 0;
  for (int k = 0; k <= c.mesh.nz; ++k)
    for (int j = 0; j <= c.mesh.ny; ++j, ++count) {
      in += run.phys(c.mesh.node(0, j, k));
      out += run.phys(c.mesh.node(c.mesh.nx, j, k));
    }
  return (in - out) / count;
}

// The run in a child process; its outcome comes back through a pipe, its
// velocities through a file for the comparison.
Outcome run_child(const FlowCase& c, SolverChoice solver, int steps, const std::string& petsc,
                  const std::string& velocities, rusage& usage) {
  int fd[2];
  if (pipe(fd) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    Outcome o;
    {
      const auto t0 = Clock::now();
      InProcessRun run(c, 3.0, 10.0, 1.0, solver, 0, uvwp::driver::Reuse::Lagged);
      if (solver == SolverChoice::Iterative) {
        uvwp::iterative::IterativeSettings s;
        s.options = petsc;
        run.use_solver(std::make_unique<uvwp::iterative::IterativeSolver>(run.files().res, s));
      }
      try {
        o.steps = run.run(steps, 1e-8);
      } catch (const uvwp::RunStop&) {
        const std::string listing = run.listing();
        std::printf("  the run stopped:\n%s",
                    listing.substr(listing.size() > 600 ? listing.size() - 600 : 0).c_str());
        std::fflush(stdout);
        _exit(1);
      }
      o.wall = std::chrono::duration<double>(Clock::now() - t0).count();
      o.drop = pressure_drop(run, c);
      const uvwp::Model& m = run.model();
      if (solver == SolverChoice::Iterative) {
        const auto& it = dynamic_cast<const uvwp::iterative::IterativeSolver&>(run.solver());
        o.iterations_per_step = double(it.statistics().total_iterations) / o.steps;
        o.builds = it.statistics().preconditioner_builds;
        std::vector<double> ref(static_cast<std::size_t>(3 * m.nnp));
        if (FILE* f = std::fopen(velocities.c_str(), "rb")) {
          if (std::fread(ref.data(), sizeof(double), ref.size(), f) == ref.size()) {
            double diff = 0.0, scale = 0.0;
            for (int i = 1; i <= 3 * m.nnp; ++i) {
              diff = std::max(diff, std::abs(m.VEL(i) - ref[static_cast<std::size_t>(i - 1)]));
              scale = std::max(scale, std::abs(ref[static_cast<std::size_t>(i - 1)]));
            }
            o.velocity_difference = diff / scale;
          }
          std::fclose(f);
        }
      } else if (FILE* f = std::fopen(velocities.c_str(), "wb")) {
        std::fwrite(&m.VEL(1), sizeof(double), static_cast<std::size_t>(3 * m.nnp), f);
        std::fclose(f);
      }
    }
    if (write(fd[1], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) _exit(2);
    _exit(0);
  }
  close(fd[1]);
  Outcome o;
  const bool read_all = read(fd[0], &o, sizeof o) == static_cast<ssize_t>(sizeof o);
  close(fd[0]);
  int status = 0;
  wait4(pid, &status, 0, &usage);
  if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("  the run failed (status %d)\n", status);
    std::exit(1);
  }
  return o;
}

double cpu_seconds(const rusage& u) {
  return double(u.ru_utime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_stime.tv_usec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s box|taper M N [STEPS [PETSC OPTIONS]]\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const int m = std::atoi(argv[2]);
  const double n = std::atof(argv[3]);
  const int steps = argc > 4 ? std::atoi(argv[4]) : 30;
  const std::string petsc = argc > 5 ? argv[5] : "";
  const FlowCase c = kind == "taper" ? taper(m, n) : box(m, n);
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string velocities = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
                                 "/uvwp-iterative-bench-" + std::to_string(getpid()) + ".vel";
  std::printf("%s m = %d (%d equations), n = %g, scheme 3, dt 10, to du < 1e-8 or %d steps\n", kind.c_str(),
              m, 4 * c.mesh.nodes(), n, steps);
  std::fflush(stdout);
  const char* skip_sparse = std::getenv("UVWP_BENCH_NO_SPARSE");
  Outcome sparse;
  if (skip_sparse == nullptr) {
    rusage u{};
    sparse = run_child(c, SolverChoice::Sparse, steps, "", velocities, u);
    std::printf("  sparse     %8.2f s wall %8.2f s CPU %6.2f GB  %3d steps                        dP %.10e\n",
                sparse.wall, cpu_seconds(u), double(u.ru_maxrss) / (1024.0 * 1024.0), sparse.steps,
                sparse.drop);
  }
  std::fflush(stdout);
  rusage u{};
  const Outcome it = run_child(c, SolverChoice::Iterative, steps, petsc, velocities, u);
  std::printf("  iterative  %8.2f s wall %8.2f s CPU %6.2f GB  %3d steps %6.1f its/step %3d PC  dP %.10e",
              it.wall, cpu_seconds(u), double(u.ru_maxrss) / (1024.0 * 1024.0), it.steps,
              it.iterations_per_step, it.builds, it.drop);
  if (skip_sparse == nullptr)
    std::printf("  (%.1e in dP, %.1e in u; %.1f times faster)",
                std::abs(it.drop - sparse.drop) / std::abs(sparse.drop), it.velocity_difference,
                sparse.wall / it.wall);
  std::printf("\n");
  std::remove(velocities.c_str());
  return 0;
}
