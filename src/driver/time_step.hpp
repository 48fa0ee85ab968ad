// One time step of the run, which is also one pass of the nonlinear
// iteration: set up the equations, assemble the element systems into the
// solver, solve, recover the derived fields, and report (convergence, listing
// and, after the last step, the graphics files).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "driver/convergence.hpp"
#include "driver/element_builders.hpp"
#include "driver/run_files.hpp"
#include "driver/solver_factory.hpp"
#include "driver/stiffmat.hpp"
#include "element/shape_cache.hpp"
#include "model/model.hpp"
#include "post/boundary_report.hpp"
#include "post/vtk.hpp"
#include "schemes/flow.hpp"
#include "schemes/pressure_tractions.hpp"
#include "solver/checked_solve.hpp"
#include "solver/lagged_solve.hpp"

namespace uvwp::driver {

struct StepSettings {
  std::optional<double> steady;  // stop once du is below it (the step is then the last)
  int threads = 1;               // that build the element systems (at least 1)
  bool lagged = true;            // --reuse=lagged: solve changed matrices with the kept factors
};

class TimeStepper {
 public:
  // Steps the model with the run's files, its solver and its shape-function
  // cache, which the caller keeps for the stepper's lifetime.
  TimeStepper(Model& model, RunFiles& files, RunSolver& solver, element::ShapeCache& cache,
              std::ostream& console, const StepSettings& settings = {})
      : m_(model),
        files_(files),
        solver_(solver),
        cache_(cache),
        console_(console),
        threads_(settings.threads),
        lag_(settings.lagged),
        monitor_(model),
        tolerance_(settings.steady) {}

  // Before the first step: gives the solver its pattern (a solver that
  // cannot take it stops the run here) and writes its line in res.txt.
  void prepare();
  // Runs step model.istep.
  void step();

  // The model holds the state of a restart file: the changes of the first
  // step are measured from it.
  void go_on_from_restart() { monitor_.keep(m_); }
  // The power-law index of each element rises from 1 to that of its own
  // material, as the model holds it now, over the first `steps` steps (0:
  // none); the element's other properties are left as they are.
  void set_continuation(int steps);

  // True after a step whose du was below the steady tolerance.
  bool steady() const { return steady_; }

  const RelativeChange& last_change() const { return change_; }

  // The boundary report to write on the listing steps and the last.
  void report_boundaries(post::BoundaryReport report) { boundary_.emplace(std::move(report)); }

  // A restart after step `step`, once the run is ready to step: the VTK
  // results and the boundary report's rows of the steps up to it are kept,
  // those of the later steps, which this run replaces, are removed.
  void keep_history(std::int64_t step) {
    vtk_.go_on_after(step, console_);
    if (boundary_) boundary_->go_on_after(step, files_.res, console_);
  }

 private:
  void set_up_equations();
  void assemble_and_solve();
  void check_finite();
  void recover();
  void report();
  void measure_change();
  bool last_step() const;
  bool listed_step() const;
  void write_graphics_files();
  void write_field_results(bool last);
  void check_written();
  void warn_of_pressure(const post::NodalFields& fields);
  void continue_index();

  Model& m_;
  RunFiles& files_;
  RunSolver& solver_;
  element::ShapeCache& cache_;
  std::ostream& console_;
  bool pattern_given_ = false;
  const schemes::SchemeConstants* constants_ = nullptr;  // of the scheme chosen
  int threads_;
  bool lag_;                                    // lagged factors allowed
  std::optional<ElementBuilders> builders_;     // of the scheme chosen
  std::optional<solver::LaggedSolve> lagged_;   // around the run's solver, when lagged factors are allowed
  std::optional<solver::CheckedSolve> system_;  // around the run's solver or lagged_: every solve checked
  ConvergenceMonitor monitor_;
  RelativeChange change_;
  std::optional<double> tolerance_;
  bool steady_ = false;
  int continuation_ = 0;
  std::vector<double> material_n_;  // each element's own index, at material_n_[e - 1]
  post::VtkSeries vtk_;
  StiffmatDump stiffmat_;
  std::optional<post::BoundaryReport> boundary_;
  std::optional<schemes::PressureTractions> tractions_;  // of a 27-node model, from its records
  Table1<double> loaded_rhs_;                            // an element's RR with its traction forces
};

}  // namespace uvwp::driver
