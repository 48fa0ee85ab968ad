// A block of 27-node bricks as a Model (ncn = 27, ngaus = 3), for the
// recovered fields and the boundary report of the 27-node element: the
// lattice of (2n + 1) points per direction at given breakpoints (mid nodes
// half way), moved by an optional map; velocity and pressure fields set from
// functions as a run leaves them (the pressure at the corners, its trilinear
// interpolant at the other nodes, PRESS = PPHYS = p, ACTPRESS = ρ·p); and the
// steady mixed system solved densely with the model's prescribed equations.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "model/model.hpp"

namespace uvwp::testing {

using Vec3 = std::array<double, 3>;

struct ConditionRecord {
  int node;  // 1-based
  int code;  // 1 u, 2 v, 3 w, 4 p
  double value;
};

class Hex27Block {
 public:
  Hex27Block(std::array<std::vector<double>, 3> breaks, const Material& material, int icoord = 0,
             const std::function<Vec3(const Vec3&)>& map = {});

  // The lattice index of node n (1-based), and the node at a lattice index.
  const std::array<int, 3>& lattice(int n) const { return lattice_[static_cast<std::size_t>(n - 1)]; }
  int node(int i, int j, int k) const { return 1 + i + points_[0] * (j + points_[1] * k); }
  const std::array<int, 3>& points() const { return points_; }
  bool corner(int n) const;

  // The model with these condition records (NCOD and BC from them, and the p
  // equations of the nodes that are no corner prescribed to 0, as a step
  // solves them) and gravity.
  Model model(const std::vector<ConditionRecord>& records, const Vec3& gravity = {0.0, 0.0, 0.0}) const;

  // Sets VEL's velocities, the pressure p (per unit density) as above, and
  // SINV from the velocities.
  void set_fields(Model& m, const std::function<Vec3(const Vec3&)>& u,
                  const std::function<double(const Vec3&)>& p) const;

  // Solves the assembled steady mixed system, ν from SINV, for the free
  // equations, the prescribed ones at BC; the pressure of the nodes that are
  // no corner then their interpolant, PRESS, PPHYS, ACTPRESS as above. SINV
  // is left as it was: the solution is that of the viscosities of SINV.
  void solve(Model& m) const;

  // SINV from the model's velocities.
  void update_invariants(Model& m) const;

 private:
  void interpolate_pressure(Model& m) const;

  std::array<int, 3> points_{};
  std::vector<Vec3> x_;
  std::vector<std::array<int, 3>> lattice_;
  std::vector<std::array<int, 27>> elements_;
  Material material_;
  int icoord_;
};

}  // namespace uvwp::testing
