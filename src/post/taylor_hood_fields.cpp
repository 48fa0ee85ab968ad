#include "post/taylor_hood_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "element/gauss3.hpp"
#include "element/hoop.hpp"
#include "element/power_law.hpp"
#include "model/axis.hpp"

namespace uvwp::post {

namespace {

using element::kHex27Natural;
using element::kHex27Nodes;

// The averaged velocity gradient of every node: L(i, j) at [9(n − 1) + 3i + j]
// and the hoop rate u_r/r at [n − 1]; and the lowest-numbered element of
// each node (0 for a node of no element).
struct NodalGradients {
  std::vector<double> L;
  std::vector<double> hoop;
  std::vector<int> first_element;
};

NodalGradients nodal_gradients(const MeshData& m, const Solution& sol, bool axisym) {
  const std::size_t nnp = static_cast<std::size_t>(m.nnp);
  NodalGradients g;
  g.L.assign(9 * nnp, 0.0);
  g.hoop.assign(nnp, 0.0);
  g.first_element.assign(nnp, 0);
  std::vector<int> count(nnp, 0);
  std::ostringstream unused;  // a bad Jacobian stops the run, in the step's words
  element::Hex27Shape shape;
  element::Hex27Point point;
  for (int e = 1; e <= m.nel; ++e) {
    const element::Hex27Coordinates x = hex27_coordinates(m, e);
    const schemes::Hex27Velocities u = hex27_velocities(m, sol, e);
    for (int a = 0; a < kHex27Nodes; ++a) {
      const auto& xi = kHex27Natural[static_cast<std::size_t>(a)];
      element::hex27_shape(xi[0], xi[1], xi[2], shape);
      element::hex27_geometry(e, x, shape, point, unused);
      const std::size_t i = static_cast<std::size_t>(std::abs(m.NODE(e, a + 1)) - 1);
      double* L = &g.L[9 * i];
      double bmax = 0.0;
      for (int b = 0; b < kHex27Nodes; ++b)
        for (std::size_t c = 0; c < 3; ++c)
          for (std::size_t d = 0; d < 3; ++d) {
            L[3 * c + d] += u[static_cast<std::size_t>(b)][c] * point.B[d][static_cast<std::size_t>(b)];
            if (c == 0) bmax = std::max(bmax, std::abs(point.B[d][static_cast<std::size_t>(b)]));
          }
      if (axisym) {
        // At the node itself N_b = δ_ab: u_r/r is the node's own u_r over its r.
        double dur_dr = 0.0;
        for (int b = 0; b < kHex27Nodes; ++b)
          dur_dr += u[static_cast<std::size_t>(b)][0] * point.B[0][static_cast<std::size_t>(b)];
        g.hoop[i] += element::hoop_rate(u[static_cast<std::size_t>(a)][0], dur_dr,
                                        x[static_cast<std::size_t>(a)][0], bmax);
      }
      if (count[i]++ == 0) g.first_element[i] = e;
    }
  }
  for (std::size_t i = 0; i < nnp; ++i) {
    if (count[i] == 0) continue;
    for (std::size_t k = 0; k < 9; ++k) g.L[9 * i + k] /= count[i];
    g.hoop[i] /= count[i];
  }
  return g;
}

// D = (L + Lᵀ)/2 as xx, yy, zz, xy, xz, yz, zz the hoop rate when axisymmetric.
void rate_of(const double* L, double hoop, bool axisym, double D[6]) {
  D[0] = L[0];
  D[1] = L[4];
  D[2] = axisym ? L[8] + hoop : L[8];
  D[3] = 0.5 * (L[1] + L[3]);
  D[4] = 0.5 * (L[2] + L[6]);
  D[5] = 0.5 * (L[5] + L[7]);
}

// γ̇ = sqrt(2·D:D).
double shear_rate_of(const double D[6]) {
  const double DD = D[0] * D[0] + D[1] * D[1] + D[2] * D[2] + 2.0 * (D[3] * D[3] + D[4] * D[4] + D[5] * D[5]);
  return std::sqrt(2.0 * DD);
}

}  // namespace

element::Hex27Coordinates hex27_coordinates(const MeshData& m, int e) {
  element::Hex27Coordinates x{};
  for (int a = 0; a < kHex27Nodes; ++a)
    for (int c = 0; c < 3; ++c)
      x[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)] = m.CORD(std::abs(m.NODE(e, a + 1)), c + 1);
  return x;
}

schemes::Hex27Velocities hex27_velocities(const MeshData& m, const Solution& sol, int e) {
  schemes::Hex27Velocities u{};
  for (int a = 0; a < kHex27Nodes; ++a)
    for (int c = 0; c < 3; ++c)
      u[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)] =
          sol.VEL(c * m.nnp + std::abs(m.NODE(e, a + 1)));
  return u;
}

NodalFields recover_nodal_fields_hex27(const MeshData& m, const Solution& sol, const Controls& ctl) {
  const bool axisym = axisymmetric(ctl);
  const NodalGradients g = nodal_gradients(m, sol, axisym);
  const std::size_t nnp = static_cast<std::size_t>(m.nnp);
  NodalFields out;
  out.stress.assign(6 * nnp, 0.0);
  out.shear_rate.assign(nnp, 0.0);
  out.viscosity.assign(nnp, 0.0);
  out.velocity_gradient = g.L;
  for (std::size_t i = 0; i < nnp; ++i) {
    double D[6];
    rate_of(&g.L[9 * i], g.hoop[i], axisym, D);
    const double gdot = shear_rate_of(D);
    const double P = sol.ACTPRESS(static_cast<int>(i) + 1);
    out.shear_rate[i] = gdot;
    double eta = 0.0;
    if (g.first_element[i] > 0)  // a node of no element: no material, no viscosity
      eta = element::PowerLaw(m.MATERIAL(g.first_element[i])).floored_viscosity(gdot);
    out.viscosity[i] = eta;
    for (std::size_t k = 0; k < 6; ++k) out.stress[6 * i + k] = 2.0 * eta * D[k] - (k < 3 ? P : 0.0);
  }
  return out;
}

void recover_stresses_hex27(const MeshData& m, const Controls& ctl, Solution& sol) {
  const bool axisym = axisymmetric(ctl);
  for (int n = 1; n <= m.nnp; ++n) sol.CLUMP(n) = 0.0;
  sol.STRES.zero();
  // CLUMP: Σ over the Gauss points of N_a·W·det J, the mesh's volume as the
  // 8-node brick's weights (without r when axisymmetric).
  const auto rule = element::brick_rule27();
  std::ostringstream unused;
  element::Hex27Shape shape;
  element::Hex27Point point;
  for (int e = 1; e <= m.nel; ++e) {
    const element::Hex27Coordinates x = hex27_coordinates(m, e);
    for (const element::BrickPoint& p : rule) {
      element::hex27_shape(p.s, p.t, p.u, shape);
      element::hex27_geometry(e, x, shape, point, unused);
      const double w = point.det * p.weight;
      for (int a = 0; a < kHex27Nodes; ++a)
        sol.CLUMP(std::abs(m.NODE(e, a + 1))) += w * shape.N[static_cast<std::size_t>(a)];
    }
  }
  const NodalGradients g = nodal_gradients(m, sol, axisym);
  for (int n = 1; n <= m.nnp; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if (g.first_element[i] == 0) continue;
    double D[6];
    rate_of(&g.L[9 * i], g.hoop[i], axisym, D);
    // II = ½·D:D = γ̇²/4.
    const double gdot = shear_rate_of(D);
    const double nu =
        element::PowerLaw(m.MATERIAL(g.first_element[i])).kinematic_viscosity(0.25 * gdot * gdot);
    for (int k = 1; k <= 6; ++k) sol.STRES(n, k) = 2.0 * nu * D[k - 1] - (k <= 3 ? sol.PPHYS(n) : 0.0);
  }
}

}  // namespace uvwp::post
