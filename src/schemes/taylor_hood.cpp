#include "schemes/taylor_hood.hpp"

#include <algorithm>
#include <cmath>

#include "element/hoop.hpp"
#include "element/velocity_gradient.hpp"

namespace uvwp::schemes {

namespace {

using element::kHex27Corners;
using element::kHex27Nodes;
using Index = TaylorHoodIndex;

// The geometry of Gauss point g: shapes, Cartesian derivatives, the weight
// w = W_g·det J (times r when axisymmetric) and the hoop factors
// H_a = N_a/r (∂N_a/∂r on the axis, the rule of element/hoop.hpp).
struct GaussGeometry {
  element::Hex27Shape shape;
  element::Hex8Shape corners;
  element::Hex27Point point;
  double w = 0.0;
  std::array<double, kHex27Nodes> H{};
};

void gauss_geometry(int e, const element::Hex27Coordinates& x, const element::BrickPoint& p,
                    bool axisymmetric, GaussGeometry& g, std::ostream& res) {
  element::hex27_shape(p.s, p.t, p.u, g.shape);
  element::hex27_corner_shape(p.s, p.t, p.u, g.corners);
  element::hex27_geometry(e, x, g.shape, g.point, res);
  const double dvol = g.point.det * p.weight;
  const double r = g.point.x[0];
  g.w = axisymmetric ? dvol * r : dvol;
  if (!axisymmetric) return;
  double bmax = 0.0;
  for (const auto& row : g.point.B)
    for (const double b : row) bmax = std::max(bmax, std::abs(b));
  for (int a = 0; a < kHex27Nodes; ++a) g.H[a] = element::hoop_rate(g.shape.N[a], g.point.B[0][a], r, bmax);
}

}  // namespace

void taylor_hood_system(int e, const TaylorHoodInputs& in, TaylorHoodSystem& sys, std::ostream& res) {
  std::fill(sys.A.begin(), sys.A.end(), 0.0);
  sys.F.fill(0.0);
  const auto rule = element::brick_rule27();
  GaussGeometry g;
  for (int gp = 0; gp < element::kBrickPoints27; ++gp) {
    gauss_geometry(e, in.x, rule[gp], in.axisymmetric, g, res);
    const auto& B = g.point.B;
    const auto& N = g.shape.N;
    const auto& P = g.corners.N;
    const double w = g.w, nu = in.nu[gp];
    for (int a = 0; a < kHex27Nodes; ++a) {
      for (int b = 0; b < kHex27Nodes; ++b) {
        const double grad = B[0][a] * B[0][b] + B[1][a] * B[1][b] + B[2][a] * B[2][b];
        for (int al = 0; al < 3; ++al) {
          const int row = Index::velocity(al, a);
          for (int be = 0; be < 3; ++be) {
            // Viscous stress ∫ 2ν·D(v):D(u) of v = N_a·e_α, u = N_b·e_β:
            //   ν·(δ_αβ·∇N_a·∇N_b + ∂_β N_a·∂_α N_b)·w
            const double k = (al == be ? grad : 0.0) + B[be][a] * B[al][b];
            sys(row, Index::velocity(be, b)) += nu * k * w;
          }
        }
        // Hoop part of the viscous stress on (u_r, u_r): 2ν·(N_a/r)·(N_b/r)·w
        if (in.axisymmetric)
          sys(Index::velocity(0, a), Index::velocity(0, b)) += 2.0 * nu * g.H[a] * g.H[b] * w;
      }
      for (int al = 0; al < 3; ++al) {
        // div(N_a·e_α) = ∂_α N_a, plus N_a/r for the radial component.
        const double div = B[al][a] + (in.axisymmetric && al == 0 ? g.H[a] : 0.0);
        const int row = Index::velocity(al, a);
        for (int k = 0; k < kHex27Corners; ++k) {
          // Pressure in the momentum rows, −∫ p·div v: −P_k·div(N_a·e_α)·w,
          // and the same in the continuity rows, −∫ q·div u.
          const double c = -P[k] * div * w;
          sys(row, Index::pressure(k)) += c;
          sys(Index::pressure(k), row) += c;
        }
        // Gravity ∫ g·v: N_a·g_α·w
        sys.F[row] += N[a] * in.gravity[al] * w;
      }
    }
  }
}

PointValues shear_invariants(int e, const element::Hex27Coordinates& x, const Hex27Velocities& u,
                             bool axisymmetric, std::ostream& res) {
  PointValues II{};
  const auto rule = element::brick_rule27();
  GaussGeometry g;
  for (int gp = 0; gp < element::kBrickPoints27; ++gp) {
    gauss_geometry(e, x, rule[gp], axisymmetric, g, res);
    element::VelocityGradient L;
    for (int c = 1; c <= 3; ++c)
      for (int d = 1; d <= 3; ++d) {
        double sum = 0.0;
        for (int a = 0; a < kHex27Nodes; ++a) sum += u[a][c - 1] * g.point.B[d - 1][a];
        L(c, d) = sum;
      }
    if (axisymmetric) {
      // D_θθ = u_r/r = Σ u_r,a·N_a/r.
      double rate = 0.0;
      for (int a = 0; a < kHex27Nodes; ++a) rate += u[a][0] * g.H[a];
      L.add_hoop_rate(rate);
    }
    II[gp] = L.shear_invariant();
  }
  return II;
}

PointValues point_viscosities(const element::PowerLaw& fluid, const PointValues& invariants) {
  PointValues nu{};
  for (int gp = 0; gp < element::kBrickPoints27; ++gp) nu[gp] = fluid.kinematic_viscosity(invariants[gp]);
  return nu;
}

}  // namespace uvwp::schemes
