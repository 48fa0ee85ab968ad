// The run's files, opened in this order: the data file (unit 51), "res.txt"
// (60), "stress.txt" (17), "stiffmat" (20), the equation buffer (14) and the
// shape-function cache (15). The two scratch files are unnamed, in the
// scratch directory ($TMPDIR), so that no run, not even a stopped one, leaves
// them behind.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "driver/options.hpp"
#include "element/shape_cache.hpp"
#include "records/output_file.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::sparse {
class SparseSolver;
}

namespace uvwp::driver {

struct RunFiles {
  std::ifstream data;
  records::OutputFile res;
  records::OutputFile stress;
  records::OutputFile stiffmat;
  std::unique_ptr<solver::LinearSystem> solver;
  std::unique_ptr<element::ShapeCache> cache;

  // Opens the six files in the working directory, the data file by the name
  // given (it must exist), and checks that the graphics files of the last
  // step can be put in place (no directory of their name); false when any of
  // this fails, with `failure` naming the file and the reason. The options
  // choose the solver: the frontal one with the front capacity `nmax`, its
  // element order and threads, or the sparse one, which writes MUMPS's
  // messages to "mumps.log" and runs its BLAS on the threads asked for.
  bool open(const std::string& data_name, int nmax, const Options& options = Options{});
  std::string failure;

  // Gives the solver the run's pattern, before the first step: for
  // --solver=auto, first makes the solver whose factorisation the estimates
  // find cheaper; then says in res.txt and on the console when the solver not
  // chosen would be several times cheaper.
  void give_pattern(const solver::ElementPattern& pattern, std::ostream& console);

 private:
  void make_solver(SolverChoice choice);
  sparse::SparseSolver* sparse_ = nullptr;  // the solver, when it is the sparse one
  int nmax_ = 0;
  Options options_;
};

// The graphics files that the last step writes.
inline constexpr const char* kGraphicsFiles[] = {"cosmGraph", "tecpGraph.dat"};

}  // namespace uvwp::driver
