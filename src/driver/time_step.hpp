// One time step of the run, which is also one pass of the nonlinear
// iteration: step header, set-up of the equation system, element loop with
// assembly and solve, stress recovery, convergence report, listing and, after
// the last step, the graphics files.
#pragma once

#include <optional>
#include <ostream>

#include "driver/convergence.hpp"
#include "driver/run_files.hpp"
#include "model/model.hpp"
#include "post/vtk.hpp"

namespace uvwp::driver {

class TimeStepper {
 public:
  // `steady`: stop once du is below it (the step is then the last).
  TimeStepper(Model& model, RunFiles& files, std::ostream& console,
              std::optional<double> steady = std::nullopt)
      : m_(model), files_(files), console_(console), tolerance_(steady) {}

  // Runs step model.istep.
  void step();

  // True after a step whose du was below the steady tolerance.
  bool steady() const { return steady_; }

  const RelativeChange& last_change() const { return change_; }

 private:
  void assemble_and_solve();
  void check_finite();

  Model& m_;
  RunFiles& files_;
  std::ostream& console_;
  ConvergenceMonitor monitor_;
  RelativeChange change_;
  std::optional<double> tolerance_;
  bool steady_ = false;
  post::VtkSeries vtk_;
};

}  // namespace uvwp::driver
