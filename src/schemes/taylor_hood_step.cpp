#include "schemes/taylor_hood_step.hpp"

#include <algorithm>
#include <cstdlib>

#include "element/power_law.hpp"
#include "model/axis.hpp"
#include "model/element_kind.hpp"

namespace uvwp::schemes {

namespace {

using element::kHex27Corners;
using element::kHex27Nodes;
using Index = TaylorHoodIndex;

// The element layout's position (1-based) of the steady system's index.
constexpr int position(int index) { return index + 1; }

// The consistent masses ∫ N_a·N_b dV of the velocity and ∫ P_k·P_l dV of the
// pressure (times r when axisymmetric), by the 3 x 3 x 3 rule; when
// axisymmetric also ∫ (∂P_k/∂z)·(∂P_l/∂z)·r dV across the layer.
struct Masses {
  std::array<std::array<double, kHex27Nodes>, kHex27Nodes> velocity{};
  std::array<std::array<double, kHex27Corners>, kHex27Corners> pressure{};
  std::array<std::array<double, kHex27Corners>, kHex27Corners> layer{};
};

// ∂P_k/∂z of the corners' functions at a point: the third row of J⁻¹
// (J[i][j] = ∂x_j/∂ξ_i) applied to the natural derivatives.
std::array<double, kHex27Corners> corner_dz(const element::Hex27Point& point, const element::Hex8Shape& s) {
  const auto& J = point.J;
  // (J⁻¹)[2][i] = cofactor(i, 2) / det.
  const double c0 = J[1][0] * J[2][1] - J[1][1] * J[2][0];
  const double c1 = J[0][1] * J[2][0] - J[0][0] * J[2][1];
  const double c2 = J[0][0] * J[1][1] - J[0][1] * J[1][0];
  std::array<double, kHex27Corners> dz{};
  for (int k = 0; k < kHex27Corners; ++k)
    dz[k] = (c0 * s.dN[0][k] + c1 * s.dN[1][k] + c2 * s.dN[2][k]) / point.det;
  return dz;
}

void element_masses(int e, const element::Hex27Coordinates& x, bool axisymmetric, Masses& m,
                    std::ostream& res) {
  for (auto& row : m.velocity) row.fill(0.0);
  for (auto& row : m.pressure) row.fill(0.0);
  for (auto& row : m.layer) row.fill(0.0);
  element::Hex27Shape shape;
  element::Hex8Shape corners;
  element::Hex27Point point;
  for (const element::BrickPoint& p : element::brick_rule27()) {
    element::hex27_shape(p.s, p.t, p.u, shape);
    element::hex27_corner_shape(p.s, p.t, p.u, corners);
    element::hex27_geometry(e, x, shape, point, res);
    const double w = point.det * p.weight * (axisymmetric ? point.x[0] : 1.0);
    for (int a = 0; a < kHex27Nodes; ++a)
      for (int b = 0; b < kHex27Nodes; ++b) m.velocity[a][b] += shape.N[a] * shape.N[b] * w;
    for (int k = 0; k < kHex27Corners; ++k)
      for (int l = 0; l < kHex27Corners; ++l) m.pressure[k][l] += corners.N[k] * corners.N[l] * w;
    if (!axisymmetric) continue;
    const std::array<double, kHex27Corners> dz = corner_dz(point, corners);
    for (int k = 0; k < kHex27Corners; ++k)
      for (int l = 0; l < kHex27Corners; ++l) m.layer[k][l] += dz[k] * dz[l] * w;
  }
}

// The extent of element e across the layer (in z).
double layer_extent(const element::Hex27Coordinates& x) {
  double lo = x[0][2], hi = x[0][2];
  for (const auto& node : x) {
    lo = std::min(lo, node[2]);
    hi = std::max(hi, node[2]);
  }
  return hi - lo;
}

}  // namespace

element::Hex27Coordinates element_coordinates(const MeshData& mesh, int e) {
  element::Hex27Coordinates x{};
  for (int a = 0; a < kHex27Nodes; ++a) {
    const int n = std::abs(mesh.NODE(e, a + 1));
    for (int j = 0; j < 3; ++j) x[a][j] = mesh.CORD(n, j + 1);
  }
  return x;
}

Hex27Velocities element_velocities(const MeshData& mesh, const Solution& sol, int e) {
  Hex27Velocities u{};
  for (int a = 0; a < kHex27Nodes; ++a) {
    const int n = std::abs(mesh.NODE(e, a + 1));
    for (int c = 0; c < 3; ++c) u[a][c] = sol.VEL(c * mesh.nnp + n);
  }
  return u;
}

const TaylorHoodStepSystem& TaylorHoodStep::build(const FlowInputs& in, int e, SchemeOutputs out) {
  const MeshData& mesh = in.mesh;
  const Controls& c = in.controls;
  const bool axisym = axisymmetric(c);
  const element::Hex27Coordinates x = element_coordinates(mesh, e);

  // ν at each Gauss point from the previous step's shear rate.
  const element::PowerLaw fluid(mesh.MATERIAL(e));
  PointValues invariants{};
  for (int g = 0; g < element::kBrickPoints27; ++g) invariants[g] = in.previous.SINV(e, g + 1);
  const PointValues nu = point_viscosities(fluid, invariants);
  const double nu_max = *std::max_element(nu.begin(), nu.end());
  const double eps = kPressureCarry / nu_max;

  // The steady terms: viscous stress, pressure and continuity, gravity.
  taylor_hood_system(e, TaylorHoodInputs{x, nu, {c.grav1, c.grav2, c.grav3}, axisym}, steady_, out.res);
  Masses mass;
  element_masses(e, x, axisym, mass, out.res);

  Table2<double>& AA = sys_.AA;
  Table1<double>& RR = sys_.RR;
  AA.zero();
  RR.zero();
  for (int r = 0; r < Index::kSize; ++r) {
    for (int s = 0; s < Index::kSize; ++s) AA(position(r), position(s)) = steady_(r, s);
    RR(position(r)) = steady_.F[static_cast<std::size_t>(r)];
  }

  // The previous step's fields at the element's nodes.
  const Hex27Velocities u = element_velocities(mesh, in.previous, e);
  std::array<double, kHex27Corners> p{};
  for (int k = 0; k < kHex27Corners; ++k) p[k] = in.previous.PRESS(std::abs(mesh.NODE(e, k + 1)));

  const double rdt = 1.0 / c.dt;
  for (int a = 0; a < kHex27Nodes; ++a)
    for (int b = 0; b < kHex27Nodes; ++b) {
      const double m = rdt * mass.velocity[a][b];
      for (int al = 0; al < 3; ++al) {
        const int row = position(Index::velocity(al, a));
        // Time term (1/Δt)·∫ v·(uⁿ⁺¹ − uⁿ): (1/Δt)·M_ab on the matrix, its uⁿ on the right.
        AA(row, position(Index::velocity(al, b))) += m;
        RR(row) += m * u[b][al];
      }
    }
  for (int k = 0; k < kHex27Corners; ++k)
    for (int l = 0; l < kHex27Corners; ++l) {
      const double m = eps * mass.pressure[k][l];
      const int row = position(Index::pressure(k));
      // Pressure carry − ε·∫ q·(pⁿ⁺¹ − pⁿ): − ε·Mp_kl on the matrix, its pⁿ on the right.
      AA(row, position(Index::pressure(l))) -= m;
      RR(row) -= m * p[l];
    }
  if (axisym) {
    // Across an axisymmetric layer no equation holds the pressure: the layer's
    // z is the angle, in which nothing varies, so a pressure linear in z
    // solves every other term and only the small carry above held it (by
    // 1/ε times the round-off). The term − δ·∫ (∂q/∂z)·(∂p/∂z) dV fixes it
    // at 0 and is 0 for a pressure that does not vary across the layer, as
    // the steady state's: δ = h_z²/ν_max, h_z the element's extent in z,
    // of the size of the pressure's own Schur complement.
    const double hz = layer_extent(x);
    const double delta = hz * hz / nu_max;
    for (int k = 0; k < kHex27Corners; ++k)
      for (int l = 0; l < kHex27Corners; ++l)
        AA(position(Index::pressure(k)), position(Index::pressure(l))) -= delta * mass.layer[k][l];
  }
  return sys_;
}

}  // namespace uvwp::schemes
