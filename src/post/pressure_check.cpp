/*
 * Measures how far the reported pressure is from balancing the flow and words a warning from the
 * result. check_pressure integrates the tractions over the whole boundary, adds the weight of the
 * fluid and gathers the nodes whose pressure strays too far from the boundary mean;
 * pressure_warning then holds both measures against their limits. The lumped weights and ACTPRESS
 * must already be formed, since both are read here as they stand.
 */
#include "post/pressure_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/element_kind.hpp"
#include "post/boundary_report.hpp"

namespace uvwp::post {

PressureCheck check_pressure(const Model& m, const NodalFields& fields, const std::vector<Face>& faces) {
  PressureCheck c;
  if (m.nel < 1 || faces.empty() || m.icoord == 1) return c;
  // The whole boundary as one group.
  const std::vector<BoundaryGroup> all = {{"boundary", faces}};
  // Two passes, because the mean must be known before the tractions can be taken relative to it.
  const double mean = evaluate_groups(m, fields, all)[0].mean_pressure;
  const GroupResult b = evaluate_groups(m, fields, all, mean)[0];
  // ∫ ρ·g dV, the volume as the lumped weights add it up.
  const double rho = m.MATERIAL(1).density;
  double volume = 0.0;
  for (int n = 1; n <= m.nnp; ++n) volume += m.CLUMP(n);
  const double body[3] = {rho * m.grav1 * volume, rho * m.grav2 * volume, rho * m.grav3 * volume};
  double unbalanced = 0.0, weight = 0.0;
  for (int a = 0; a < 3; ++a) {
    unbalanced += (b.force[a] + body[a]) * (b.force[a] + body[a]);
    weight += body[a] * body[a];
  }
  const double drive = b.extra_traction + std::sqrt(weight), total = b.traction + std::sqrt(weight);
  // Without viscous traction or weight there is no stress to measure against, and the divisions
  // below would fail; the measures stay 0, which raises no warning.
  if (!(drive > 0.0) || !(b.area > 0.0)) return c;
  c.imbalance = std::sqrt(unbalanced) / total;
  // The ratio's limit in units of pressure: a drive of 2 over an area of 4 gives 1e4 · 0.5 = 5000.
  const double limit = kPressureRatioLimit * drive / b.area;
  std::vector<std::pair<double, int>> off;
  // Only the nodes that carry a pressure: those of a 27-node mesh that are no
  // corner hold their elements' interpolant.
  const std::vector<char> carries = pressure_nodes(m);
  for (int n = 1; n <= m.nnp; ++n) {
    if (!carries[static_cast<std::size_t>(n - 1)]) continue;
    const double d = std::abs(m.ACTPRESS(n) - b.mean_pressure);
    c.pressure_ratio = std::max(c.pressure_ratio, d / (drive / b.area));
    // Distances are stored negated so that the ascending sort puts the farthest first; one that is
    // not finite goes ahead of them all.
    if (!(d <= limit)) off.emplace_back(std::isfinite(d) ? -d : -HUGE_VAL, n);
  }
  // Stable, so nodes at equal distances keep their ascending node order.
  std::stable_sort(off.begin(), off.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [d, n] : off) c.unresolved.push_back(n);
  return c;
}

std::string pressure_warning(const Model& m, const PressureCheck& c) {
  constexpr std::size_t kNamed = 8;
  const bool unbalanced = c.imbalance > kImbalanceLimit, large = c.pressure_ratio > kPressureRatioLimit;
  if (!unbalanced && !large) return "";
  char value[96];
  std::string text = "warning: the pressure does not balance the flow:";
  if (unbalanced) {
    std::snprintf(value, sizeof value, "%.2E (at most %.2G where it balances)", c.imbalance, kImbalanceLimit);
    text +=
        " the force balance of the whole fluid, |int sigma.n dA + int rho g dV| / (int |sigma.n + Pm n| dA"
        " + |int rho g dV|) with Pm the mean pressure on the boundary, is " +
        std::string(value);
  }
  if (large) {
    std::snprintf(value, sizeof value, "%.2E (at most %.2G where it balances)", c.pressure_ratio,
                  kPressureRatioLimit);
    text += std::string(unbalanced ? ", and" : "") +
            " the largest |P rho - Pm| over the driving stress (int |tau.n| dA + |int rho g dV|) / A is " +
            std::string(value);
  }
  if (m.scheme == 1.0 || m.scheme == 2.0) return text + ": use scheme 3";
  // The list is empty when only the force balance exceeds its limit, so there is no node to name.
  if (c.unresolved.empty()) return text + ": if the run is steady, refine the mesh where the flow turns";
  text += ": the pressure is not resolved at node";
  text += c.unresolved.size() > 1 ? "s" : "";
  for (std::size_t i = 0; i < c.unresolved.size() && i < kNamed; ++i)
    text += (i == 0 ? " " : ", ") + std::to_string(c.unresolved[i]);
  // With 11 unresolved nodes, 8 are named and "and 3 more" follows.
  if (c.unresolved.size() > kNamed) text += " and " + std::to_string(c.unresolved.size() - kNamed) + " more";
  return text +
         " (where the velocity conditions leave the elements no motion without divergence, such as a corner"
         " where a moving wall meets a wall at rest: the pressure there grows with dt)";
}

}  // namespace uvwp::post
