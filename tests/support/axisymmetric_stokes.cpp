/*
 * Solves slow viscous flow with axial symmetry in the meridian plane (r, z) by finite elements on
 * one structured grid of mapped quadrilaterals, with quadratic velocities and a continuous
 * bilinear pressure. The solve numbers the unknowns, marks the held ones, measures the band, then
 * sums element matrices and boundary loads into a band matrix that LAPACK factorises. The order
 * matters: the numbering sets the band, and the marks decide which entries are assembled. The
 * returned solution holds position, velocity and pressure at the nodes, and the flux functions
 * integrate it along grid lines with the same shape functions and Gauss points.
 */
#include "support/axisymmetric_stokes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

extern "C" void dgbsv_(const int* n, const int* kl, const int* ku, const int* nrhs, double* ab,
                       const int* ldab, int* ipiv, double* b, const int* ldb, int* info);

namespace uvwp::testing {

namespace {

// The quadratic Lagrange functions on the points −1, 0, 1 and their derivatives.
std::array<double, 3> quadratic(double x) { return {0.5 * x * (x - 1.0), 1.0 - x * x, 0.5 * x * (x + 1.0)}; }
std::array<double, 3> quadratic_d(double x) { return {x - 0.5, -2.0 * x, x + 0.5}; }

// The three-point Gauss rule on [−1, 1], exact for polynomials up to degree 5.
constexpr double kGaussX[3] = {-0.774596669241483377, 0.0, 0.774596669241483377};
constexpr double kGaussW[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};

// A general band matrix in LAPACK's storage for dgbsv: entry (i, j), 0-based,
// at ab[kl + ku + i − j + j·ldab], with kl rows of room for the fill-in.
class BandSystem {
 public:
  BandSystem(int n, int band) : n_(n), kl_(band), ku_(band), ldab_(2 * band + band + 1) {
    ab_.assign(static_cast<std::size_t>(ldab_) * static_cast<std::size_t>(n), 0.0);
    rhs_.assign(static_cast<std::size_t>(n), 0.0);
  }
  // Contributions to one entry add up. With kl = ku = 2 a column has 7 slots, and entry (3, 1)
  // goes to 4 + 3 − 1 + 1·7 = 13, the last slot of column 1; an entry further out would land in
  // the next column, hence the check.
  void add(int i, int j, double v) {
    if (std::abs(i - j) > kl_) throw std::logic_error("entry outside the band");
    ab_[static_cast<std::size_t>(kl_ + ku_ + i - j) + static_cast<std::size_t>(j) * ldab_] += v;
  }
  void add_rhs(int i, double v) { rhs_[static_cast<std::size_t>(i)] += v; }
  // Works once per assembly: dgbsv overwrites ab_ with the factors and rhs_ with the solution. A
  // positive info means an exactly zero pivot, so the matrix is singular.
  std::vector<double> solve() {
    std::vector<int> ipiv(static_cast<std::size_t>(n_));
    const int nrhs = 1;
    int info = 0;
    dgbsv_(&n_, &kl_, &ku_, &nrhs, ab_.data(), &ldab_, ipiv.data(), rhs_.data(), &n_, &info);
    if (info != 0) throw std::runtime_error("dgbsv failed, info " + std::to_string(info));
    return rhs_;
  }

 private:
  int n_, kl_, ku_, ldab_;
  std::vector<double> ab_, rhs_;
};

}  // namespace

MeridianSolution solve_axisymmetric_stokes(const MeridianCase& c) {
  using Side = MeridianSide;
  if (c.t0 == Side::Axis || c.t1 == Side::Axis)
    throw std::invalid_argument("only a side s = const is the axis");
  // Neighbouring elements share their edge nodes: 4 elements give 9 nodes, and the element corners
  // are the even indices.
  const int ni = 2 * c.ns + 1, nj = 2 * c.nt + 1;
  MeridianSolution sol;
  sol.ns = c.ns;
  sol.nt = c.nt;
  sol.nodes_.resize(static_cast<std::size_t>(ni * nj));
  auto at = [&](int i, int j) -> MeridianSolution::Node& {
    return sol.nodes_[static_cast<std::size_t>(i + ni * j)];
  };
  // The map takes s and t from 0 to 1. Both element counts must be at least 1, or the division is
  // 0/0.
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) c.map(double(i) / (ni - 1), double(j) / (nj - 1), at(i, j).r, at(i, j).z);

  // Unknowns row by row: ur, uz at every node, p at the corner nodes.
  std::vector<int> dur(static_cast<std::size_t>(ni * nj)), duz(dur.size()), dp(dur.size(), -1);
  // One element alone has 3·3·2 + 4 = 22 unknowns: its first row takes 0 to 7, with pressures 2
  // and 7, the middle row 8 to 13, the last 14 to 21. An element spans three rows of nodes, so the
  // band grows with ns and not with nt.
  int n = 0;
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) {
      const std::size_t k = static_cast<std::size_t>(i + ni * j);
      dur[k] = n++;
      duz[k] = n++;
      if (i % 2 == 0 && j % 2 == 0) dp[k] = n++;
    }
  auto idx = [ni](int i, int j) { return static_cast<std::size_t>(i + ni * j); };

  // The constrained unknowns, all held at 0.
  std::vector<char> fixed(static_cast<std::size_t>(n), 0);
  auto hold = [&](Side side, int i, int j, bool side_is_s) {
    const std::size_t k = idx(i, j);
    if (side == Side::Wall)
      fixed[static_cast<std::size_t>(dur[k])] = fixed[static_cast<std::size_t>(duz[k])] = 1;
    if (side == Side::Axis) fixed[static_cast<std::size_t>(dur[k])] = 1;
    // A traction side keeps only its normal velocity free, taken as ur on a side s = const and uz
    // on a side t = const. Such a side must therefore lie along r = const or z = const
    // respectively. At a corner the marks of both sides add up.
    if (side == Side::Traction) fixed[static_cast<std::size_t>(side_is_s ? duz[k] : dur[k])] = 1;
  };
  for (int j = 0; j < nj; ++j) {
    hold(c.s0, 0, j, true);
    hold(c.s1, ni - 1, j, true);
  }
  for (int i = 0; i < ni; ++i) {
    hold(c.t0, i, 0, false);
    hold(c.t1, i, nj - 1, false);
  }
  const bool traction =
      c.s0 == Side::Traction || c.s1 == Side::Traction || c.t0 == Side::Traction || c.t1 == Side::Traction;
  // Without a traction side the pressure is determined only up to a constant, which would leave
  // the matrix singular.
  if (!traction) fixed[static_cast<std::size_t>(dp[idx(0, 0)])] = 1;  // the pressure level

  // The element's unknowns: 9 ur, 9 uz, 4 p.
  auto element_dofs = [&](int E, int F, int* d) {
    for (int b = 0; b < 3; ++b)
      for (int a = 0; a < 3; ++a) {
        const std::size_t k = idx(2 * E + a, 2 * F + b);
        d[a + 3 * b] = dur[k];
        d[9 + a + 3 * b] = duz[k];
      }
    for (int b = 0; b < 2; ++b)
      for (int a = 0; a < 2; ++a) d[18 + a + 2 * b] = dp[idx(2 * E + 2 * a, 2 * F + 2 * b)];
  };
  int band = 0;
  for (int F = 0; F < c.nt; ++F)
    for (int E = 0; E < c.ns; ++E) {
      int d[22];
      element_dofs(E, F, d);
      band = std::max(band, *std::max_element(d, d + 22) - *std::min_element(d, d + 22));
    }

  BandSystem A(n, band);
  for (int F = 0; F < c.nt; ++F)
    for (int E = 0; E < c.ns; ++E) {
      int d[22];
      element_dofs(E, F, d);
      double K[22][22] = {};
      double Xr[9], Xz[9];
      for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a) {
          Xr[a + 3 * b] = at(2 * E + a, 2 * F + b).r;
          Xz[a + 3 * b] = at(2 * E + a, 2 * F + b).z;
        }
      for (int gx = 0; gx < 3; ++gx)
        for (int gy = 0; gy < 3; ++gy) {
          const double xi = kGaussX[gx], eta = kGaussX[gy];
          const auto Lx = quadratic(xi), Ly = quadratic(eta), Dx = quadratic_d(xi), Dy = quadratic_d(eta);
          double N[9], Nxi[9], Neta[9];
          for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 3; ++a) {
              N[a + 3 * b] = Lx[a] * Ly[b];
              Nxi[a + 3 * b] = Dx[a] * Ly[b];
              Neta[a + 3 * b] = Lx[a] * Dy[b];
            }
          double r = 0, rxi = 0, reta = 0, zxi = 0, zeta = 0;
          for (int a = 0; a < 9; ++a) {
            r += N[a] * Xr[a];
            rxi += Nxi[a] * Xr[a];
            reta += Neta[a] * Xr[a];
            zxi += Nxi[a] * Xz[a];
            zeta += Neta[a] * Xz[a];
          }
          // The negated comparison also rejects a NaN. An undistorted element of size dr by dz has
          // det = dr·dz/4.
          const double det = rxi * zeta - reta * zxi;
          if (!(det > 0.0)) throw std::invalid_argument("a mapped element is folded or turned over");
          double Nr[9], Nz[9];
          for (int a = 0; a < 9; ++a) {
            Nr[a] = (zeta * Nxi[a] - zxi * Neta[a]) / det;
            Nz[a] = (-reta * Nxi[a] + rxi * Neta[a]) / det;
          }
          const double M[4] = {0.25 * (1 - xi) * (1 - eta), 0.25 * (1 + xi) * (1 - eta),
                               0.25 * (1 - xi) * (1 + eta), 0.25 * (1 + xi) * (1 + eta)};
          // The factor 2π of the full turn is left out here and in the loads alike, so it cancels.
          // Gauss points lie inside the element, which keeps r above zero in the divisions below
          // even when an edge is on the axis.
          const double w = kGaussW[gx] * kGaussW[gy] * det * r, nu = c.nu;
          for (int i = 0; i < 9; ++i) {
            for (int j = 0; j < 9; ++j) {
              // The viscous work is written with the symmetric velocity gradient, so the boundary
              // term is the true stress, as the traction loads need. The term N·N/r² comes from
              // the hoop strain ur/r.
              K[i][j] += w * (2 * nu * (Nr[i] * Nr[j] + N[i] * N[j] / (r * r)) + nu * Nz[i] * Nz[j]);
              K[i][9 + j] += w * nu * Nz[i] * Nr[j];
              K[9 + i][j] += w * nu * Nr[i] * Nz[j];
              K[9 + i][9 + j] += w * (2 * nu * Nz[i] * Nz[j] + nu * Nr[i] * Nr[j]);
            }
            for (int k = 0; k < 4; ++k) {
              // The same coefficients serve the pressure in the momentum rows and the continuity
              // rows, which keeps the matrix symmetric. The pressure block stays zero, so the
              // solve depends on dgbsv's row exchanges.
              const double br = -M[k] * (Nr[i] + N[i] / r) * w, bz = -M[k] * Nz[i] * w;
              K[i][18 + k] += br;
              K[18 + k][i] += br;
              K[9 + i][18 + k] += bz;
              K[18 + k][9 + i] += bz;
            }
          }
        }
      for (int a = 0; a < 22; ++a) {
        // Held rows and columns are dropped with nothing moved to the right-hand side, which is
        // correct only because the held values are 0. The unit diagonals added after the loop then
        // give back exactly 0.
        if (fixed[static_cast<std::size_t>(d[a])]) continue;
        for (int b = 0; b < 22; ++b)
          if (!fixed[static_cast<std::size_t>(d[b])]) A.add(d[a], d[b], K[a][b]);
      }
    }
  for (int k = 0; k < n; ++k)
    if (fixed[static_cast<std::size_t>(k)]) A.add(k, k, 1.0);

  // The loads ∮ σnn·(v·n)·r of the traction sides, 3 points on each quadratic piece.
  auto load_side = [&](bool side_is_s, int fixed_index, double outward) {
    const int pieces = side_is_s ? c.nt : c.ns;
    for (int e = 0; e < pieces; ++e) {
      int nodes[3][2];
      for (int a = 0; a < 3; ++a) {
        nodes[a][0] = side_is_s ? fixed_index : 2 * e + a;
        nodes[a][1] = side_is_s ? 2 * e + a : fixed_index;
      }
      for (int g = 0; g < 3; ++g) {
        const auto L = quadratic(kGaussX[g]), D = quadratic_d(kGaussX[g]);
        double r = 0, z = 0, dr = 0, dz = 0;
        for (int a = 0; a < 3; ++a) {
          const auto& nd = at(nodes[a][0], nodes[a][1]);
          r += L[a] * nd.r;
          z += L[a] * nd.z;
          dr += D[a] * nd.r;
          dz += D[a] * nd.z;
        }
        // The outward sign turns the normal stress into a force along +r or +z. It is −1 on the
        // sides s0 and t0, which assumes that r grows with s and z with t.
        const double ds = std::hypot(dr, dz), load = outward * c.normal_stress(r, z) * r * ds * kGaussW[g];
        for (int a = 0; a < 3; ++a) {
          const std::size_t k = idx(nodes[a][0], nodes[a][1]);
          const int dof = side_is_s ? dur[k] : duz[k];
          if (!fixed[static_cast<std::size_t>(dof)]) A.add_rhs(dof, load * L[a]);
        }
      }
    }
  };
  if (c.s0 == Side::Traction) load_side(true, 0, -1.0);
  if (c.s1 == Side::Traction) load_side(true, ni - 1, 1.0);
  if (c.t0 == Side::Traction) load_side(false, 0, -1.0);
  if (c.t1 == Side::Traction) load_side(false, nj - 1, 1.0);

  const std::vector<double> x = A.solve();
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) {
      const std::size_t k = idx(i, j);
      at(i, j).ur = x[static_cast<std::size_t>(dur[k])];
      at(i, j).uz = x[static_cast<std::size_t>(duz[k])];
    }
  // The pressure: at the corners, and bilinear on the edges' midpoints and centres.
  for (int j = 0; j < nj; j += 2)
    for (int i = 0; i < ni; i += 2) at(i, j).p = x[static_cast<std::size_t>(dp[idx(i, j)])];
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) {
      if (i % 2 == 0 && j % 2 == 0) continue;
      // At i = 3, j = 2 this gives i0 = 2, i1 = 4 and j0 = j1 = 2, so each end counts twice and
      // the result is their mean; a centre node averages four corners.
      const int i0 = i - i % 2, j0 = j - j % 2, i1 = i0 + (i % 2) * 2, j1 = j0 + (j % 2) * 2;
      at(i, j).p = 0.25 * (at(i0, j0).p + at(i1, j0).p + at(i0, j1).p + at(i1, j1).p);
    }
  return sol;
}

// The index counts nodes, not elements, so lines through the middle of elements work too. For uz =
// 1 − r² on 0 ≤ r ≤ 1 at constant z the integral of r·uz is 1/4 and the result π/2.
double MeridianSolution::line_flux(int fixed_index, bool along_s) const {
  const int pieces = along_s ? ns : nt;
  double q = 0.0;
  for (int e = 0; e < pieces; ++e)
    for (int g = 0; g < 3; ++g) {
      const auto L = quadratic(kGaussX[g]), D = quadratic_d(kGaussX[g]);
      double r = 0, dr = 0, dz = 0, ur_ = 0, uz_ = 0;
      for (int a = 0; a < 3; ++a) {
        const Node& nd = along_s ? node(2 * e + a, fixed_index) : node(fixed_index, 2 * e + a);
        r += L[a] * nd.r;
        dr += D[a] * nd.r;
        dz += D[a] * nd.z;
        ur_ += L[a] * nd.ur;
        uz_ += L[a] * nd.uz;
      }
      // (u·n)·ds with n the tangent turned towards growing t (along s) or growing s.
      const double un = along_s ? (-ur_ * dz + uz_ * dr) : (ur_ * dz - uz_ * dr);
      // No separate length factor is needed: dr and dz are derivatives along the piece, so un
      // already contains ds.
      q += kGaussW[g] * r * un;
    }
  return 2.0 * std::numbers::pi * q;
}

double MeridianSolution::flow_rate(int j) const { return line_flux(j, true); }
double MeridianSolution::flow_rate_across(int i) const { return line_flux(i, false); }

}  // namespace uvwp::testing
