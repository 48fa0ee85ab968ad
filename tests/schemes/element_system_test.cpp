// Element matrices of the schemes against the integrals of an independent
// brick evaluation, their reductions at θ = 0 and θ = 1, the ratio of the
// wave-speed terms between schemes 1 and 2, scheme 3's centre rule, the body
// force, the radius weighting, and the replay of the cached geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "element/shape_cache.hpp"
#include "schemes/flow.hpp"
#include "schemes/scheme_fixture.hpp"

namespace uvwp::testing {
namespace {

using element::ShapeCache;
using schemes::SCHEME1;
using schemes::SCHEME2;
using schemes::SCHEME3;
using schemes::SchemeConstants;

// Scheme 1 without the wave-speed terms: what remains when c = 0.
constexpr SchemeConstants NO_WAVE{0.0, 1.0, 0.5, false};

struct Case {
  const char* name;
  SchemeConstants sc;
  double theta;
  double n;     // power-law index (K = 2000, ρ = 1.25)
  double sinv;  // SINV at every point from the "previous step"
  int icoord;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ElementTables : public SchemeTest, public ::testing::WithParamInterface<Case> {};

// AA and AK entry by entry against the scheme tables evaluated with the
// oracle's integrals. Δt = 1e-4 keeps the mass, viscous and wave-speed terms
// of comparable size, so that a fault in any of them shows.
TEST_P(ElementTables, MatricesAreTheIntegralsOfTheTables) {
  const Case& c = GetParam();
  const double K = 2000.0, rho = 1.25, dt = 1e-4;
  make_grid(m(), 1, 1, 1, 1.0, 0.8, 1.2, warp, K, c.n, rho);
  m().alpha = c.theta;
  m().dt = dt;
  m().icoord = c.icoord;
  for (int g = 1; g <= 8; ++g) m().SINV(1, g) = c.sinv;
  ShapeCache cache;
  const ElementSystem got = build(c.sc, cache);

  // The shear rate passed to the viscosity law is 2·sqrt(SINV), floored at 1e-10.
  const double gdot = std::max(2.0 * std::sqrt(c.sinv), 1e-10);
  const double nu = K * std::pow(gdot, c.n - 1.0) / rho;
  const BrickOracle brick(m(), 1);
  const bool radius = c.icoord == 1;
  const Integrals I = gauss_integrals(brick, radius);
  const Integrals Ic2 = c.sc.centre_rule ? centre_integrals(brick, radius) : I;
  const ExpectedSystem want = expected_system(I, Ic2, c.theta, dt, nu, c.sc);

  for (int r = 1; r <= 32; ++r)
    for (int s = 1; s <= 32; ++s) {
      EXPECT_NEAR(got.AA(r, s), want.AA.value(r, s), 1e-9 * want.AA.scale(r, s) + 1e-300)
          << "AA(" << r << ", " << s << ")";
      EXPECT_NEAR(got.AK(r, s), want.AK.value(r, s), 1e-9 * want.AK.scale(r, s) + 1e-300)
          << "AK(" << r << ", " << s << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ElementTables,
                         ::testing::Values(Case{"scheme1_newtonian", SCHEME1, 0.6, 1.0, 0.0, 0},
                                           Case{"scheme1_power_law", SCHEME1, 0.6, 0.5, 2.25, 0},
                                           Case{"scheme1_first_step_floor", SCHEME1, 0.75, 0.5, 0.0, 0},
                                           Case{"scheme2", SCHEME2, 0.6, 0.5, 2.25, 0},
                                           Case{"scheme3", SCHEME3, 0.6, 0.5, 2.25, 0},
                                           Case{"scheme1_radius", SCHEME1, 0.6, 1.0, 0.0, 1},
                                           Case{"scheme3_radius", SCHEME3, 0.6, 1.0, 0.0, 1},
                                           Case{"theta0", SCHEME1, 0.0, 1.0, 0.0, 0},
                                           Case{"theta1", SCHEME1, 1.0, 1.0, 0.0, 0}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// θ = 1: the explicit side is the mass matrix on the four diagonal blocks and
// nothing else, and RR = M·U(n). θ = 0: the implicit side is the mass matrix.
TEST_F(SchemeTest, ThetaOneAndZeroLeaveOnlyTheMassMatrix) {
  make_grid(m(), 1, 1, 1, 1.0, 0.8, 1.2, warp);
  m().dt = 0.5;
  for (int n = 1; n <= 8; ++n) {
    m().VEL(n) = 1.0 + n;
    m().VEL(8 + n) = -0.5 * n;
    m().VEL(16 + n) = 0.25 * n * n;
    m().PRESS(n) = 10.0 - n;
  }
  const Integrals I = gauss_integrals(BrickOracle(m(), 1), false);
  for (const double theta : {1.0, 0.0}) {
    SCOPED_TRACE(theta);
    m().alpha = theta;
    ShapeCache cache;
    const ElementSystem s = build(SCHEME1, cache);
    const Table2<double>& mass_side = theta == 1.0 ? s.AK : s.AA;
    for (int i = 1; i <= 8; ++i)
      for (int j = 1; j <= 8; ++j)
        for (int k = 1; k <= 4; ++k)
          for (int l = 1; l <= 4; ++l) {
            const double want = k == l ? I.M[i - 1][j - 1] : 0.0;
            EXPECT_NEAR(mass_side(dof(i, k), dof(j, l)), want, 1e-10 * std::fabs(want) + 1e-300);
          }
    if (theta == 1.0) {
      for (int i = 1; i <= 8; ++i)
        for (int k = 1; k <= 4; ++k) {
          double want = 0.0;
          for (int j = 1; j <= 8; ++j) {
            const int J = m().NODE(1, j);
            want += I.M[i - 1][j - 1] * (k == 4 ? m().PRESS(J) : m().VEL((k - 1) * 8 + J));
          }
          EXPECT_NEAR(s.RR(dof(i, k)), want, 1e-10 * std::fabs(want));
        }
    }
  }
}

// The wave-speed contributions of scheme 2 are 62.5 times those of scheme 1
// (1000·1500² against 6000²); every other term is the same to the bit.
TEST_F(SchemeTest, SchemeTwoScalesTheWaveSpeedTermsBy62Point5) {
  make_grid(m(), 1, 1, 1, 1.0, 0.8, 1.2, warp, 3.0, 0.7, 1.1);
  m().alpha = 0.6;
  m().dt = 1e-3;
  for (int g = 1; g <= 8; ++g) m().SINV(1, g) = 0.3 * g;
  ShapeCache c0, c1, c2;
  const ElementSystem none = build(NO_WAVE, c0);
  const ElementSystem s1 = build(SCHEME1, c1);
  const ElementSystem s2 = build(SCHEME2, c2);
  int wave_entries = 0;
  for (int r = 1; r <= 32; ++r)
    for (int s = 1; s <= 32; ++s) {
      for (auto mats : {&ElementSystem::AA, &ElementSystem::AK}) {
        const double a0 = (none.*mats)(r, s), a1 = (s1.*mats)(r, s), a2 = (s2.*mats)(r, s);
        if (a1 == a0) {
          EXPECT_EQ(a2, a1) << r << ", " << s;
        } else {
          ++wave_entries;
          const double tol = 1e-13 * (std::fabs(a2) + 62.5 * (std::fabs(a1) + std::fabs(a0)));
          EXPECT_NEAR(a2 - a0, 62.5 * (a1 - a0), tol) << r << ", " << s;
        }
      }
    }
  EXPECT_GT(wave_entries, 1000);
  // Columns of the pressure in the momentum rows carry no wave speed.
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j)
      for (int a = 1; a <= 3; ++a) {
        EXPECT_EQ(s2.AA(dof(i, a), dof(j, 4)), s1.AA(dof(i, a), dof(j, 4)));
        EXPECT_EQ(s2.AK(dof(i, a), dof(j, 4)), s1.AK(dof(i, a), dof(j, 4)));
      }
}

// Scheme 3 is scheme 1 except for the momentum-row second-order wave-speed
// terms, which are the one-point-rule integral at the centre.
TEST_F(SchemeTest, SchemeThreeDiffersOnlyInTheMomentumRowWaveSpeedTerms) {
  make_grid(m(), 1, 1, 1, 1.0, 0.8, 1.2, warp);
  const double theta = 0.6, dt = 2e-4;
  m().alpha = theta;
  m().dt = dt;
  ShapeCache c1, c3;
  const ElementSystem s1 = build(SCHEME1, c1);
  const ElementSystem s3 = build(SCHEME3, c3);
  const BrickOracle brick(m(), 1);
  const Integrals full = gauss_integrals(brick, false), one = centre_integrals(brick, false);
  const double c2 = 6000.0 * 6000.0;
  const double q2a = 0.5 * theta * theta * dt * dt * c2, q2k = 0.5 * theta * (1 - theta) * dt * dt * c2;
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j)
      for (int l = 1; l <= 4; ++l) {
        // Pressure rows and pressure columns: identical.
        EXPECT_EQ(s3.AA(dof(i, 4), dof(j, l)), s1.AA(dof(i, 4), dof(j, l)));
        EXPECT_EQ(s3.AK(dof(i, 4), dof(j, l)), s1.AK(dof(i, 4), dof(j, l)));
        EXPECT_EQ(s3.AA(dof(j, l), dof(i, 4)), s1.AA(dof(j, l), dof(i, 4)));
        EXPECT_EQ(s3.AK(dof(j, l), dof(i, 4)), s1.AK(dof(j, l), dof(i, 4)));
      }
  double largest_change = 0.0;
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j)
      for (int a = 1; a <= 3; ++a)
        for (int e = 1; e <= 3; ++e) {
          const int r = dof(i, a), s = dof(j, e);
          const double full_c2 = full.S[a - 1][e - 1][i - 1][j - 1];
          const double one_c2 = one.S[a - 1][e - 1][i - 1][j - 1];
          const double tol = 1e-9 * q2a * (std::fabs(full_c2) + std::fabs(one_c2)) + 1e-12;
          EXPECT_NEAR(s3.AA(r, s) - s1.AA(r, s), q2a * (one_c2 - full_c2), tol) << r << ", " << s;
          EXPECT_NEAR(s3.AK(r, s) - s1.AK(r, s), -q2k * (one_c2 - full_c2), tol) << r << ", " << s;
          largest_change = std::max(largest_change, std::fabs(one_c2 - full_c2));
        }
  EXPECT_GT(largest_change, 1e-3);  // the brick is curved enough for the rules to differ
}

// The body force is the consistent load Δt·g_a·∫N_i on every velocity row,
// whatever θ; its components sum to Δt·g_a·V; the pressure rows get none.
TEST_F(SchemeTest, BodyForceIsTheConsistentLoadOfTheStep) {
  make_grid(m(), 1, 1, 1, 1.0, 0.8, 1.2, warp);
  m().dt = 0.4;
  m().grav1 = 1.5;
  m().grav2 = -9.81;
  m().grav3 = 0.25;
  const double g[3] = {1.5, -9.81, 0.25};
  const Integrals I = gauss_integrals(BrickOracle(m(), 1), false);
  for (const double theta : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(theta);
    m().alpha = theta;
    ShapeCache cache;
    const ElementSystem s = build(SCHEME1, cache);
    for (int a = 1; a <= 3; ++a) {
      double total = 0.0;
      for (int i = 1; i <= 8; ++i) {
        EXPECT_NEAR(s.C(dof(i, a)), 0.4 * g[a - 1] * I.Nint[i - 1], 1e-13);
        EXPECT_EQ(s.RR(dof(i, a)), s.C(dof(i, a)));  // U(n) = 0: RR is the load alone
        total += s.C(dof(i, a));
      }
      EXPECT_NEAR(total, 0.4 * g[a - 1] * I.V, 1e-12);
    }
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(s.C(dof(i, 4)), 0.0);
  }
}

// With icoord = 1 every point weight is multiplied by the point's x: on the
// unit cube, whose face x = 0 lies on the axis, the mass terms are ∫ x N_i N_j.
TEST_F(SchemeTest, RadiusWeightingMultipliesEachPointByItsX) {
  make_grid(m(), 1, 1, 1, 1.0, 1.0, 1.0);
  m().alpha = 0.0;
  m().dt = 1.0;
  m().icoord = 1;
  const Integrals I = gauss_integrals(BrickOracle(m(), 1), true);
  ShapeCache cache;
  const ElementSystem s = build(SCHEME1, cache);
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j)
      EXPECT_NEAR(s.AA(dof(i, 1), dof(j, 1)), I.M[i - 1][j - 1], 1e-11 * I.M[i - 1][j - 1]);
  // ∫ x N_i N_j over the unit cube: the x factor ∫ x φ_i φ_j on [0, 1] is 1/12
  // for the x = 0 pair, 1/4 for the x = 1 pair and 1/12 across; the y and z
  // factors are 1/3 (same end) or 1/6.
  EXPECT_NEAR(s.AA(1, 1), 1.0 / 12 / 9, 1e-13);  // node 1 at x = 0: 1/12 · 1/3 · 1/3
  EXPECT_NEAR(s.AA(3, 3), 1.0 / 4 / 9, 1e-13);   // node 3 at x = 1: 1/4 · 1/3 · 1/3
}

// A later step replays the cached geometry and gives the very matrices that
// computing the geometry again gives, for every element and every scheme;
// schemes 1 and 2 write the same cache records.
TEST_F(SchemeTest, LaterStepsReplayTheCacheToTheBit) {
  make_grid(m(), 2, 2, 1, 1.0, 1.0, 0.5, warp, 5.0, 0.6, 0.9);
  m().alpha = 0.7;
  m().dt = 0.01;
  m().grav2 = -1.0;
  for (int e = 1; e <= 4; ++e)
    for (int g = 1; g <= 8; ++g) m().SINV(e, g) = 0.1 * e + 0.01 * g;
  for (int n = 1; n <= m().nnp; ++n) {
    m().VEL(n) = std::sin(n);
    m().VEL(m().nnp + n) = std::cos(n);
    m().VEL(2 * m().nnp + n) = 0.1 * n;
    m().PRESS(n) = n;
  }
  for (const SchemeConstants& sc : {SCHEME1, SCHEME2, SCHEME3}) {
    ShapeCache cache;
    ElementSystem first[4];
    m().istep = 1;
    cache.rewind();
    for (int e = 1; e <= 4; ++e) first[e - 1] = build(sc, cache, e);
    for (int step = 2; step <= 3; ++step) {
      m().istep = step;
      cache.rewind();
      for (int e = 1; e <= 4; ++e) {
        const ElementSystem later = build(sc, cache, e);
        for (int r = 1; r <= 32; ++r) {
          ASSERT_EQ(later.RR(r), first[e - 1].RR(r)) << e << ", " << r;
          for (int s = 1; s <= 32; ++s) {
            ASSERT_EQ(later.AA(r, s), first[e - 1].AA(r, s)) << e << ", " << r << ", " << s;
            ASSERT_EQ(later.AK(r, s), first[e - 1].AK(r, s)) << e << ", " << r << ", " << s;
          }
        }
      }
      EXPECT_TRUE(cache.at_end());
    }
  }

  // The records: 8 per element in point order, the same for schemes 1 and 2.
  ShapeCache c1, c2;
  m().istep = 1;
  for (int e = 1; e <= 4; ++e) build(SCHEME1, c1, e);
  for (int e = 1; e <= 4; ++e) build(SCHEME2, c2, e);
  c1.rewind();
  c2.rewind();
  for (int e = 1; e <= 4; ++e)
    for (int k = 1; k <= 2; ++k)
      for (int l = 1; l <= 2; ++l)
        for (int mm = 1; mm <= 2; ++mm) {
          element::CacheRecord r1, r2;
          ASSERT_TRUE(c1.read(r1));
          ASSERT_TRUE(c2.read(r2));
          EXPECT_EQ(r1.iel, e);
          EXPECT_EQ(r1.k, k);
          EXPECT_EQ(r1.l, l);
          EXPECT_EQ(r1.m, mm);
          EXPECT_EQ(std::memcmp(&r1, &r2, sizeof r1), 0);
        }
  EXPECT_TRUE(c1.at_end());
}

}  // namespace
}  // namespace uvwp::testing
