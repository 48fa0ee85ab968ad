// Test helpers for the flow schemes and the stress recovery: a structured
// brick mesh written into a Model, and an independent evaluation of the
// trilinear brick (its own shape functions, Jacobian inverse and 2-point rule
// with the exact abscissae ±1/√3) used as the oracle for element integrals.
#pragma once

#include <cmath>
#include <functional>

#include "model/model.hpp"

namespace uvwp::testing {

// Natural coordinates of the brick's local nodes 1..8 (index 0..7).
inline constexpr int SN[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
inline constexpr int TN[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
inline constexpr int UN[8] = {-1, -1, -1, -1, 1, 1, 1, 1};

struct Xyz {
  double x, y, z;
};

inline Xyz same_place(Xyz p) { return p; }

// nx × ny × nz bricks on [0, Lx] × [0, Ly] × [0, Lz] (s along x, t along y,
// u along z), each grid point moved by `move`. Node (i, j, k) of the grid is
// 1 + i + (nx + 1)·(j + (ny + 1)·k). Sets ncn = 8, nnp, nel and NODE(·, 1..8),
// and one material (K, n, ρ) for every element.
inline void make_grid(Model& m, int nx, int ny, int nz, double Lx, double Ly, double Lz,
                      const std::function<Xyz(Xyz)>& move = same_place, double K = 1.0, double n = 1.0,
                      double rho = 1.0) {
  m.ncn = 8;
  m.nnp = (nx + 1) * (ny + 1) * (nz + 1);
  m.nel = nx * ny * nz;
  auto node = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const Xyz p = move({Lx * i / nx, Ly * j / ny, Lz * k / nz});
        const int n = node(i, j, k);
        m.CORD(n, 1) = p.x;
        m.CORD(n, 2) = p.y;
        m.CORD(n, 3) = p.z;
      }
  int e = 0;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        ++e;
        for (int a = 0; a < 8; ++a)
          m.NODE(e, a + 1) = node(i + (SN[a] + 1) / 2, j + (TN[a] + 1) / 2, k + (UN[a] + 1) / 2);
        m.MATERIAL(e).K = K;
        m.MATERIAL(e).n = n;
        m.MATERIAL(e).density = rho;
      }
}

// The values of one point of a brick: shape functions, their x, y, z
// derivatives, the point's coordinates and its integration weight.
struct PointValues {
  double N[8];
  double dN[3][8];  // dN[d][a] = dN_a/dx_d
  double x[3];
  double weight;
};

// Evaluates the brick of element e of the model independently of the code
// under test.
class BrickOracle {
 public:
  BrickOracle(const Model& m, int e) {
    for (int a = 0; a < 8; ++a)
      for (int d = 0; d < 3; ++d) X_[a][d] = m.CORD(m.NODE(e, a + 1), d + 1);
  }

  // The point (s, t, u) with integration weight `rule_weight`·det J.
  PointValues at(double s, double t, double u, double rule_weight) const {
    PointValues p{};
    double dn[3][8];  // natural derivatives
    for (int a = 0; a < 8; ++a) {
      const double fs = 1 + s * SN[a], ft = 1 + t * TN[a], fu = 1 + u * UN[a];
      p.N[a] = fs * ft * fu / 8;
      dn[0][a] = SN[a] * ft * fu / 8;
      dn[1][a] = TN[a] * fs * fu / 8;
      dn[2][a] = UN[a] * fs * ft / 8;
    }
    double J[3][3] = {};  // J[i][d] = dx_d/dξ_i
    for (int i = 0; i < 3; ++i)
      for (int d = 0; d < 3; ++d)
        for (int a = 0; a < 8; ++a) J[i][d] += dn[i][a] * X_[a][d];
    const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                       J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                       J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
    // Inverse: Ji[d][i] = dξ_i/dx_d, so that dN/dx_d = Σ_i Ji[d][i]·dN/dξ_i.
    double Ji[3][3];
    for (int d = 0; d < 3; ++d)
      for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, d1 = (d + 1) % 3, d2 = (d + 2) % 3;
        Ji[d][i] = (J[i1][d1] * J[i2][d2] - J[i1][d2] * J[i2][d1]) / det;
      }
    for (int d = 0; d < 3; ++d)
      for (int a = 0; a < 8; ++a) {
        p.dN[d][a] = 0;
        for (int i = 0; i < 3; ++i) p.dN[d][a] += Ji[d][i] * dn[i][a];
      }
    for (int d = 0; d < 3; ++d) {
      p.x[d] = 0;
      for (int a = 0; a < 8; ++a) p.x[d] += p.N[a] * X_[a][d];
    }
    p.weight = rule_weight * det;
    return p;
  }

  // Calls f(point) at the 8 points of the 2-point product rule.
  template <class F>
  void gauss2(F f) const {
    const double g = 1.0 / std::sqrt(3.0);
    for (double s : {g, -g})
      for (double t : {g, -g})
        for (double u : {g, -g}) f(at(s, t, u, 1.0));
  }

  // The one-point rule: the centre with weight 8·det J.
  PointValues centre() const { return at(0, 0, 0, 8.0); }

 private:
  double X_[8][3];
};

// Row or column of component k (1 u, 2 v, 3 w, 4 p) of local node i.
inline int dof(int i, int k, int ncn = 8) { return i + (k - 1) * ncn; }

}  // namespace uvwp::testing
