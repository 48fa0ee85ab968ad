// One time step of the run, which is also one pass of the nonlinear
// iteration: step header, set-up of the equation system, element loop with
// assembly and solve, stress recovery, convergence report, listing and, after
// the last step, the graphics files.
#pragma once

#include <ostream>

#include "driver/convergence.hpp"
#include "driver/run_files.hpp"
#include "model/model.hpp"

namespace uvwp::driver {

class TimeStepper {
 public:
  TimeStepper(Model& model, RunFiles& files, std::ostream& console)
      : m_(model), files_(files), console_(console) {}

  // Runs step model.istep.
  void step();

  const RelativeChange& last_change() const { return change_; }

 private:
  void assemble_and_solve();
  void check_finite();
  void check_written();

  Model& m_;
  RunFiles& files_;
  std::ostream& console_;
  ConvergenceMonitor monitor_;
  RelativeChange change_;
};

}  // namespace uvwp::driver
