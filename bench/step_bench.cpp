// Speed of one time step (element matrices, frontal assembly and elimination,
// back-substitution, recovery) on box meshes of growing size. The frontal
// elimination dominates: its cost grows with the number of equations times
// the square of the front width.
//
//   build/bench_step --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "support/flow_harness.hpp"

namespace {

using uvwp::testing::FlowCase;
using uvwp::testing::InProcessRun;

FlowCase box(int nx, int ny, int nz) {
  FlowCase c;
  c.mesh.nx = nx;
  c.mesh.ny = ny;
  c.mesh.nz = nz;
  c.mesh.map = [=](int i, int j, int k, double& x, double& y, double& z) {
    x = double(i) / nx;
    y = double(j) / ny;
    z = double(k) / nz;
  };
  // A lid-driven box: the top face moves along x, the other faces hold still.
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const bool wall = i == 0 || i == nx || j == 0 || j == ny || k == 0 || k == nz;
        if (!wall) continue;
        const int n = c.mesh.node(i, j, k);
        c.constraints.push_back({n, 1, (k == nz) ? 1.0 : 0.0});
        c.constraints.push_back({n, 2, 0.0});
        c.constraints.push_back({n, 3, 0.0});
      }
  c.constraints.push_back({c.mesh.node(0, 0, 0), 4, 0.0});
  return c;
}

void BM_TimeStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  InProcessRun run(box(n, n, n), 1.0, 1.0, 1.0);
  run.run(1);  // the first step also writes the shape-function cache
  for (auto _ : state) run.run(1);
  state.counters["equations"] = 4.0 * (n + 1) * (n + 1) * (n + 1);
}
BENCHMARK(BM_TimeStep)->Arg(4)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
