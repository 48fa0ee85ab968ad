// The result listing of a step and the graphics files of the last step.
#pragma once

#include <ostream>

#include "model/model.hpp"

namespace uvwp::post {

// write_listing (OUTPUT): nodal velocities, physical pressures (PPHYS) and
// first stresses with their extremes, to res.txt. In a 27-node model the
// pressure of a node that is no element's corner, interpolated there, is
// marked '*', and a line under the heading says so.
void write_listing(const MeshData& mesh, const Solution& solution, const Controls& controls,
                   std::ostream& res);

struct Extremes {
  double umax, umin, vmax, vmin, wmax, wmin, pmax, pmin;
  int iumax, iumin, ivmax, ivmin, iwmax, iwmin, ipmax, ipmin;
};
// extremes (MINIMAX): the largest and smallest u, v, w and P with their nodes;
// P over the nodes with a pressure unknown (the corners of a 27-node model).
Extremes extremes(const MeshData& mesh, const Solution& solution);

// write_cosmos_file (COSMOS), write_tecplot_file (TECPLOT): "cosmGraph" and
// "tecpGraph.dat" in the working directory, with the physical pressure times
// the density (ACTPRESS, formed by the recovery), each written to a temporary
// name and renamed when complete. A file that cannot be written is reported on
// the console, naming it and the reason, and stops the run. The COSMOS table
// has a line per node, whatever the element; the Tecplot zone's bricks are
// the 8-node elements, or the 8 sub-bricks of each 27-node one.
void write_cosmos_file(const MeshData& mesh, const Solution& solution, std::ostream& console);
void write_tecplot_file(const MeshData& mesh, const Solution& solution, std::ostream& console);

}  // namespace uvwp::post
