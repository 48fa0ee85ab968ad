#include "element/element.hpp"

#include <cmath>

#include "model/stop.hpp"
#include "records/fields.hpp"

namespace uvwp::element {

namespace {

const records::Layout jacobian_error("1X, ' Error: Zero or Negative Jacobian. ', I6, G20.5");

// Natural coordinates (s, t, u) of the brick's local nodes 1..8.
constexpr int node_s[8] = {-1, -1, +1, +1, -1, -1, +1, +1};
constexpr int node_t[8] = {-1, +1, +1, -1, -1, +1, +1, -1};
constexpr int node_u[8] = {-1, -1, -1, -1, +1, +1, +1, +1};

// The factor (1 + x * xk) written as (1 - x) or (1 + x) by the node's sign.
double factor(double x, int xk) { return xk < 0 ? 1.0 - x : 1.0 + x; }

}  // namespace

void gauss_rule(int ngaus, Table1<double>& XG, Table1<double>& CG) {
  if (ngaus == 1) {
    XG(1) = 0.0;
    CG(1) = 2.0;
  } else if (ngaus == 2) {
    const double a = 0.57735026919;
    XG(1) = a;
    XG(2) = -a;
    CG(1) = 1.0;
    CG(2) = 1.0;
  } else {
    const double a = 0.77459666924;
    XG(1) = a;
    XG(2) = 0.0;
    XG(3) = -a;
    CG(1) = 0.55555555556;
    CG(2) = 0.88888888889;
    CG(3) = 0.55555555556;
  }
}

void brick_shape(double S, double T, double U, Table1<double>& P, Table2<double>& DEL, int ncn) {
  if (ncn != 8) return;
  for (int k = 1; k <= 8; ++k) {
    const int sk = node_s[k - 1], tk = node_t[k - 1], uk = node_u[k - 1];
    const double fs = factor(S, sk), ft = factor(T, tk), fu = factor(U, uk);
    // N_k = 0.125 (1 + s sk)(1 + t tk)(1 + u uk), left to right.
    P(k) = 0.125 * fs * ft * fu;
    // dN_k/ds = 0.125 sk (1 + t tk)(1 + u uk); a negative node coordinate negates.
    const double dn_ds = 0.125 * ft * fu;
    const double dn_dt = 0.125 * fs * fu;
    const double dn_du = 0.125 * fs * ft;
    DEL(1, k) = sk < 0 ? -dn_ds : dn_ds;
    DEL(2, k) = tk < 0 ? -dn_dt : dn_dt;
    DEL(3, k) = uk < 0 ? -dn_du : dn_du;
  }
}

void cartesian_derivatives(int e, int k, int l, int m, const Table2<double>& DEL, Table2<double>& B, int ncn,
                           double& DVOL, const Table1<double>& CG, const Table2<int>& NODE,
                           const Table2<double>& CORD, std::ostream& res) {
  // Jacobian CJ(i, j) = d x_j / d xi_i.
  double CJ[3][3];
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double sum = 0.0;
      for (int kk = 1; kk <= ncn; ++kk) sum = sum + DEL(i, kk) * CORD(NODE(e, kk), j);
      CJ[i - 1][j - 1] = sum;
    }
  }
  const double c11 = CJ[0][0], c12 = CJ[0][1], c13 = CJ[0][2];
  const double c21 = CJ[1][0], c22 = CJ[1][1], c23 = CJ[1][2];
  const double c31 = CJ[2][0], c32 = CJ[2][1], c33 = CJ[2][2];

  const double DET = c11 * c22 * c33 + c21 * c32 * c13 + c12 * c23 * c31 - c13 * c22 * c31 - c12 * c21 * c33 -
                     c23 * c32 * c11;
  if (DET <= 0.0) {
    records::put(res, jacobian_error, e, DET);
    res.flush();
    throw RunStop(RunStop::Reported::Listing, "zero or negative Jacobian");
  }

  // Inverse by the adjugate: CJI(i, m) = d xi_m / d x_i.
  double CJI[3][3];
  CJI[0][0] = (c22 * c33 - c32 * c23) / DET;
  CJI[0][1] = (c32 * c13 - c12 * c33) / DET;
  CJI[0][2] = (c12 * c23 - c22 * c13) / DET;
  CJI[1][0] = (c31 * c23 - c21 * c33) / DET;
  CJI[1][1] = (c11 * c33 - c31 * c13) / DET;
  CJI[1][2] = (c21 * c13 - c11 * c23) / DET;
  CJI[2][0] = (c21 * c32 - c31 * c22) / DET;
  CJI[2][1] = (c31 * c12 - c11 * c32) / DET;
  CJI[2][2] = (c11 * c22 - c21 * c12) / DET;

  // Cartesian derivatives B(i, k) = sum over m of CJI(i, m) DEL(m, k).
  for (int i = 1; i <= 3; ++i) {
    for (int kk = 1; kk <= ncn; ++kk) {
      double sum = 0.0;
      for (int mm = 1; mm <= 3; ++mm) sum = sum + CJI[i - 1][mm - 1] * DEL(mm, kk);
      B(i, kk) = sum;
    }
  }

  DVOL = DET * CG(k) * CG(l) * CG(m);
}

}  // namespace uvwp::element
