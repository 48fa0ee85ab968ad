// The recovery after a step's solve, as the time step makes it: the shear-rate
// invariants of the new velocities, then the lumped nodal weights and nodal
// stresses, from the cached geometry, for flows whose gradients are known.
#include "post/recovery.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "element/element.hpp"
#include "model/stop.hpp"
#include "records/fields.hpp"
#include "schemes/brick_mesh.hpp"
#include "schemes/shear_rates.hpp"
#include "support/model_suite.hpp"

namespace uvwp::testing {
namespace {

Xyz bend(Xyz p) {
  return {p.x + 0.1 * p.y * p.z, p.y - 0.08 * p.x * p.z + 0.05 * p.x, p.z + 0.12 * p.x * p.y};
}

// The cache as a flow scheme writes it in the first step.
void write_cache(Model& m, element::ShapeCache& cache) {
  Table1<double> XG(3), CG(3), P(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE);
  double DVOL = 0.0;
  std::ostringstream res;
  element::gauss_rule(m.ngaus, XG, CG);
  cache.rewind();
  for (int e = 1; e <= m.nel; ++e)
    for (int k = 1; k <= m.ngaus; ++k)
      for (int l = 1; l <= m.ngaus; ++l)
        for (int mm = 1; mm <= m.ngaus; ++mm) {
          element::brick_shape(XG(k), XG(l), XG(mm), P, DEL, m.ncn);
          element::cartesian_derivatives(e, k, l, mm, DEL, B, m.ncn, DVOL, CG, m.NODE, m.CORD, res);
          cache.write(e, k, l, mm, P, DEL, B, DVOL);
        }
}

class Recovery : public ModelSuite {
 protected:
  void SetUp() override {
    ModelSuite::SetUp();
    m().ngaus = 2;
  }
  void recover() {
    schemes::update_shear_rates(m(), m(), m(), cache_);
    post::recover_stresses(m(), m(), m(), cache_);
  }
  element::ShapeCache cache_;
};

// All nodes moving alike: no shear rate anywhere, and at every node the
// normal stresses are minus the pressure and the shear stresses vanish.
TEST_F(Recovery, RigidTranslationLeavesOnlyThePressure) {
  make_grid(m(), 2, 2, 2, 1.0, 1.0, 1.0, bend, 4.0, 1.0, 0.8);
  write_cache(m(), cache_);
  const int nnp = m().nnp;
  for (int n = 1; n <= nnp; ++n) {
    m().VEL(n) = 1.5;
    m().VEL(nnp + n) = -2.0;
    m().VEL(2 * nnp + n) = 0.5;
    m().PPHYS(n) = 3.0;
  }
  recover();
  for (int e = 1; e <= m().nel; ++e)
    for (int g = 1; g <= 8; ++g) EXPECT_LT(m().SINV(e, g), 1e-24);
  for (int n = 1; n <= nnp; ++n) {
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(m().STRES(n, k), -3.0, 1e-12);
    for (int k = 4; k <= 6; ++k) EXPECT_NEAR(m().STRES(n, k), 0.0, 1e-9);
  }
}

// u = γ·y: SINV = γ²/4 at every point, and the shear stress is μ·γ with the
// power-law viscosity at the shear rate γ̇ = 2·sqrt(SINV) = γ, μ = K·γ^(n−1)/ρ.
TEST_F(Recovery, SimpleShearGivesTheShearRateAndTheShearStress) {
  const double gamma = 0.8, K = 2.0, index = 0.5, rho = 1.25;
  make_grid(m(), 2, 2, 1, 1.0, 1.0, 0.5, bend, K, index, rho);
  write_cache(m(), cache_);
  for (int e = 1; e <= m().nel; ++e) m().SINV(e, 9) = -7.0;  // beyond the 8 points
  for (int n = 1; n <= m().nnp; ++n) m().VEL(n) = gamma * m().CORD(n, 2);
  recover();
  for (int e = 1; e <= m().nel; ++e) {
    for (int g = 1; g <= 8; ++g) EXPECT_NEAR(m().SINV(e, g), gamma * gamma / 4, 1e-14);
    EXPECT_EQ(m().SINV(e, 9), -7.0);
  }
  const double mu = K * std::pow(gamma, index - 1.0) / rho;
  for (int n = 1; n <= m().nnp; ++n) {
    EXPECT_NEAR(m().STRES(n, 4), mu * gamma, 1e-12);
    for (int k : {1, 2, 3, 5, 6}) EXPECT_NEAR(m().STRES(n, k), 0.0, 1e-12) << k;
  }
}

// Linear velocity fields u_c = Σ_d G(c, d)·x_d on bent bricks, which trilinear
// elements reproduce exactly: every nodal stress component must be the exact
// μ·(G(c, d) + G(d, c)) of its own pair (c, d), with μ = K·γ̇^(n−1)/ρ at
// γ̇ = sqrt(2·D:D), D = ½·(G + Gᵀ). Each case moves a different component,
// so a stress written to the wrong slot or from the wrong gradient fails.
TEST_F(Recovery, LinearFlowsGiveTheirExactStressInEveryComponent) {
  struct Case {
    const char* name;
    double G[3][3];
  };
  const double g = 0.8, eps = 0.3;
  const Case cases[] = {
      {"shear xy: u = g y", {{0, g, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"shear xz: u = g z", {{0, 0, g}, {0, 0, 0}, {0, 0, 0}}},
      {"shear yz: v = g z", {{0, 0, 0}, {0, 0, g}, {0, 0, 0}}},
      {"shear zy: w = g y", {{0, 0, 0}, {0, 0, 0}, {0, g, 0}}},
      {"uniaxial extension along x", {{eps, 0, 0}, {0, -eps / 2, 0}, {0, 0, -eps / 2}}},
      {"uniaxial extension along z", {{-eps / 2, 0, 0}, {0, -eps / 2, 0}, {0, 0, eps}}},
  };
  const double K = 2.0, index = 0.6, rho = 1.25;
  // Stress slots xx, yy, zz, xy, xz, yz and the pair (c, d) each one holds.
  const int pair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    make_grid(m(), 2, 2, 2, 1.0, 1.0, 1.0, bend, K, index, rho);
    write_cache(m(), cache_);
    const int nnp = m().nnp;
    for (int n = 1; n <= nnp; ++n)
      for (int a = 0; a < 3; ++a) {
        double u = 0.0;
        for (int d = 0; d < 3; ++d) u += c.G[a][d] * m().CORD(n, d + 1);
        m().VEL(a * nnp + n) = u;
      }
    recover();
    double DD = 0.0;
    for (int a = 0; a < 3; ++a)
      for (int d = 0; d < 3; ++d) DD += 0.25 * (c.G[a][d] + c.G[d][a]) * (c.G[a][d] + c.G[d][a]);
    const double mu = K * std::pow(std::sqrt(2.0 * DD), index - 1.0) / rho;
    for (int n = 1; n <= nnp; ++n)
      for (int k = 0; k < 6; ++k) {
        const auto [a, d] = pair[k];
        const double want = mu * (c.G[a][d] + c.G[d][a]);
        ASSERT_NEAR(m().STRES(n, k + 1), want, 1e-12) << "node " << n << " slot " << k + 1;
      }
  }
}

// Axisymmetric (icoord = 1, x the radius, y the axis): the uniform extension
// ur = a·r, uz = −2a·z, whose D_rr = D_θθ = a and D_zz = −2a, on bent bricks
// beside the axis. SINV = ½·D:D = 3a² counts D_θθ, and the
// zz slot is σ_θθ = 2μ·a − P; with icoord = 0 the same field gives SINV = 2.5a²
// and zz = −P.
TEST_F(Recovery, AxisymmetricShearRateAndStressesCountTheHoopRate) {
  const double a = 0.4, K = 2.0, index = 0.5, rho = 1.25, P = 0.7;
  for (const int icoord : {1, 0}) {
    SCOPED_TRACE(icoord);
    SetUp();
    make_grid(m(), 2, 2, 1, 1.0, 1.0, 0.5, bend, K, index, rho);
    m().icoord = icoord;
    write_cache(m(), cache_);
    const int nnp = m().nnp;
    for (int n = 1; n <= nnp; ++n) {
      m().VEL(n) = a * m().CORD(n, 1);
      m().VEL(nnp + n) = -2.0 * a * m().CORD(n, 2);
      m().PPHYS(n) = P;
    }
    recover();
    const double sinv = (icoord == 1 ? 3.0 : 2.5) * a * a;
    for (int e = 1; e <= m().nel; ++e)
      for (int g = 1; g <= 8; ++g) EXPECT_NEAR(m().SINV(e, g), sinv, 1e-13);
    const double mu = K * std::pow(2.0 * std::sqrt(sinv), index - 1.0) / rho;
    for (int n = 1; n <= nnp; ++n) {
      EXPECT_NEAR(m().STRES(n, 1), 2.0 * mu * a - P, 1e-12);
      EXPECT_NEAR(m().STRES(n, 2), -4.0 * mu * a - P, 1e-12);
      EXPECT_NEAR(m().STRES(n, 3), (icoord == 1 ? 2.0 * mu * a : 0.0) - P, 1e-12);
    }
  }
}

// CLUMP(n) is the integral of node n's shape function over the mesh: a node
// shared by two bricks gets both, the total is the volume, and a node of no
// element keeps a weight and a stress of 0.
TEST_F(Recovery, LumpedWeightsAreTheShapeFunctionIntegrals) {
  make_grid(m(), 2, 1, 1, 2.0, 1.0, 1.0, bend);
  const int unused = m().nnp + 1;
  m().nnp = unused;
  write_cache(m(), cache_);
  for (int n = 1; n <= m().nnp; ++n) m().PPHYS(n) = 1.0;
  m().CLUMP(unused) = 5.0;
  for (int k = 1; k <= 6; ++k) m().STRES(unused, k) = 5.0;
  recover();

  double want[13] = {}, volume = 0.0;
  for (int e = 1; e <= 2; ++e) {
    const BrickOracle brick(m(), e);
    brick.gauss2([&](const PointValues& p) {
      volume += p.weight;
      for (int a = 0; a < 8; ++a) want[m().NODE(e, a + 1)] += p.N[a] * p.weight;
    });
  }
  double total = 0.0;
  for (int n = 1; n < unused; ++n) {
    EXPECT_NEAR(m().CLUMP(n), want[n], 1e-12) << n;
    total += m().CLUMP(n);
  }
  EXPECT_NEAR(total, volume, 1e-12);
  EXPECT_EQ(m().CLUMP(unused), 0.0);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(m().STRES(unused, k), 0.0);
}

// Every point must find its record: a cache that ends early stops the
// recovery with a read error naming the element and the point.
TEST_F(Recovery, ShortCacheStopsWithAReadErrorNamingThePoint) {
  make_grid(m(), 2, 1, 1, 2.0, 1.0, 1.0);
  write_cache(m(), cache_);
  for (int a = 1; a <= 8; ++a) m().NODE(3, a) = m().NODE(2, a);  // a third element, not cached
  m().MATERIAL(3) = m().MATERIAL(1);
  m().nel = 3;
  for (const bool shear_rates : {true, false}) {
    SCOPED_TRACE(shear_rates ? "update_shear_rates" : "recover_stresses");
    try {
      if (shear_rates)
        schemes::update_shear_rates(m(), m(), m(), cache_);
      else
        post::recover_stresses(m(), m(), m(), cache_);
      FAIL() << "the recovery read past the end of the cache";
    } catch (const records::ReadError& e) {
      EXPECT_NE(std::string(e.what()).find("shape-function cache has no record for element 3, point 1"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace uvwp::testing
