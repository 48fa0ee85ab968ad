// The cost of one solve with the frontal solver's kept factors (a forward
// pass over the kept multipliers, a back-substitution over the equation
// records), the step a lagged run's Krylov iteration repeats: a power-law
// duct's first step factorises and keeps its factors, then the solve is
// timed again and again, in wall and CPU seconds.
//
//   build/bench_pass [--passes=N] [--threads=N] [MESH]
//
// A MESH is NXxNYxNZ (elements, numbered with x fastest); 30x20x12 without one.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "platform/available_cpus.hpp"
#include "support/flow_harness.hpp"

namespace {

using uvwp::testing::FlowCase;
using uvwp::testing::InProcessRun;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The benchmark proper; main() turns an exception (a value std::stoi cannot
// read, a run that stops) into words and a failing status.
int bench(int argc, char** argv) {
  int passes = 20, threads = 0, nx = 30, ny = 20, nz = 12;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.rfind("--passes=", 0) == 0) {
      passes = std::max(1, std::stoi(arg.substr(9)));
    } else if (arg.rfind("--threads=", 0) == 0) {
      threads = std::stoi(arg.substr(10));
    } else if (std::sscanf(arg.c_str(), "%dx%dx%d", &nx, &ny, &nz) != 3 || nx < 1 || ny < 1 || nz < 1) {
      std::fprintf(stderr, "usage: %s [--passes=N] [--threads=N] [NXxNYxNZ]\n", argv[0]);
      return 2;
    }
  }
  InProcessRun run(uvwp::testing::duct(nx, ny, nz, 0.5), 3.0, 10.0, 1.0, uvwp::driver::SolverChoice::Frontal,
                   threads, uvwp::driver::Reuse::Lagged);
  run.run(1);
  uvwp::solver::LinearSystem& solver = run.solver();
  if (!solver.has_kept_factors()) {
    std::fprintf(stderr, "the solver keeps no factors\n");
    return 1;
  }
  const int neq = run.model().neq;
  std::vector<double> r(static_cast<std::size_t>(neq)), z(r.size());
  for (int i = 0; i < neq; ++i) r[static_cast<std::size_t>(i)] = 1.0 + 1e-3 * (i % 97);
  std::vector<double> wall;
  const double cpu0 = cpu_seconds();
  for (int p = 0; p < passes; ++p) {
    const auto t0 = std::chrono::steady_clock::now();
    solver.solve_with_kept_factors(r, z);
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double cpu = cpu_seconds() - cpu0;
  std::sort(wall.begin(), wall.end());
  double sum = 0.0;
  for (double w : wall) sum += w;
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("%dx%dx%d (%d equations), %d threads: %d solves with the kept factors\n", nx, ny, nz, neq,
              uvwp::platform::threads_for(threads), passes);
  std::printf("  per solve: mean %.4f s, median %.4f s, least %.4f s wall; %.4f CPU s; peak %.0f MB\n",
              sum / passes, wall[wall.size() / 2], wall.front(), cpu / passes, double(u.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return bench(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
