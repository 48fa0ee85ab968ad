// Fixture of the element-level scheme tests: one Model for the suite, the
// element integrals of the independent brick oracle, and the element system
// that the scheme tables give for those integrals.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "model/model.hpp"
#include "schemes/brick_mesh.hpp"
#include "schemes/flow.hpp"
#include "support/model_suite.hpp"

namespace uvwp::testing {

// A non-affine map of the unit cube: its bricks are curved, not parallelepipeds.
inline Xyz warp(Xyz p) {
  return {p.x + 0.15 * p.y * p.z + 0.3, p.y + 0.1 * p.x * p.x - 0.05 * p.z, p.z + 0.08 * p.x * p.y};
}

// Integrals over one brick with some rule, the weight times x when radius.
struct Integrals {
  double M[8][8] = {};        // ∫ N_i N_j
  double G[3][8][8] = {};     // G[a][i][j] = ∫ N_i ∂_a N_j
  double S[3][3][8][8] = {};  // S[a][b][i][j] = ∫ ∂_a N_i ∂_b N_j
  double Nint[8] = {};        // ∫ N_i
  double V = 0;               // ∫ 1
  // The hoop integrals of the radius-weighted (axisymmetric) case, r = x:
  double HH[8][8] = {};     // ∫ (N_i/r)(N_j/r)
  double HD[3][8][8] = {};  // HD[a][i][j] = ∫ (N_i/r) ∂_a N_j
  double NH[8][8] = {};     // ∫ N_i (N_j/r)
  double DV[3][8] = {};     // DV[a][i] = ∫ (∂_a N_i + δa1·N_i/r): the divergence of N_i·e_a
  bool radius = false;

  void add(const PointValues& p, bool radius_weight) {
    radius = radius_weight;
    const double w = radius ? p.weight * p.x[0] : p.weight;
    const double r = p.x[0];
    V += w;
    for (int i = 0; i < 8; ++i) {
      Nint[i] += p.N[i] * w;
      for (int j = 0; j < 8; ++j) {
        M[i][j] += p.N[i] * p.N[j] * w;
        if (radius) {
          HH[i][j] += p.N[i] / r * p.N[j] / r * w;
          NH[i][j] += p.N[i] * p.N[j] / r * w;
          for (int a = 0; a < 3; ++a) HD[a][i][j] += p.N[i] / r * p.dN[a][j] * w;
        }
        if (radius && j == 0)
          for (int a = 0; a < 3; ++a) DV[a][i] += (p.dN[a][i] + (a == 0 ? p.N[i] / r : 0.0)) * w;
        for (int a = 0; a < 3; ++a) {
          G[a][i][j] += p.N[i] * p.dN[a][j] * w;
          for (int b = 0; b < 3; ++b) S[a][b][i][j] += p.dN[a][i] * p.dN[b][j] * w;
        }
      }
    }
  }
};

inline Integrals gauss_integrals(const BrickOracle& o, bool radius) {
  Integrals I;
  o.gauss2([&](const PointValues& p) { I.add(p, radius); });
  return I;
}

inline Integrals centre_integrals(const BrickOracle& o, bool radius) {
  Integrals I;
  I.add(o.centre(), radius);
  return I;
}

// An element matrix with, per entry, the sum of the magnitudes of its terms
// (the scale against which a rounding difference is judged).
struct Matrix32 {
  Table2<double> value{32, 32}, scale{32, 32};
  void add(int r, int s, double term) {
    value(r, s) += term;
    scale(r, s) += std::fabs(term);
  }
};

struct ExpectedSystem {
  Matrix32 AA, AK;
};

// AA and AK of the scheme tables for integrals I, with the momentum-row
// second-order wave-speed terms taken from Ic2 (I itself, or the centre rule);
// radius-weighted with the centre rule, those terms are the element means
// q2·DV[a][i]·DV[e][j]/V of I instead.
inline ExpectedSystem expected_system(const Integrals& I, const Integrals& Ic2, double theta, double dt,
                                      double nu, const schemes::SchemeConstants& sc) {
  const double c2 = sc.CWAVE * sc.CWAVE;
  const double q2a = sc.HALF_CFACT * theta * theta * dt * dt * c2;
  const double q2k = sc.HALF_CFACT * theta * (1 - theta) * dt * dt * c2;
  const double q1a = sc.CFACT * theta * dt * c2, q1k = sc.CFACT * (1 - theta) * dt * c2;
  const double ta = theta * dt, tk = (1 - theta) * dt;
  const bool means = I.radius && sc.centre_rule;
  ExpectedSystem x;
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j) {
      const int i0 = i - 1, j0 = j - 1;
      const int ip = dof(i, 4), jp = dof(j, 4);
      for (int a = 1; a <= 3; ++a) {
        const int a0 = a - 1, ia = dof(i, a), ja = dof(j, a);
        x.AA.add(ia, ja, I.M[i0][j0]);
        x.AK.add(ia, ja, I.M[i0][j0]);
        x.AA.add(ia, ja, 2 * ta * nu * I.S[a0][a0][i0][j0]);
        x.AK.add(ia, ja, -2 * tk * nu * I.S[a0][a0][i0][j0]);
        for (int e = 1; e <= 3; ++e) {
          const int e0 = e - 1, je = dof(j, e);
          if (e != a) {
            x.AA.add(ia, ja, ta * nu * I.S[e0][e0][i0][j0]);
            x.AK.add(ia, ja, -tk * nu * I.S[e0][e0][i0][j0]);
            x.AA.add(ia, je, ta * nu * I.S[e0][a0][i0][j0]);
            x.AK.add(ia, je, -tk * nu * I.S[e0][a0][i0][j0]);
          }
          const double graddiv = means ? I.DV[a0][i0] * I.DV[e0][j0] / I.V : Ic2.S[a0][e0][i0][j0];
          x.AA.add(ia, je, q2a * graddiv);
          x.AK.add(ia, je, -q2k * graddiv);
        }
        x.AA.add(ia, jp, ta * I.G[a0][i0][j0]);
        x.AK.add(ia, jp, -tk * I.G[a0][i0][j0]);
        x.AA.add(ip, ja, q1a * I.G[a0][i0][j0]);
        x.AK.add(ip, ja, -q1k * I.G[a0][i0][j0]);
      }
      if (I.radius) {
        // The hoop terms: 2ν·(N_i/r)(N_j/r) on (u_r, u_r); the grad-div term's
        // divergences (∂_a N_i + δa1·N_i/r)(∂_e N_j + δe1·N_j/r); the
        // continuity's N_i·(N_j/r) on u_r.
        const int iu = dof(i, 1), ju = dof(j, 1);
        x.AA.add(iu, ju, 2 * ta * nu * I.HH[i0][j0]);
        x.AK.add(iu, ju, -2 * tk * nu * I.HH[i0][j0]);
        for (int a = 1; a <= 3 && !means; ++a) {
          const int a0 = a - 1;
          x.AA.add(iu, dof(j, a), q2a * Ic2.HD[a0][i0][j0]);
          x.AK.add(iu, dof(j, a), -q2k * Ic2.HD[a0][i0][j0]);
          x.AA.add(dof(i, a), ju, q2a * Ic2.HD[a0][j0][i0]);
          x.AK.add(dof(i, a), ju, -q2k * Ic2.HD[a0][j0][i0]);
        }
        if (!means) {
          x.AA.add(iu, ju, q2a * Ic2.HH[i0][j0]);
          x.AK.add(iu, ju, -q2k * Ic2.HH[i0][j0]);
        }
        x.AA.add(ip, ju, q1a * I.NH[i0][j0]);
        x.AK.add(ip, ju, -q1k * I.NH[i0][j0]);
      }
      x.AA.add(ip, jp, I.M[i0][j0]);
      x.AK.add(ip, jp, I.M[i0][j0]);
      const double lap = I.S[0][0][i0][j0] + I.S[1][1][i0][j0] + I.S[2][2][i0][j0];
      x.AA.add(ip, jp, q2a * lap);
      x.AK.add(ip, jp, -q2k * lap);
    }
  return x;
}

// What the element routine returned: AA, AK, RR and C of the element.
struct ElementSystem {
  Table2<double> AA{32, 32}, AK{32, 32};
  Table1<double> RR{32}, C{32};
};

inline ElementSystem snapshot(const schemes::ElementSystem& es) {
  ElementSystem s;
  for (int r = 1; r <= 32; ++r) {
    s.RR(r) = es.RR(r);
    s.C(r) = es.C(r);
    for (int c = 1; c <= 32; ++c) {
      s.AA(r, c) = es.AA(r, c);
      s.AK(r, c) = es.AK(r, c);
    }
  }
  return s;
}

// One Model for the whole suite, zeroed before each test.
class SchemeTest : public ModelSuite {
 protected:
  void SetUp() override {
    ModelSuite::SetUp();
    Model& m = ModelSuite::m();
    m.ngaus = 2;
    m.istep = 1;
  }
  schemes::SchemeOutputs out() { return {res_}; }

  // Builds element iel of step istep with the scheme constants.
  ElementSystem build(const schemes::SchemeConstants& sc, element::ShapeCache& cache, int iel = 1) {
    schemes::FlowElement element(sc);
    return snapshot(element.build(schemes::FlowInputs{m(), m(), m()}, iel, cache, out()));
  }

  std::ostringstream res_;
};

}  // namespace uvwp::testing
