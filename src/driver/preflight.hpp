// Checks made once the dialogue has given every answer and before the first
// step, so that a run that could only fail later, or succeed and mean
// nothing, is refused at once.
#pragma once

#include <string>

#include "model/model.hpp"

namespace uvwp::driver {

// The first reason not to start the steps, or empty when there is none:
// - a VTK result name of the steps to come that cannot take its file;
// - no driving force: every prescribed value 0 and no body force, so that
//   the solution is 0 from the first step on (a restart, which starts from
//   a state of its own, is not refused);
// - a delta t so small that no unknown can change: dt times the fastest
//   viscous rate of the mesh, K / (rho h^2) over the elements with h the
//   element's shortest edge, below the rounding of 1 (2^-52). The
//   consistency K stands for the viscosity.
std::string reason_not_to_start(const Model& m);

// dt * max over the elements of K / (rho h^2); 0 for a mesh without elements.
double fastest_viscous_change(const Model& m);

}  // namespace uvwp::driver
