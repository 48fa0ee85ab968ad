// In-process runs of the solver on generated meshes, for tests against exact
// flow solutions: a structured brick mesh (optionally mapped to a distorted
// shape) is written as a data file, read back through the data-file readers,
// and stepped with the driver's time step; the full-precision solution is
// then available in the model.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/options.hpp"
#include "driver/run_files.hpp"
#include "driver/solver_factory.hpp"
#include "driver/time_step.hpp"
#include "element/shape_cache.hpp"
#include "model/model.hpp"
#include "solver/linear_system.hpp"
#include "support/test_support.hpp"

namespace uvwp::testing {

struct Constraint {
  int node;
  int code;  // 1 u, 2 v, 3 w, 4 p
  double value;
};

// A structured mesh of nx x ny x nz bricks on the unit cube's index space;
// `map` places node (i, j, k) (0-based) at (x, y, z). With order 2 the
// bricks have 27 nodes (Gmsh's order), on the lattice of half steps: i runs
// over 0..2 nx, and brick (i, j, k)'s corners are at the even indices.
struct BoxMesh {
  int nx = 1, ny = 1, nz = 1;
  int order = 1;
  std::function<void(int i, int j, int k, double& x, double& y, double& z)> map;

  int nodes() const { return (order * nx + 1) * (order * ny + 1) * (order * nz + 1); }
  int elements() const { return nx * ny * nz; }
  int node(int i, int j, int k) const { return 1 + i + (order * nx + 1) * (j + (order * ny + 1) * k); }
};

struct Material {
  double K = 80.0;      // consistency
  double n = 1.0;       // power-law index
  double rho = 1000.0;  // density
};

struct FlowCase {
  BoxMesh mesh;
  Material material;
  double grav[3] = {0.0, 0.0, 0.0};
  int ngaus = 2;
  int icoord = 0;
  std::vector<Constraint> constraints;
};

// The data-file text of a case (every field in the columns of its record).
std::string data_file_text(const FlowCase& c);

// A duct along x, of length 2 and a unit square section, on nx x ny x nz
// bricks, of a power-law fluid of index n (K = 1, rho = 1): no slip on the
// four walls, the pressure 1 and 0 on the two ends, where the flow is along x.
FlowCase duct(int nx, int ny, int nz, double n);

// A duct along x of length 2 and a unit square section on 3 x 2 x 2
// distorted 27-node bricks (straight edges), of a power-law fluid of index n
// (K = 2, rho = 1): a velocity profile held on the inlet x = 0, no slip on
// the four walls, the outlet open, gravity (0.5, -0.3, 0.2).
FlowCase hex27_duct(double n);

// hex27_duct with the pressure 0.4 + 0.3·y − 0.2·z (per unit density) on the
// corners of its outlet x = 2, where the flow is not developed.
FlowCase hex27_duct_with_outlet_pressure(double n);

// The element pattern of the mesh's bricks, u v w p of node k at k + f nnp
// (as a run numbers them) or, interleaved, at 4 (k - 1) + f + 1.
solver::ElementPattern box_pattern(const BoxMesh& mesh, bool interleaved = false);

// Runs `steps` steps of `scheme` with dt and alpha in a temporary working
// directory, with the frontal or the sparse solver and `threads` as
// --threads=N gives them (0: the cores available); the model stays available
// after the run.
class InProcessRun {
 public:
  InProcessRun(const FlowCase& c, double scheme, double dt, double alpha,
               driver::SolverChoice solver = driver::SolverChoice::Frontal, int threads = 0,
               driver::Reuse reuse = driver::Reuse::Lagged);
  // The same for the text of a data file.
  InProcessRun(const std::string& data_text, double scheme, double dt, double alpha,
               driver::SolverChoice solver = driver::SolverChoice::Frontal, int threads = 0,
               driver::Reuse reuse = driver::Reuse::Lagged);
  ~InProcessRun();

  // Runs steps until `steps` have been taken or the relative change of the
  // velocities (du) falls below `du_tol`; returns the number of steps taken.
  int run(int steps, double du_tol = 0.0);

  Model& model() { return *model_; }
  solver::LinearSystem& solver() { return solver_->system(); }
  // The text of res.txt so far.
  std::string listing();
  const Model& model() const { return *model_; }
  // The run's files, its shape-function cache and its stepper.
  driver::RunFiles& files() { return files_; }
  element::ShapeCache& cache() { return *cache_; }
  driver::TimeStepper& stepper() { return *stepper_; }
  // Puts a solver of the caller's in place, before the first step.
  template <class Solver>
  void use_solver(std::unique_ptr<Solver> solver) {
    solver_.emplace(std::move(solver), settings_, files_.res);
  }
  const driver::RelativeChange& last_change() const { return stepper_->last_change(); }
  std::string console() const { return console_.str(); }

  // Velocity component a (1 u, 2 v, 3 w), the scheme's unknown p and the
  // physical pressure P (the one the program reports) of node n.
  double vel(int a, int n) const { return model_->VEL((a - 1) * model_->nnp + n); }
  double press(int n) const { return model_->PRESS(n); }
  double phys(int n) const { return model_->PPHYS(n); }

 private:
  TempDir dir_;
  std::filesystem::path old_cwd_;
  std::unique_ptr<Model> model_;
  driver::RunFiles files_;
  driver::SolverSettings settings_;
  std::optional<driver::RunSolver> solver_;
  std::unique_ptr<element::ShapeCache> cache_;
  std::ostringstream console_;
  std::unique_ptr<driver::TimeStepper> stepper_;
};

// A slit between plates at y = -H and y = +H, of length Lx and one element
// layer of thickness Lz, driven by the solver pressures p_in at x = 0 and
// p_out at x = Lx and by the body force gx along x. u = v = 0 on the plates
// and w = 0 everywhere. With `v_free` false, v = 0 everywhere (unidirectional
// flow imposed); with `v_free` true, v is held 0 only on the plates and the two
// ends and left to the solver inside. `wave` displaces every interior node row
// in y by wave·(row spacing)·sin(2πx/Lx); the plates stay straight.
struct Slit {
  int nx = 4, ny = 8;
  double H = 1.0, Lx = 2.0, Lz = 0.25;
  double wave = 0.0;
  double p_in = 0.32, p_out = 0.0, gx = 0.0;
  bool v_free = false;
  Material material;

  // The driving gradient of the solver's pressure, (p_in - p_out) / Lx + gx.
  double G() const { return (p_in - p_out) / Lx + gx; }
  FlowCase flow_case() const;
};

// A slit 8 elements long and ny across of the power-law index n, its interior
// rows displaced by `wave` and v then left to the solver inside.
Slit slit_8_long(int ny, double n, double wave);

// The exact steady profile of a power-law fluid in a slit of half gap H driven
// by the pressure gradient G (solver pressure, i.e. p/rho, per unit length):
//   u(y) = n/(n+1)·(G·rho/K)^(1/n)·(H^((n+1)/n) - |y|^((n+1)/n)).
double power_law_slit_u(const Material& mat, double G, double H, double y);

// Relative discrete L2 error of u over all nodes of a run against a profile
// exact(y) at each node's y: sqrt(sum (u - exact)^2 / sum exact^2).
double relative_l2_error_u(const InProcessRun& run, const std::function<double(double y)>& exact);

// The lid-driven cavity: n × n bricks on the unit square, one layer of
// thickness 1/n with w = 0 at every node. The lid nodes strictly between the
// two top corners move with u = 1; the corners and the other walls are at
// rest; v = 0 on every wall. The pressure is fixed at one node, the middle of
// the bottom wall.
FlowCase lid_driven_cavity(int n);

// The map of m's lattice (its counts set) onto the unit cube, each interior
// node moved by up to ±0.2 of a brick in each direction, by moves seeded with
// its number, so the same on every run.
void distort_unit_box(BoxMesh& m);

// A lid-driven box of nx × ny × nz bricks on the unit cube: the top face
// (z = 1) moves with u = 1, the other faces hold still, the pressure is fixed
// at node 1; the default material.
FlowCase lid_box(int nx, int ny, int nz);

}  // namespace uvwp::testing
