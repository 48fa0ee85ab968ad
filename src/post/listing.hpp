// The result listing of a step and the graphics files of the last step.
#pragma once

#include <ostream>

#include "model/model.hpp"

namespace uvwp::post {

// Nodal velocities, physical pressures (PPHYS) and first stresses with their
// extremes, to res.txt.
void OUTPUT(const Model& model, std::ostream& res);

struct Extremes {
  double umax, umin, vmax, vmin, wmax, wmin, pmax, pmin;
  int iumax, iumin, ivmax, ivmin, iwmax, iwmin, ipmax, ipmin;
};
Extremes MINIMAX(const Model& model);

// "cosmGraph" and "tecpGraph.dat" in the working directory, with the physical
// pressure times the density (ACTPRESS), each written to a temporary name and
// renamed when complete. A file that cannot be written is
// reported on the console, naming it and the reason, and stops the run.
void COSMOS(Model& model, std::ostream& console);
void TECPLOT(Model& model, std::ostream& console);

}  // namespace uvwp::post
