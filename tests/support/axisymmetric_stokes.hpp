// A reference for axisymmetric Stokes flow, independent of the scheme chain:
// Taylor–Hood elements (9-node biquadratic velocity, bilinear pressure on the
// corners) on a structured mesh of the meridian plane (r, z), solved in one
// banded LU (LAPACK dgbsv). The weak form, radius-weighted:
//   ∫ [2ν·(∂r ur·∂r vr + ur·vr/r² + ∂z uz·∂z vz) + ν·(∂z ur + ∂r uz)(∂z vr + ∂r vz)] r
//   − ∫ p·(∂r vr + vr/r + ∂z vz) r = ∮ σnn·(v·n) r           (traction sides)
//   − ∫ q·(∂r ur + ur/r + ∂z uz) r = 0.
#pragma once

#include <functional>
#include <vector>

namespace uvwp::testing {

// What holds on one side of the logical square (s, t) ∈ [0, 1]².
enum class MeridianSide {
  Wall,      // u = 0
  Axis,      // ur = 0 (the side lies on r = 0)
  Traction,  // the velocity along the side is 0 and the normal stress σnn is given
};

// A domain mapped from (s, t): s runs across the flow from the sides s = 0 to
// s = 1, t along it. A side s = const must lie on r = const or be the axis
// when it is a traction side, a side t = const on z = const.
struct MeridianCase {
  int ns = 4, nt = 4;  // elements along s and t
  std::function<void(double s, double t, double& r, double& z)> map;
  double nu = 1.0;
  MeridianSide s0 = MeridianSide::Axis, s1 = MeridianSide::Wall;
  MeridianSide t0 = MeridianSide::Traction, t1 = MeridianSide::Traction;
  // σnn(r, z) on the traction sides (−p for a developed end).
  std::function<double(double r, double z)> normal_stress;
};

class MeridianSolution {
 public:
  // Node (i, j) of the 9-node grid, i = 0..2·ns, j = 0..2·nt.
  double r(int i, int j) const { return node(i, j).r; }
  double z(int i, int j) const { return node(i, j).z; }
  double ur(int i, int j) const { return node(i, j).ur; }
  double uz(int i, int j) const { return node(i, j).uz; }
  // The pressure at corner node (2I, 2J).
  double p(int I, int J) const { return node(2 * I, 2 * J).p; }
  // The flow rate 2π∫ r·(u·n) through the grid line j (n towards growing t),
  // by the 3-point rule on its quadratic pieces.
  double flow_rate(int j) const;
  // The flow rate 2π∫ r·(u·n) through the grid line i (n towards growing s).
  double flow_rate_across(int i) const;
  int ns = 0, nt = 0;

 private:
  friend MeridianSolution solve_axisymmetric_stokes(const MeridianCase& c);
  struct Node {
    double r = 0, z = 0, ur = 0, uz = 0, p = 0;
  };
  const Node& node(int i, int j) const { return nodes_[static_cast<std::size_t>(i + (2 * ns + 1) * j)]; }
  double line_flux(int fixed, bool along_s) const;
  std::vector<Node> nodes_;
};

MeridianSolution solve_axisymmetric_stokes(const MeridianCase& c);

}  // namespace uvwp::testing
