// How a solve failed, as values: the solver says what happened and where; the
// run driver writes the words.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace uvwp::solver {

struct Failure {
  enum class Kind {
    FrontFull,            // no room in the front for the next element's new equations
    NothingFullySummed,   // no equation of the front is fully summed, and none will be
    Singular,             // no usable pivot is left: the matrix is singular
    FrontBeyondCapacity,  // the element order's front is wider than the solver can hold
    SparseError,          // the sparse solver stopped with an error code
    OutOfCoreFailed,      // the sparse solver could not write its factors to disk
    ResidualCheck,        // the solution leaves a residual beyond round-off
    SingularSolution,     // the solution is too large for the matrix and right-hand side
    NotConverged,         // the iterative solver did not reach its tolerance
    IterativeError,       // PETSc, under the iterative solver, stopped with an error
  };
  Kind kind = Kind::Singular;
  std::int64_t step = 0;  // the time step (set by the driver; 0 before the first)
  int element = 0;        // the element being added; FrontBeyondCapacity: where the front is widest
  int equation = 0;       // the equation of the failed pivot, when one is known
  int width = 0;          // FrontBeyondCapacity: the widest front, in equations
  int capacity = 0;       // FrontBeyondCapacity, FrontFull: the solver's capacity, in equations
  // SparseError, OutOfCoreFailed: the phase ("analysis", "factorisation",
  // "solve"), the codes INFOG(1) and INFOG(2), and what the first means.
  // IterativeError: the phase, and PETSc's words in `meaning`.
  std::string phase;
  int code = 0, code2 = 0;
  std::string meaning;
  // OutOfCoreFailed: the scratch directory of the factors, and whether its
  // file system is all but full.
  std::string directory;
  bool disk_full = false;
  // ResidualCheck, SingularSolution: |b - A x|, |A| |x| + |b|, |x|, |b| and
  // |A| (maximum norms). NotConverged: the residual and |b| reached (2-norms,
  // of the system with its rows scaled), the iterations taken, and the
  // iteration's reason to stop in `meaning`.
  double residual = 0.0, scale = 0.0, x_norm = 0.0, b_norm = 0.0, a_norm = 0.0;
  int iterations = 0;
};

// What a solver throws when it cannot solve.
class SolveFailed : public std::runtime_error {
 public:
  explicit SolveFailed(Failure failure)
      : std::runtime_error("the solve failed"), failure_(std::move(failure)) {}
  const Failure& failure() const { return failure_; }
  Failure& failure() { return failure_; }

 private:
  Failure failure_;
};

}  // namespace uvwp::solver
