// Iterative solver: the element matrices are summed into one PETSc matrix
// (sequential AIJ, its pattern built once from the element pattern), solved
// by a preconditioned Krylov method to a tight residual. The unknowns of a
// node (u, v, w, p) are made one block of the matrix, which the algebraic
// multigrid preconditioners coarsen together.
//
// Prescribed equations are imposed as in the direct solvers: the row of a
// prescribed equation is the unit row and its right-hand side the value; the
// value is moved to the right-hand sides of the other rows (its column
// cleared). Each step starts from the previous step's solution.
//
// A solve ends on its true residual, not on the Krylov method's estimate of
// it: every row scaled by the power of two nearest its largest entry, the
// residual's maximum norm at most `tolerance` times |A| |x| + |b| (maximum
// norms), the residual summed as in twice the precision. It runs passes of
// iterative refinement: each solves for the correction of the iterate from
// that residual by the Krylov method, to the method's estimate. After two
// passes in a row that do not halve the residual, a residual within the unit
// round-off (2^-53) of |A| |x| + |b| is taken as converged, as far as the
// iterate's own rounding allows, and a larger one ends the solve as not
// converged.
//
// The preconditioner built on one step's matrix is kept for the steps after
// it while they converge in at most `rebuild_after` iterations; a step that
// needs more has it rebuilt on the next step, and a step that does not
// converge on a kept preconditioner within 4·rebuild_after + 20 iterations is
// solved again on one built for it. A step that does not converge on its own
// preconditioner fails (solver::Failure::Kind::NotConverged). Sequential
// assembly, in the element order, gives the same bits in every run.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/table.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::iterative {

struct IterativeSettings {
  // The unknowns per node, numbered field by field: equation f·nodes + k is
  // field f (0-based) of node k, with nodes = neq / fields. A pattern whose
  // neq is not a multiple of it is taken equation by equation.
  int fields = 4;
  // The backward error at the end: the residual's maximum norm against
  // |A| |x| + |b| of the scaled system.
  double tolerance = 5e-17;
  int most_iterations = 1000;
  // A kept preconditioner that needed more iterations is rebuilt.
  int rebuild_after = 60;
  // PETSc's own options ("-ksp_type bcgs -pc_type gamg"), over the solver's
  // choices.
  std::string options;
};

// How the solves went, for inspection.
struct IterativeStatistics {
  int solves = 0;
  int preconditioner_builds = 0;
  int last_iterations = 0;
  int total_iterations = 0;
  bool kept_last = false;  // the last solve ran on a kept preconditioner
};

class IterativeSolver final : public solver::LinearSystem {
 public:
  // Its lines go to `res`; a failure is thrown as a solver::SolveFailed, an
  // error of PETSc's (or options it refuses) as a PetscFailure.
  explicit IterativeSolver(std::ostream& res, IterativeSettings settings = {});
  ~IterativeSolver() override;
  IterativeSolver(const IterativeSolver&) = delete;
  IterativeSolver& operator=(const IterativeSolver&) = delete;

  void set_pattern(const solver::ElementPattern& pattern) override;
  const std::vector<int>& element_order() const override { return order_; }
  void start(const Table1<int>& fixed, const Table1<double>& value) override;
  bool add_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  void finish(Table1<double>& x) override;
  std::string description() const override;

  const IterativeStatistics& statistics() const { return statistics_; }

 private:
  struct Petsc;
  // The PETSc objects of the pattern: the matrix of the CSR pattern
  // (row_start, columns, in PETSc's rows), the vectors, the Krylov solver.
  void set_up(const std::vector<int>& row_start, const std::vector<int>& columns);
  void finish_solve(Table1<double>& x);
  // One solve from the current guess; true when it converged.
  bool solve(bool keep_preconditioner);
  // The current iterate's true residual (maximum norm and 2-norm) and its
  // maximum norm.
  struct Residual {
    double largest = 0.0, two = 0.0, x_norm = 0.0;
  };
  Residual residual();

  std::ostream& res_;
  IterativeSettings settings_;
  std::unique_ptr<Petsc> petsc_;

  int neq_ = 0;
  int nel_ = 0;
  int block_ = 1;
  std::vector<int> order_;
  std::vector<int> row_of_;  // PETSc's row (0-based) of equation eq at eq-1
  std::vector<int> element_start_;
  std::vector<int> element_eqs_;
  std::vector<std::size_t> matrix_start_;
  std::vector<std::uint32_t> where_;     // entry (i, j) of element e's matrix in the values
  std::vector<std::uint32_t> diagonal_;  // by PETSc's row
  std::vector<int> row_start_;           // PETSc's row r has the entries row_start_[r] .. row_start_[r+1]-1
  std::vector<bool> held_;               // by an element, per equation
  std::vector<double> rhs_;              // by PETSc's row
  std::size_t nonzeros_ = 0;

  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;
  double* values_ = nullptr;  // the matrix's values while a solve is assembled
  int added_ = 0;
  bool have_preconditioner_ = false;
  bool rebuild_next_ = false;
  IterativeStatistics statistics_;
  Residual last_residual_;
  std::string failure_;  // why the last solve failed, in words
};

}  // namespace uvwp::iterative
