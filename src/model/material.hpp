// The material of an element, as its material record gives it.
#pragma once

namespace uvwp {

// One material record, by name. The flow uses K, n and the density; the other
// columns are read, listed and kept.
struct Material {
  double K = 0.0;           // consistency of the power law
  double n = 0.0;           // power-law index
  double T_ref = 0.0;       // reference temperature
  double b = 0.0;           // temperature coefficient b
  double a = 0.0;           // coefficient a
  double dispersion = 0.0;  // dispersion coefficient
  double p_ref = 0.0;       // reference pressure
  double density = 0.0;     // ρ
  double shear_rate = 0.0;  // shear rate
};

}  // namespace uvwp
