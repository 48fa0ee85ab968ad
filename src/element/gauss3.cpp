/*
 * Builds the 27 points with three nested loops, the innermost index running fastest, so entry 13
 * (k = l = m = 1) is the centre with weight (8/9)^3.
 */
#include "element/gauss3.hpp"

namespace uvwp::element {

std::array<BrickPoint, kBrickPoints27> brick_rule27() {
  std::array<BrickPoint, kBrickPoints27> points{};
  int g = 0;
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l)
      for (int m = 0; m < 3; ++m)
        points[g++] = {kGauss3Abscissa[k], kGauss3Abscissa[l], kGauss3Abscissa[m],
                       kGauss3Weight[k] * kGauss3Weight[l] * kGauss3Weight[m]};
  return points;
}

}  // namespace uvwp::element
