// The power-law (Ostwald–de Waele) fluid: apparent viscosity
//
//   η(γ̇) = K · γ̇^(n − 1),   γ̇ = 2·sqrt(II),  II = ½·D:D of the strain-rate tensor D,
//
// with the consistency K and the index n (n < 1 shear-thinning, n = 1
// Newtonian). At rest γ̇ = 0 and η is infinite for n < 1, so the shear rate is
// floored at γ̇_min = 1e-10 before the law is applied.
// Source: R. B. Bird, R. C. Armstrong, O. Hassager, Dynamics of Polymeric
// Liquids, Vol. 1, 2nd ed., Wiley 1987, section 4.1 (the generalized Newtonian
// fluid and its power-law model).
#pragma once

#include <cmath>

namespace uvwp::element {

class PowerLaw {
 public:
  static constexpr double kShearRateFloor = 1e-10;

  PowerLaw(double K, double n) : K_(K), n_(n) {}

  // γ̇ = 2·sqrt(II), floored at kShearRateFloor; II is SINV of an integration point.
  static double shear_rate(double II) {
    const double gdot = 2.0 * std::sqrt(II);
    return gdot < kShearRateFloor ? kShearRateFloor : gdot;
  }

  // VISCA: η = K·γ̇^(n − 1).
  double viscosity(double gdot) const { return K_ * std::pow(gdot, n_ - 1.0); }

 private:
  double K_;
  double n_;
};

}  // namespace uvwp::element
