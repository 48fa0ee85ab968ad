// One time step of the run, which is also one pass of the nonlinear
// iteration: set up the equations, assemble the element systems into the
// solver, solve, recover the derived fields, and report (convergence, listing
// and, after the last step, the graphics files).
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

  // Before the first step: gives the solver its pattern (a solver that
  // cannot take it stops the run here) and writes its line in res.txt.
  void prepare();
  // Runs step model.istep.
  void step();

  const RelativeChange& last_change() const { return change_; }

 private:
  void set_up_equations();
  void assemble_and_solve();
  void check_finite();
  void recover();
  void report();

  Model& m_;
  RunFiles& files_;
  std::ostream& console_;
  bool pattern_given_ = false;
  ConvergenceMonitor monitor_;
  RelativeChange change_;
};

}  // namespace uvwp::driver
