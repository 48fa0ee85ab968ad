// Relative change of the solution between consecutive steps:
//   dv = sum (VEL(i) - VEL_prev(i))^2 / sum VEL(i)^2,     i = 1..neq (all four blocks)
//   du = the same over the velocity blocks, i = 1..3 nnp
//   dp = sum (PRESS(i) - PRESS_prev(i))^2 / sum PRESS(i)^2, i = 1..nnp
// Each sum is formed from 0 in ascending index order; a measure whose
// denominator is 0 is 0 when its numerator is 0 and 1 otherwise. The previous
// values are 0 before the first step, so every measure is 1 there (or 0 for
// an all-zero solution). A 27-node model's measures leave out the pressures
// of the nodes that are no element's corner, which are interpolated.
#pragma once

#include "model/model.hpp"

namespace uvwp::driver {

struct RelativeChange {
  double dv = 0.0, du = 0.0, dp = 0.0;
};

class ConvergenceMonitor {
 public:
  // Keeps the previous values of the model's unknowns and pressures.
  explicit ConvergenceMonitor(const Model& m) : vel_prev_(m.VEL.size()), press_prev_(m.PRESS.size()) {}

  // The change from the values kept at the previous call; keeps the new ones.
  RelativeChange update(const Model& m);

  // Keeps the model's present values, as a step would (a run that goes on
  // from a restart file).
  void keep(const Model& m);

 private:
  RelativeChange update_taylor_hood(const Model& m);

  Table1<double> vel_prev_;
  Table1<double> press_prev_;
};

}  // namespace uvwp::driver
