/*
 * Judges a set-up model before its first step and returns the refusal as text, an empty string
 * meaning that the run may start. The checks go in order and the first that fails answers: the VTK
 * file names, then a driving force, then the size of the time step.
 */
#include "driver/preflight.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "post/vtk.hpp"

namespace uvwp::driver {

namespace {

// The twelve edges of the brick's corners 1-8: the two faces, then between them.
constexpr int kEdges[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                               {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3G", v);
  return text;
}

}  // namespace

double fastest_viscous_change(const Model& m) {
  double fastest = 0.0;
  for (int e = 1; e <= m.nel; ++e) {
    // Stays infinite when no edge of the element can be measured, and the element is then left out
    // of the maximum.
    double h2 = INFINITY;
    for (const auto& edge : kEdges) {
      // The sign of a node number is dropped, since only its size indexes CORD.
      const int a = std::abs(m.NODE(e, edge[0])), b = std::abs(m.NODE(e, edge[1]));
      if (a < 1 || b < 1 || a > m.nnp || b > m.nnp) continue;
      double d2 = 0.0;
      for (int c = 1; c <= 3; ++c) d2 += (m.CORD(a, c) - m.CORD(b, c)) * (m.CORD(a, c) - m.CORD(b, c));
      if (d2 > 0.0) h2 = std::min(h2, d2);
    }
    const Material& mat = m.MATERIAL(e);
    if (std::isfinite(h2) && mat.density > 0.0) fastest = std::max(fastest, mat.K / (mat.density * h2));
  }
  return m.dt * fastest;
}

std::string reason_not_to_start(const Model& m) {
  // The VTK files are written on the listing's steps and the last, which
  // --steady may bring forward: every name of the run's steps is checked.
  if (std::string why = post::VtkSeries::unwritable(m.first_step, m.first_step + m.nsteps - 1); !why.empty())
    return why;

  bool driven = m.grav1 != 0.0 || m.grav2 != 0.0 || m.grav3 != 0.0 || m.first_step > 1;
  for (int i = 1; i <= m.nbc && !driven; ++i) driven = m.VBC(i) != 0.0;
  if (!driven)
    return "no driving force: every prescribed value is 0 and there is no body force (grav1 = grav2 = grav3 "
           "= "
           "0), so the solution is 0 at every step; prescribe a velocity or a pressure that is not 0 (or a "
           "body "
           "force)";

  const double change = fastest_viscous_change(m);
  // With dt = 1E-15, K = 1, rho = 1000 and h = 0.1 the change is 1E-16 and the run is refused.
  // Without elements it is 0, which says nothing about dt, hence the test of nel.
  if (m.nel >= 1 && change < 0x1p-52) {
    return "delta t " + number(m.dt) +
           " is too small for any unknown to change: dt K / (rho h^2) = " + number(change) +
           " on the mesh's fastest element, below the rounding of 1 (2.2E-16)";
  }
  return {};
}

}  // namespace uvwp::driver
