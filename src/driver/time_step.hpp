// One time step of the run, which is also one pass of the nonlinear
// iteration: set up the equations, assemble the element systems into the
// solver, solve, recover the derived fields, and report (convergence, listing
// and, after the last step, the graphics files).
#pragma once

#include <optional>
#include <ostream>
#include <utility>

#include "driver/convergence.hpp"
#include "driver/element_builders.hpp"
#include "driver/run_files.hpp"
#include "driver/stiffmat.hpp"
#include "model/model.hpp"
#include "post/boundary_report.hpp"
#include "post/vtk.hpp"
#include "schemes/flow.hpp"
#include "solver/checked_solve.hpp"
#include "solver/lagged_solve.hpp"

namespace uvwp::driver {

class TimeStepper {
 public:
  // `steady`: stop once du is below it (the step is then the last);
  // `threads`: the threads that build the element systems (at least 1).
  TimeStepper(Model& model, RunFiles& files, std::ostream& console,
              std::optional<double> steady = std::nullopt, int threads = 1)
      : m_(model), files_(files), console_(console), threads_(threads), monitor_(model), tolerance_(steady) {}

  // Before the first step: gives the solver its pattern (a solver that
  // cannot take it stops the run here) and writes its line in res.txt.
  void prepare();
  // Runs step model.istep.
  void step();

  // The model holds the state of a restart file: the changes of the first
  // step are measured from it.
  void go_on_from_restart() { monitor_.keep(m_); }
  // The power-law index rises from 1 to the material's over the first
  // `steps` steps (0: none).
  void set_continuation(int steps) {
    continuation_ = steps;
    material_n_ = m_.nel >= 1 ? m_.MATERIAL(1).n : 1.0;
  }

  // True after a step whose du was below the steady tolerance.
  bool steady() const { return steady_; }

  const RelativeChange& last_change() const { return change_; }

  // The boundary report to write on the listing steps and the last.
  void report_boundaries(post::BoundaryReport report) { boundary_.emplace(std::move(report)); }

 private:
  void set_up_equations();
  void assemble_and_solve();
  void check_finite();
  void recover();
  void report();
  void check_written();
  void warn_of_pressure(const post::NodalFields& fields);
  void continue_index();

  Model& m_;
  RunFiles& files_;
  std::ostream& console_;
  bool pattern_given_ = false;
  const schemes::SchemeConstants* constants_ = nullptr;  // of the scheme chosen
  int threads_;
  std::optional<ElementBuilders> builders_;     // of the scheme chosen
  std::optional<solver::LaggedSolve> lagged_;   // around the run's solver, when lagged factors are allowed
  std::optional<solver::CheckedSolve> system_;  // around the run's solver or lagged_: every solve checked
  ConvergenceMonitor monitor_;
  RelativeChange change_;
  std::optional<double> tolerance_;
  bool steady_ = false;
  int continuation_ = 0;
  double material_n_ = 1.0;
  post::VtkSeries vtk_;
  StiffmatDump stiffmat_;
  std::optional<post::BoundaryReport> boundary_;
};

}  // namespace uvwp::driver
