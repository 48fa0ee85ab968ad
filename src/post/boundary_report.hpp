// The report per boundary group: at each listing step and the last, for each
// group of faces (post/boundary_groups.hpp), in physical units as the VTK
// files:
//   kind            what the conditions make of the group's faces: wall,
//                   moving_wall, inlet (a velocity across the faces, or a
//                   prescribed pressure with a net inflow), outlet (a
//                   prescribed pressure and no net inflow), symmetry, other
//                   (no condition, or faces of several kinds)
//   area            A = ∫ dA
//   flow rate       Q = ∫ u_h·n dA, the flux of the bilinear interpolant of
//                   the nodal velocities (n the outward normal: an inflow is
//                   < 0): a velocity inlet's is the flux of its prescribed
//                   velocity exactly;
//   continuity flux (report.csv only) Q less what the continuity rows of the
//                   group's prescribed pressures leave unbalanced
//                   (post/steady_residual.hpp): the flux that the discrete
//                   continuity equation carries, u_h − ½·θ·Δt·∇p. Where the
//                   pressure is free those rows are equations of the
//                   solution, so the continuity fluxes of a closed boundary
//                   sum to 0 at a steady state. It differs from Q by the
//                   scheme's pressure term ½·θ·Δt·∫ ∂p/∂n dA, which enters
//                   and leaves through prescribed pressures only (∂p/∂n = 0
//                   is the natural condition of the others): in a duct
//                   driven by a pressure drop it is that term all along, the
//                   flux of u_h then the same through both ends; where the
//                   term is diverted inside, Q of the outflow differs from
//                   that of the inflow by as much;
//   mean pressure   ∫ ρ·p dA / A of the prescribed pressures when every node
//                   of the group has one, else ∫ P·ρ dA / A of the recovered
//                   pressure;
//   force           F = ∫ σ·n dA from the consistent nodal reactions: each
//                   node's force is the steady momentum rows' residual less
//                   ∫ N·ρ·p·n dA on its groups' faces; of it each group takes
//                   the recovered pressure's −P·ρ·∮ N·n dA on its own faces,
//                   a symmetry plane the rest's component along its normal,
//                   and the group that takes the node (a wall first, then a
//                   moving wall, an inlet, an outlet, other, a symmetry
//                   plane) what is left; at a steady state the forces of a
//                   closed boundary and the body force sum to 0;
//   wall shear      of walls and moving walls only (blank for the others):
//                   at each node the part of its nodal force along the
//                   group's faces, by the node's share of the area ∮ N dA;
//                   the mean Σ |part| / A and the largest |part| / share;
// with icoord = 1 the flow rate, area, means and force are those of the
// axisymmetric body (the weight 2π·r/T of model/axis.hpp), the force's radial
// (x) and hoop (z) parts 0 (they cancel over a revolution). Then the body
// force ∫ ρ·g dV and the pressure drop from each group with a net inflow to
// each with a net outflow, with the outflow's flow rate.
// Written as a block in res.txt and, through a temporary name, as
// "report.csv" with one row per step and group, the wall shear of the other
// kinds empty fields; a group's name there is a CSV field: in double quotes,
// each quote doubled, when it holds a comma, a quote or a line break. A value
// that is not finite (of a mesh or a solution beyond the arithmetic's range)
// stops the run before the step's block and row: res.txt names it, and
// report.csv keeps the rows of the steps before.
// A 27-node model's numbers come over its 9-node faces
// (post/taylor_hood_report.hpp).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "post/boundary_groups.hpp"
#include "post/nodal_fields.hpp"
#include "post/steady_residual.hpp"

namespace uvwp::post {

struct GroupResult {
  std::string name;
  std::string kind;         // as above (report_groups)
  bool wall_shear = false;  // a wall's: the wall shear is reported
  double area = 0.0;
  double flow_rate = 0.0;
  double continuity_flux = 0.0;  // the report's (report_groups); 0 from evaluate_groups
  double mean_pressure = 0.0;
  double force[3] = {0.0, 0.0, 0.0};
  double mean_wall_shear_stress = 0.0;
  double max_wall_shear_stress = 0.0;
  // Not reported: ∫ |σ·n + p_ref·n| dA (p_ref given to evaluate_groups) and
  // ∫ |τ·n| dA, τ = σ + P·ρ·I the extra stress.
  double traction = 0.0;
  double extra_traction = 0.0;
};

// The results of every group for the model's current state; P·ρ is taken
// from ACTPRESS, and p_ref is the pressure from which `traction` measures it.
std::vector<GroupResult> evaluate_groups(const Model& model, const NodalFields& fields,
                                         const std::vector<BoundaryGroup>& groups, double p_ref = 0.0);

// The report's results: the area and the mean pressure of evaluate_groups
// but for a prescribed pressure, the kind, the flow rate, the force and the
// wall shear from the steady residual (above). Without a residual (a mesh
// without elements) those of evaluate_groups.
std::vector<GroupResult> report_groups(const Model& model, const NodalFields& fields,
                                       const std::vector<BoundaryGroup>& groups,
                                       const SteadyResidual& residual);

// The kind's word; a prescribed pressure's depends on the flow rate's sign.
const char* kind_name(FaceKind kind, double flow_rate);

// The pressure drop from a group with a net inflow to one with a net outflow.
struct PressureDrop {
  const GroupResult *in, *out;
  double drop;
};

// Every pair of a group with a net inflow and one with a net outflow (beyond
// 1e-9 of the largest flow rate), in the order of the groups.
std::vector<PressureDrop> pressure_drops(const std::vector<GroupResult>& results);

class BoundaryReport {
 public:
  // `source` says where the groups come from, for the listing.
  BoundaryReport(std::vector<BoundaryGroup> groups, std::string source)
      : groups_(std::move(groups)), source_(std::move(source)) {}

  // The groups of a run: those of the groups file beside the MESHGEN file
  // when there is one (a file that does not fit the mesh is reported on the
  // console and in res.txt, and the conditions' groups are taken instead),
  // else those of the conditions.
  static BoundaryReport for_run(const Model& model, const std::string& meshgen_file, std::ostream& console,
                                std::ostream& res);

  // The step's block in res.txt, and "report.csv" rewritten with every row so
  // far; a value that is not finite or a report.csv that cannot be written
  // stops the run (RunStop).
  void write(const Model& model, const NodalFields& fields, const SteadyResidual& residual, std::ostream& res,
             std::ostream& console);

  // The rows of the last step written (empty before the first).
  const std::vector<GroupResult>& last_rows() const { return last_; }

  const std::vector<BoundaryGroup>& groups() const { return groups_; }

  // A run that goes on after step `step` of an earlier one keeps its history:
  // the rows of steps 1 to `step` of the working directory's "report.csv",
  // taken as text, head this run's rows, and the file is rewritten now with
  // them (or removed when there are none). A file of another header (another
  // column set) or whose rows cannot be read is said so in one line on the
  // console and in res.txt, and starts anew. A file that cannot be written
  // stops the run (RunStop).
  void go_on_after(std::int64_t step, std::ostream& res, std::ostream& console);

  // Removes "report.csv" of an earlier run from the working directory.
  static void remove_earlier();

 private:
  std::vector<BoundaryGroup> groups_;
  std::string source_;
  std::string csv_;
  std::vector<GroupResult> last_;
};

}  // namespace uvwp::post
