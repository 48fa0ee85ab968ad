// The unknowns of a cross-section's Galerkin problem, for elements of any
// number of points: the free (not no-slip) points numbered by reverse
// Cuthill–McKee over the elements' connections, each unknown's first column
// in the envelope, and the check that every connected part of the free
// points has a no-slip point in one of its elements (without one its
// developed flow is unbounded).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <vector>

#include "section/envelope_cholesky.hpp"

namespace uvwp::section {

struct SectionUnknowns {
  static constexpr std::size_t kFixed = static_cast<std::size_t>(-1);
  std::vector<std::size_t> unknown;  // point -> unknown, kFixed for a no-slip point
  std::vector<std::size_t> first;    // each unknown's first column in the envelope
};

template <std::size_t Points>
SectionUnknowns section_unknowns(const std::vector<std::array<std::size_t, Points>>& elements,
                                 const std::vector<bool>& no_slip) {
  constexpr std::size_t kFixed = SectionUnknowns::kFixed;
  const std::size_t points = no_slip.size();
  SectionUnknowns u;
  u.unknown.assign(points, kFixed);
  std::vector<std::set<std::size_t>> linked(points);
  for (const auto& q : elements)
    for (const std::size_t a : q)
      for (const std::size_t b : q)
        if (a != b && !no_slip[a] && !no_slip[b]) linked[a].insert(b);
  std::vector<std::size_t> free;
  for (std::size_t p = 0; p < points; ++p)
    if (!no_slip[p]) free.push_back(p);
  std::vector<std::size_t> index(points, kFixed);
  for (std::size_t k = 0; k < free.size(); ++k) index[free[k]] = k;
  std::vector<std::vector<std::size_t>> neighbours(free.size());
  for (std::size_t k = 0; k < free.size(); ++k)
    for (const std::size_t b : linked[free[k]]) neighbours[k].push_back(index[b]);
  const std::vector<std::size_t> order = reverse_cuthill_mckee(neighbours);
  for (std::size_t k = 0; k < order.size(); ++k) u.unknown[free[order[k]]] = k;
  u.first.resize(free.size());
  for (std::size_t k = 0; k < free.size(); ++k) u.first[k] = k;
  for (const auto& q : elements)
    for (const std::size_t a : q)
      for (const std::size_t b : q) {
        if (u.unknown[a] == kFixed || u.unknown[b] == kFixed) continue;
        u.first[u.unknown[a]] = std::min(u.first[u.unknown[a]], u.unknown[b]);
      }
  // The points of the elements that touch a no-slip point anchor their part.
  std::vector<bool> held(points, false);
  for (const auto& q : elements) {
    bool touches = false;
    for (const std::size_t a : q) touches = touches || no_slip[a];
    if (touches)
      for (const std::size_t a : q) held[a] = true;
  }
  std::vector<bool> reached(free.size(), false);
  for (std::size_t start = 0; start < free.size(); ++start) {
    if (reached[start]) continue;
    std::vector<std::size_t> stack{start};
    reached[start] = true;
    bool anchored = false;
    while (!stack.empty()) {
      const std::size_t v = stack.back();
      stack.pop_back();
      anchored = anchored || held[free[v]];
      for (const std::size_t w : neighbours[v])
        if (!reached[w]) {
          reached[w] = true;
          stack.push_back(w);
        }
    }
    if (!anchored)
      throw SectionError(
          "a part of the cross-section touches no no-slip point: its developed flow is unbounded");
  }
  return u;
}

}  // namespace uvwp::section
