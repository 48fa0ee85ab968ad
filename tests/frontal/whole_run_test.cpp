// Whole runs through the time step with the solver variants side by side: the
// fast store and factor reuse give the reference kernel's bits in every field
// and in the listing and "stiffmat"; the front-reducing order gives the same
// results to round-off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontal/front.hpp"
#include "model/capacities.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::frontal::test {
namespace {

using uvwp::testing::FlowCase;
using uvwp::testing::InProcessRun;

// A lid-driven box numbered across its long x side (elements x fastest):
// the given order marches along z with an x-y front, wider than the y-z
// front a front-reducing order takes.
FlowCase long_box(double n) {
  FlowCase c;
  c.mesh.nx = 8;
  c.mesh.ny = 2;
  c.mesh.nz = 2;
  c.material.n = n;
  c.mesh.map = [](int i, int j, int k, double& x, double& y, double& z) {
    x = 0.5 * i;
    y = 0.5 * j + 0.05 * i;  // not a regular mesh
    z = 0.5 * k;
  };
  for (int k = 0; k <= 2; ++k)
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 8; ++i) {
        if (!(i == 0 || i == 8 || j == 0 || j == 2 || k == 0 || k == 2)) continue;
        const int node = c.mesh.node(i, j, k);
        c.constraints.push_back({node, 1, k == 2 ? 0.01 : 0.0});
        c.constraints.push_back({node, 2, 0.0});
        c.constraints.push_back({node, 3, 0.0});
      }
  c.constraints.push_back({c.mesh.node(0, 0, 0), 4, 0.0});
  return c;
}

struct Outcome {
  std::vector<double> vel, stress;
  std::string res, stiffmat;
  std::string order;
  bool reused = false;       // by the last step
  bool reused_at_2 = false;  // by the second
};

// Runs the steps; `before_step(model, step)` may change the model first.
// `threads`: of the element builds (0: all cores).
Outcome run(const FlowCase& c, const FrontalSettings* settings, int steps,
            const std::function<void(Model&, int)>& before_step = nullptr, int threads = 0) {
  // Every changed matrix factorised: the factorisation's bits, whatever the store.
  InProcessRun r(c, 3.0, 10.0, 1.0, driver::SolverChoice::Frontal, threads, driver::Reuse::Exact);
  FrontalSolver* solver = nullptr;
  bool o_reused_at_2 = false;
  if (settings != nullptr) {
    auto s = std::make_unique<FrontalSolver>(NMAX, r.files().res, *settings);
    solver = s.get();
    r.use_solver(std::move(s));
  } else {
    auto s = std::make_unique<FrontalSolver>(NMAX, r.files().res);
    solver = s.get();
    r.use_solver(std::move(s));
  }
  for (int step = 1; step <= steps; ++step) {
    if (before_step) before_step(r.model(), step);
    r.run(1);
    if (step == 2) o_reused_at_2 = solver->reused();
  }
  Outcome o;
  const Model& m = r.model();
  for (int i = 1; i <= m.neq; ++i) o.vel.push_back(m.VEL(i));
  for (int n = 1; n <= m.nnp; ++n)
    for (int k = 1; k <= 6; ++k) o.stress.push_back(m.STRES(n, k));
  o.order = solver->description();
  o.reused = solver->reused();
  o.reused_at_2 = o_reused_at_2;
  r.files().res.flush();
  r.files().stiffmat.flush();
  o.res = uvwp::testing::read_file("res.txt");
  o.stiffmat = uvwp::testing::read_file("stiffmat");
  return o;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

double relative(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - b[i]));
    scale = std::max(scale, std::fabs(b[i]));
  }
  return d / scale;
}

TEST(WholeRun, FastStoreReuseAndOrderAgainstTheReferenceKernel) {
  // A power-law fluid changes its matrices every step; a Newtonian one
  // reuses its factors from the second step on.
  for (const double n : {0.6, 1.0}) {
    SCOPED_TRACE(n);
    const FlowCase c = long_box(n);
    const Outcome want = run(c, nullptr, 3);

    FrontalSettings fast;
    fast.threads = 3;
    fast.reorder = false;
    fast.reuse = true;
    const Outcome same = run(c, &fast, 3);
    EXPECT_TRUE(same_bits(same.vel, want.vel));
    EXPECT_TRUE(same_bits(same.stress, want.stress));
    EXPECT_EQ(same.res, want.res);
    EXPECT_EQ(same.stiffmat, want.stiffmat);
    EXPECT_FALSE(same.stiffmat.empty());
    EXPECT_EQ(same.reused, n == 1.0);

    FrontalSettings ordered = fast;
    ordered.reorder = true;
    const Outcome other = run(c, &ordered, 3);
    EXPECT_NE(other.order.find("front-reducing"), std::string::npos) << other.order;
    EXPECT_LT(relative(other.vel, want.vel), 1e-9);
    // The stress diagonal carries the physical pressure P = p − λ·div u, whose
    // λ (about 1e8 here) magnifies the round-off of div u.
    EXPECT_LT(relative(other.stress, want.stress), 1e-6);
    // Element 14's matrix does not depend on the order in which the solver takes it.
    EXPECT_EQ(other.stiffmat, want.stiffmat);
  }
}

// The consistency of the elements of the second half changes before step 3:
// the step finds the first half unchanged, then a matrix that differs, and
// takes every element again to factorise; the next step reuses again.
TEST(WholeRun, AMatrixThatChangesPartWayThroughAReusingStepIsFactorisedAfterAll) {
  const FlowCase c = long_box(1.0);
  auto thicken = [](Model& m, int step) {
    if (step != 3) return;
    for (int e = m.nel / 2 + 1; e <= m.nel; ++e) m.MATERIAL(e).K *= 1.5;
  };
  const Outcome want = run(c, nullptr, 4, thicken, 1);
  FrontalSettings fast;
  fast.threads = 2;
  fast.reorder = false;
  fast.reuse = true;
  // Element builds on the solver's thread, and ahead of it on three.
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const Outcome got = run(c, &fast, 4, thicken, threads);
    EXPECT_TRUE(got.reused_at_2);
    EXPECT_TRUE(got.reused);
    EXPECT_TRUE(same_bits(got.vel, want.vel));
    EXPECT_TRUE(same_bits(got.stress, want.stress));
    EXPECT_EQ(got.res, want.res);
    // Element 14 comes before the change: its matrix is in "stiffmat" once a step.
    EXPECT_EQ(got.stiffmat, want.stiffmat);
  }
  // The change reached the results.
  EXPECT_FALSE(same_bits(want.vel, run(c, nullptr, 4).vel));
}

}  // namespace
}  // namespace uvwp::frontal::test
