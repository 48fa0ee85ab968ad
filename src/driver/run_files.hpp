// The run's files, opened in this order: the data file (unit 51), "res.txt"
// (60), "stress.txt" (17), "stiffmat" (20), the equation buffer (14) and the
// shape-function cache (15). The two scratch files are unnamed, in the
// scratch directory ($TMPDIR), so that no run, not even a stopped one, leaves
// them behind.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "driver/options.hpp"
#include "element/shape_cache.hpp"
#include "records/output_file.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::driver {

struct RunFiles {
  std::ifstream data;
  records::OutputFile res;
  records::OutputFile stress;
  records::OutputFile stiffmat;
  std::unique_ptr<solver::LinearSystem> solver;  // the solver the options choose
  // For --solver=auto, the solver is made once the mesh is known
  // (give_pattern, driver/solver_factory.hpp), with these.
  Options solver_options;
  int solver_nmax = 0;
  std::unique_ptr<element::ShapeCache> cache;  // the shape-function cache (unit 15)

  // Opens the six files in the working directory, the data file by the name
  // given (it must exist), and checks that the graphics files of the last
  // step can be put in place (no directory of their name); false when any of
  // this fails, with `failure` naming the file and the reason. The solver
  // and the cache are made afterwards (make_solver_and_cache).
  bool open(const std::string& data_name);
  std::string failure;
};

// The graphics files that the last step writes.
inline constexpr const char* kGraphicsFiles[] = {"cosmGraph", "tecpGraph.dat"};

}  // namespace uvwp::driver
