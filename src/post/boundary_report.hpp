// The report per boundary group: at each listing step and the last, for each
// group of faces (post/boundary_groups.hpp), in physical units as the VTK
// files:
//   area            A = ∫ dA
//   flow rate       Q = ∫ u·n dA (n the outward normal: an inflow is < 0) of
//                   the nodal velocities with the end correction of the
//                   recovered velocity gradients (exact for a quadratic
//                   velocity; the bare flux of the bilinear velocity is
//                   short by the trapezoid rule's error, 1/ny² of a slit's
//                   parabola ny elements across);
//                   with icoord = 1 the flow rate of the axisymmetric body,
//                   ∫ u·n·2π·r/T dA = 2π∫ r·(u·n) ds (model/axis.hpp); the
//                   area, the means and the force are the body's too, with
//                   the same weight, the force's radial (x) and hoop (z)
//                   parts 0 (they cancel over a revolution)
//   mean pressure   ∫ P·ρ dA / A
//   force           F = ∫ σ·n dA, σ the recovered stress 2η·D − P·ρ·I
//   wall shear      |σ·n − (n·σ·n)·n|, its mean ∫ … dA / A and its largest
//                   value at the integration points and corners of the faces
// and the pressure drop from each group with a net inflow to each with a net
// outflow, with the outflow's flow rate. The other integrals are 2 × 2 Gauss
// rules on the bilinear faces, of the nodal fields interpolated bilinearly.
// Written as a block in res.txt and, through a temporary name, as
// "report.csv" with one row per step and group; a group's name there is a
// CSV field: in double quotes, each quote doubled, when it holds a comma, a
// quote or a line break. A value that is not finite (of a mesh or a solution
// beyond the arithmetic's range) stops the run before the step's block and
// row: res.txt names it, and report.csv keeps the rows of the steps before.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "post/boundary_groups.hpp"
#include "post/nodal_fields.hpp"

namespace uvwp::post {

struct GroupResult {
  std::string name;
  double area = 0.0;
  double flow_rate = 0.0;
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
  void write(const Model& model, const NodalFields& fields, std::ostream& res, std::ostream& console);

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
};

}  // namespace uvwp::post
