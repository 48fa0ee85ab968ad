/*
 * Builds a lattice of 27-node bricks, turns it into a Model, and fills or solves that model's
 * fields. The constructor fixes points, lattice indices and connectivity once; the other methods
 * only read them and write into the Model passed in. Velocity and pressure share VEL in four
 * blocks of nnp entries, u, v, w, p, and NCOD and BC use the same numbering. set_fields and solve
 * both end by rebuilding the pressures between the corners, but only set_fields refreshes SINV,
 * which solve takes its viscosities from. SINV must therefore be set before solve is called.
 */
#include "hex27_block.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "element/hex27.hpp"
#include "element/power_law.hpp"
#include "post/taylor_hood_fields.hpp"
#include "schemes/taylor_hood.hpp"
#include "support/dense_mixed.hpp"

namespace uvwp::testing {

Hex27Block::Hex27Block(std::array<std::vector<double>, 3> breaks, const Material& material, int icoord,
                       const std::function<Vec3(const Vec3&)>& map)
    : material_(material), icoord_(icoord) {
  // Breakpoints {0, 1, 3} make two elements and 2 * 2 + 1 = 5 points in that direction.
  for (std::size_t q = 0; q < 3; ++q) points_[q] = 2 * static_cast<int>(breaks[q].size() - 1) + 1;
  // i runs fastest and k slowest, the order node() inverts; another nesting would break every
  // lookup by lattice index.
  for (int k = 0; k < points_[2]; ++k)
    for (int j = 0; j < points_[1]; ++j)
      for (int i = 0; i < points_[0]; ++i) {
        const int l[3] = {i, j, k};
        Vec3 p{};
        for (std::size_t q = 0; q < 3; ++q) {
          const std::size_t b = static_cast<std::size_t>(l[q] / 2);
          // With breaks {0, 1, 3}, index 3 gives b = 1 and the midpoint 2. The last index is even,
          // so breaks[b + 1] is not read past the end.
          p[q] = l[q] % 2 == 0 ? breaks[q][b] : 0.5 * (breaks[q][b] + breaks[q][b + 1]);
        }
        x_.push_back(map ? map(p) : p);
        lattice_.push_back({i, j, k});
      }
  for (int ek = 0; 2 * ek + 1 < points_[2]; ++ek)
    for (int ej = 0; 2 * ej + 1 < points_[1]; ++ej)
      for (int ei = 0; 2 * ei + 1 < points_[0]; ++ei) {
        std::array<int, 27> e{};
        for (std::size_t a = 0; a < 27; ++a) {
          const auto& xi = element::kHex27Natural[a];
          // The natural coordinates -1, 0, 1 serve as lattice offsets from the element's centre,
          // which lies at the odd indices 2e + 1.
          e[a] = node(2 * ei + 1 + xi[0], 2 * ej + 1 + xi[1], 2 * ek + 1 + xi[2]);
        }
        elements_.push_back(e);
      }
}

bool Hex27Block::corner(int n) const {
  const auto& l = lattice(n);
  return l[0] % 2 == 0 && l[1] % 2 == 0 && l[2] % 2 == 0;
}

Model Hex27Block::model(const std::vector<ConditionRecord>& records, const Vec3& gravity) const {
  const int nnp = static_cast<int>(x_.size()), nel = static_cast<int>(elements_.size());
  Model m(nnp, nel, static_cast<int>(records.size()));
  m.ncn = 27;
  m.ngaus = 3;
  m.nnp = nnp;
  m.nel = nel;
  m.nmat = 1;
  m.nbc = static_cast<int>(records.size());
  m.icoord = icoord_;
  m.grav1 = gravity[0];
  m.grav2 = gravity[1];
  m.grav3 = gravity[2];
  m.dt = 1.0;
  m.alpha = 1.0;
  m.scheme = 3.0;
  m.istep = 1;
  for (int n = 1; n <= nnp; ++n)
    for (int c = 1; c <= 3; ++c)
      m.CORD(n, c) = x_[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(c - 1)];
  for (int e = 1; e <= nel; ++e) {
    for (int a = 1; a <= 27; ++a)
      m.NODE(e, a) = elements_[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(a - 1)];
    m.MATERIAL(e) = material_;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ConditionRecord& r = records[i];
    const int b = static_cast<int>(i) + 1;
    m.IBC(b) = r.node;
    m.JBC(b) = r.code;
    m.VBC(b) = r.value;
    // Code 1 to 4 selects the block: with nnp = 27, code 4 at node 5 is equation 3 * 27 + 5 = 86.
    const int eq = (r.code - 1) * nnp + r.node;
    m.NCOD(eq) = 1;
    m.BC(eq) = r.value;
  }
  // solve assembles pressure rows for element corners only, so these equations would be empty
  // rows, and the matrix singular, if left free.
  for (int n = 1; n <= nnp; ++n)
    if (!corner(n)) m.NCOD(3 * nnp + n) = 1;
  return m;
}

void Hex27Block::interpolate_pressure(Model& m) const {
  // Node (i, j, k): the mean of the corners at ±1 in its odd lattice directions.
  for (int n = 1; n <= m.nnp; ++n) {
    if (corner(n)) continue;
    const auto& l = lattice(n);
    double sum = 0.0;
    int count = 0;
    for (int di = -1; di <= 1; di += 2)
      for (int dj = -1; dj <= 1; dj += 2)
        for (int dk = -1; dk <= 1; dk += 2) {
          // An even direction keeps its index for both signs, so corners repeat evenly: a mid-edge
          // node adds each of its two corners four times, and sum / 8 is still their mean. Only
          // corner values are read, so overwriting in place is harmless.
          const int i = l[0] % 2 ? l[0] + di : l[0], j = l[1] % 2 ? l[1] + dj : l[1],
                    k = l[2] % 2 ? l[2] + dk : l[2];
          sum += m.VEL(3 * m.nnp + node(i, j, k));
          ++count;
        }
    m.VEL(3 * m.nnp + n) = sum / count;
  }
  for (int n = 1; n <= m.nnp; ++n) {
    const double p = m.VEL(3 * m.nnp + n);
    m.PRESS(n) = m.PPHYS(n) = p;
    m.ACTPRESS(n) = material_.density * p;
  }
}

void Hex27Block::update_invariants(Model& m) const {
  std::ostringstream res;
  for (int e = 1; e <= m.nel; ++e) {
    const schemes::PointValues II = schemes::shear_invariants(
        e, post::hex27_coordinates(m, e), post::hex27_velocities(m, m, e), m.icoord == 1, res);
    for (int g = 1; g <= 27; ++g) m.SINV(e, g) = II[static_cast<std::size_t>(g - 1)];
  }
}

void Hex27Block::set_fields(Model& m, const std::function<Vec3(const Vec3&)>& u,
                            const std::function<double(const Vec3&)>& p) const {
  for (int n = 1; n <= m.nnp; ++n) {
    const Vec3 x = x_[static_cast<std::size_t>(n - 1)];
    const Vec3 v = u(x);
    for (int c = 0; c < 3; ++c) m.VEL(c * m.nnp + n) = v[static_cast<std::size_t>(c)];
    // The 0 is a placeholder that interpolate_pressure replaces.
    m.VEL(3 * m.nnp + n) = corner(n) ? p(x) : 0.0;
  }
  interpolate_pressure(m);
  update_invariants(m);
}

void Hex27Block::solve(Model& m) const {
  using Index = schemes::TaylorHoodIndex;
  const std::size_t neq = 4 * static_cast<std::size_t>(m.nnp);
  DenseSystem system(neq);
  schemes::TaylorHoodSystem sys;
  std::ostringstream res;
  for (int e = 1; e <= m.nel; ++e) {
    schemes::PointValues II{};
    for (int g = 0; g < 27; ++g) II[static_cast<std::size_t>(g)] = m.SINV(e, g + 1);
    const schemes::PointValues nu = schemes::point_viscosities(element::PowerLaw(m.MATERIAL(e)), II);
    schemes::taylor_hood_system(
        e, {post::hex27_coordinates(m, e), nu, {m.grav1, m.grav2, m.grav3}, m.icoord == 1}, sys, res);
    std::array<std::size_t, Index::kSize> eq{};
    // Maps local unknowns to 0-based global equations, hence the -1 on the 1-based node number.
    for (int a = 0; a < 27; ++a)
      for (int c = 0; c < 3; ++c)
        eq[static_cast<std::size_t>(Index::velocity(c, a))] =
            static_cast<std::size_t>(c * m.nnp + m.NODE(e, a + 1) - 1);
    // Only the first eight local nodes, the corners, carry a pressure unknown.
    for (int a = 0; a < 8; ++a)
      eq[static_cast<std::size_t>(Index::pressure(a))] =
          static_cast<std::size_t>(3 * m.nnp + m.NODE(e, a + 1) - 1);
    system.add(eq, sys);
  }
  // Any message from the element routine fails the calling test, but the solve still goes on.
  EXPECT_TRUE(res.str().empty()) << res.str();
  std::map<std::size_t, double> fixed;
  for (std::size_t i = 0; i < neq; ++i)
    if (m.NCOD(static_cast<int>(i) + 1) != 0) fixed[i] = m.BC(static_cast<int>(i) + 1);
  const std::vector<double> U = solve_fixed(system, fixed);
  for (std::size_t i = 0; i < neq; ++i) m.VEL(static_cast<int>(i) + 1) = U[i];
  // The solution holds the prescribed values at the pressures between corners, so they are
  // interpolated only after U is copied.
  interpolate_pressure(m);
}

}  // namespace uvwp::testing
