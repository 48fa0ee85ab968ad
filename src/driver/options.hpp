// The command line, declared as one table of options. Without options the
// program runs the plain console dialogue; the options choose the solver,
// the element order, the number of threads, and an early stop at a steady
// state; give the dialogue's answers; and set what the converter writes into
// input.dat. Every option of a value takes "--name VALUE" and "--name=VALUE".
//
// A given answer is not asked; the console shows it after its prompt as if it
// had been typed, and a value the dialogue would ask again for stops the run
// in the dialogue's words. With all of them the run reads nothing from the
// console.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "meshconv/data_options.hpp"

namespace uvwp::driver {

enum class SolverChoice { Frontal, Sparse, Automatic, Iterative };
enum class ElementOrder { Automatic, Given };
// What a step does with the kept factors when its matrices have changed: solve
// by an iteration that they precondition, or factorise again.
enum class Reuse { Lagged, Exact };

struct Options {
  bool help = false;
  bool version = false;
  SolverChoice solver = SolverChoice::Frontal;  // --solver=frontal|sparse|auto|iterative
  std::string petsc;                            // --petsc "OPTIONS": PETSc's own, for the iterative solver
  ElementOrder element_order = ElementOrder::Automatic;  // --element-order=auto|given
  Reuse reuse = Reuse::Lagged;                           // --reuse=lagged|exact
  int threads = 0;                                       // --threads=N; 0: the processors available
  std::optional<double> steady;                          // --steady=TOL: stop once du < TOL
  std::map<std::string, std::string> answers;            // --mesh FILE, --steps N, ...: by option name
  meshconv::DataControls controls;                       // --material, --nprint, ...: for input.dat
  std::optional<std::string> restart;                    // --restart=FILE: go on from its state
  int continuation = 0;                                  // --continuation=N: n from 1 over N steps
  int error_estimate = 0;                                // --error-estimate[=2|3]: the meshes; 0 none
  std::vector<std::string> arguments;                    // as given, for the runs of the error estimate
};

// A command line that cannot be taken; what() names the argument and why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name.
Options parse_options(const std::vector<std::string>& args);

// The arguments without --error-estimate and the dialogue's answers: the
// same job's options for a run on another mesh.
std::vector<std::string> job_arguments(const Options& options);

// "usage: uvwp [--solver=frontal|sparse|auto|iterative] ...", the help for --help, and
// the options' reference in Markdown (doc/options.md), all from the table.
std::string usage_line(const std::string& program);
std::string help_text(const std::string& program);
std::string reference_text(const std::string& program);
std::string version_text(const std::string& program);

}  // namespace uvwp::driver
