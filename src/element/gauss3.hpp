// The 3-point Gauss-Legendre rule on [-1, 1] at full double precision, and
// its 3 x 3 x 3 product on the brick [-1, 1]^3: exact for polynomials of
// degree up to 5 in each direction.
#pragma once

#include <array>

namespace uvwp::element {

// Abscissae +sqrt(3/5), 0, -sqrt(3/5) and weights 5/9, 8/9, 5/9, in the order
// of the 8-node brick's 3-point rule (gauss_rule).
inline constexpr std::array<double, 3> kGauss3Abscissa = {0.77459666924148337704, 0.0,
                                                          -0.77459666924148337704};
inline constexpr std::array<double, 3> kGauss3Weight = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};

inline constexpr int kBrickPoints27 = 27;

// One point of the product rule: natural coordinates and weight.
struct BrickPoint {
  double s, t, u;
  double weight;
};

// The 27 points, the first direction outermost as in the 8-node brick's
// Gauss loop: point g = 9·k + 3·l + m (0-based) sits at the abscissae k, l, m
// and weighs W_k·W_l·W_m.
std::array<BrickPoint, kBrickPoints27> brick_rule27();

}  // namespace uvwp::element
