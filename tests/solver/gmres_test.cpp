// GMRES against a dense solve on small nonsymmetric systems: with and
// without a preconditioner, restarts shorter than the dimension, and the
// two ways it gives up (the bound of iterations, a restart that stagnates).
#include "solver/gmres.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dense_system.hpp"

namespace uvwp::solver::test {
namespace {

struct DenseOperator {
  const Dense* a;
  int size() const { return a->n; }
  void apply(std::span<const double> x, std::span<double> y) const {
    const std::vector<double> v = a->times(x);
    std::copy(v.begin(), v.end(), y.begin());
  }
};

// M z = r by a dense solve of M, counting the solves.
struct DensePreconditioner {
  const Dense* m = nullptr;
  int solves = 0;
  void solve(std::span<const double> r, std::span<double> z) {
    ++solves;
    const std::vector<double> v = dense_solve(*m, {r.begin(), r.end()});
    std::copy(v.begin(), v.end(), z.begin());
  }
};

static_assert(LinearOperator<DenseOperator>);
static_assert(Preconditioner<DensePreconditioner> && Preconditioner<IdentityPreconditioner>);

// I·diagonal + a random nonsymmetric matrix of entries in [-1, 1].
Dense random_matrix(int n, double diagonal, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  Dense a(n);
  for (double& v : a.a) v = U(rng);
  for (int i = 0; i < n; ++i) a(i, i) += diagonal;
  return a;
}

std::vector<double> random_vector(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double& e : v) e = U(rng);
  return v;
}

double max_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0, most = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - b[i]));
    most = std::max(most, std::fabs(b[i]));
  }
  return d / most;
}

TEST(Gmres, ConvergesToTheDenseSolution) {
  struct Case {
    const char* name;
    int n;
    double diagonal;
    bool preconditioned;  // by the matrix with every entry changed by up to 1 %
    int restart, most;
  };
  const Case cases[] = {
      {"no preconditioner, one restart holds the whole space", 12, 0.0, false, 12, 12},
      {"no preconditioner, restarts of 4 on 12 unknowns", 12, 6.0, false, 4, 60},
      {"a close preconditioner", 15, 1.0, true, 20, 20},
      {"a close preconditioner, restarts of 2", 15, 1.0, true, 2, 20},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dense a = random_matrix(c.n, c.diagonal, ++seed);
    Dense m = a;
    std::mt19937 rng(++seed);
    std::uniform_real_distribution<double> U(-0.01, 0.01);
    for (double& v : m.a) v *= 1.0 + U(rng);
    const std::vector<double> b = random_vector(c.n, ++seed), expected = dense_solve(a, b);
    const DenseOperator op{&a};
    std::vector<double> x(b.size(), 1.0);
    if (c.preconditioned) {
      Gmres<DenseOperator, DensePreconditioner> gmres(op, DensePreconditioner{&m});
      gmres.set_tolerance(1e-12).set_restart(c.restart).set_max_iterations(c.most);
      ASSERT_EQ(gmres.solve(b, x), GmresInfo::Converged);
      EXPECT_LE(gmres.iterations(), 8);  // a close preconditioner leaves little to iterate
      EXPECT_LE(gmres.error(), 1e-12);
      // One solve per iteration and one for each restart's residual.
      EXPECT_GT(gmres.preconditioner().solves, gmres.iterations());
    } else {
      Gmres<DenseOperator> gmres(op);
      gmres.set_tolerance(1e-12).set_restart(c.restart).set_max_iterations(c.most);
      ASSERT_EQ(gmres.solve(b, x), GmresInfo::Converged);
      if (c.restart < c.n) {
        EXPECT_GT(gmres.iterations(), c.restart);  // it restarted
      }
      EXPECT_LE(gmres.iterations(), c.most);
    }
    EXPECT_LT(max_difference(x, expected), 1e-9);
  }
}

TEST(Gmres, GivesUpAtTheBoundOfIterationsOrWhenARestartStagnates) {
  // 12 unknowns, no preconditioner: 5 iterations are not enough.
  const Dense a = random_matrix(12, 0.0, 21);
  const std::vector<double> b = random_vector(12, 22);
  std::vector<double> x(b.size());
  const DenseOperator op{&a};
  Gmres<DenseOperator> bounded(op);
  bounded.set_tolerance(1e-12).set_restart(20).set_max_iterations(5);
  EXPECT_EQ(bounded.solve(b, x), GmresInfo::IterationBound);
  EXPECT_EQ(bounded.iterations(), 5);
  EXPECT_GT(bounded.error(), 1e-12);
  // A rotation by a right angle: A·r is orthogonal to r, so a restart of one
  // iteration leaves the residual as it was.
  Dense rotation(2);
  rotation(0, 1) = 1.0;
  rotation(1, 0) = -1.0;
  const DenseOperator rot{&rotation};
  Gmres<DenseOperator> stalled(rot);
  stalled.set_tolerance(1e-12).set_restart(1).set_max_iterations(50);
  std::vector<double> x2(2);
  EXPECT_EQ(stalled.solve(std::vector<double>{1.0, 2.0}, x2), GmresInfo::Stagnated);
  EXPECT_EQ(stalled.iterations(), 1);
  // Two iterations hold the whole space.
  stalled.set_restart(2);
  EXPECT_EQ(stalled.solve(std::vector<double>{1.0, 2.0}, x2), GmresInfo::Converged);
  EXPECT_NEAR(x2[0], -2.0, 1e-14);
  EXPECT_NEAR(x2[1], 1.0, 1e-14);
}

TEST(Gmres, AZeroRightHandSideIsSolvedByZeroWithoutIterating) {
  const Dense a = random_matrix(6, 2.0, 31);
  const DenseOperator op{&a};
  Gmres<DenseOperator> gmres(op);
  std::vector<double> x(6, 5.0);
  EXPECT_EQ(gmres.solve(std::vector<double>(6, 0.0), x), GmresInfo::Converged);
  EXPECT_EQ(gmres.iterations(), 0);
  EXPECT_EQ(x, std::vector<double>(6, 0.0));
}

}  // namespace
}  // namespace uvwp::solver::test
