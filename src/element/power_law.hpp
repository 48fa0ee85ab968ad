// The power-law (Ostwald–de Waele) fluid: apparent viscosity
//
//   η(γ̇) = K · γ̇^(n − 1),   γ̇ = 2·sqrt(II),  II = ½·D:D of the strain-rate tensor D,
//
// with the consistency K and the index n (n < 1 shear-thinning, n = 1
// Newtonian). At rest γ̇ = 0 and η is infinite for n < 1, so the shear rate is
// floored at γ̇_min = 1e-10 before the law is applied. The schemes work per
// unit density, with the kinematic viscosity ν = η/ρ.
// Source: R. B. Bird, R. C. Armstrong, O. Hassager, Dynamics of Polymeric
// Liquids, Vol. 1, 2nd ed., Wiley 1987, section 4.1 (the generalized Newtonian
// fluid and its power-law model).
#pragma once

#include <cmath>

#include "model/material.hpp"

namespace uvwp::element {

class PowerLaw {
 public:
  static constexpr double kShearRateFloor = 1e-10;

  PowerLaw(double K, double n) : K_(K), n_(n) {}
  // The law of a material record, with its density for ν.
  explicit PowerLaw(const Material& mat) : K_(mat.K), n_(mat.n), rho_(mat.density) {}

  // γ̇ floored at kShearRateFloor.
  static double floored(double gdot) { return gdot < kShearRateFloor ? kShearRateFloor : gdot; }
  // γ̇ = 2·sqrt(II), floored; II is SINV of an integration point.
  static double shear_rate(double II) { return floored(2.0 * std::sqrt(II)); }

  // VISCA: η = K·γ̇^(n − 1).
  double viscosity(double gdot) const { return K_ * std::pow(gdot, n_ - 1.0); }
  // η at the shear rate γ̇, floored.
  double floored_viscosity(double gdot) const { return viscosity(floored(gdot)); }

  // ν = η/ρ at the point whose invariant is II (SINV), the shear rate floored.
  double kinematic_viscosity(double II) const { return viscosity(shear_rate(II)) / rho_; }

 private:
  double K_;
  double n_;
  double rho_ = 1.0;
};

}  // namespace uvwp::element
