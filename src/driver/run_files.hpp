// The run's files, opened in this order: the data file (unit 51), "res.txt"
// (60), "stress.txt" (17), "stiffmat" (20), the equation buffer (14) and the
// shape-function cache (15). The two scratch files are unnamed, so that no
// run, not even a stopped one, leaves them behind.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "driver/options.hpp"
#include "schemes/shape_cache.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::driver {

struct RunFiles {
  std::ifstream data;
  std::ofstream res;
  std::ofstream stress;
  std::ofstream stiffmat;
  std::unique_ptr<solver::LinearSystem> solver;
  std::unique_ptr<schemes::ShapeCache> cache;

  // Opens the six files in the working directory, the data file by the name
  // given (created empty when it does not exist); false when any cannot be
  // opened. `nmax` is the front capacity of the frontal solver; the options
  // give its element order and threads.
  bool open(const std::string& data_name, int nmax, const Options& options = Options{});
};

}  // namespace uvwp::driver
