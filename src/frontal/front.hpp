// Frontal solver: element-by-element assembly into a dense front, elimination
// of fully summed equations with diagonal pivoting, prescribed values imposed
// inside the front, the equation buffer and the back-substitution.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "frontal/kernel.hpp"
#include "model/table.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::frontal {

class EquationBuffer;

class FrontalSolver final : public solver::LinearSystem {
 public:
  // nmax is the front capacity (NMAX in the program, smaller in tests).
  // Opens the private equation buffer; diagnostics go to `res`.
  FrontalSolver(int nmax, std::ostream& res);
  // The same with the given elimination kernel in place of the reference one.
  FrontalSolver(int nmax, std::ostream& res, std::unique_ptr<EliminationKernel> kernel);
  ~FrontalSolver() override;
  FrontalSolver(const FrontalSolver&) = delete;
  FrontalSolver& operator=(const FrontalSolver&) = delete;

  // Takes the pattern and marks the last appearance of every equation in
  // element order (the solver's own marks; the pattern is not changed).
  void set_pattern(const solver::ElementPattern& pattern) override;
  const std::vector<int>& element_order() const override { return order_; }
  // A new solve: empty front, empty buffer, zero right-hand sides.
  void start(const Table1<int>& fixed, const Table1<double>& value) override;
  // Assembles the next element (FRONT); after the last one every equation is
  // eliminated.
  void add_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  // The last equation and the back-substitution (BACSUB) into x.
  void finish(Table1<double>& x) override;

  int nmax() const { return nmax_; }

  // For inspection: the equations in the front now, the work tables
  // (frontal/front_work.hpp), the equation buffer, the front position of
  // equation eq (0 when it is not in the front) and the element's equations
  // as marked, negative at their last appearance.
  int front_width() const { return nfront_; }
  struct Work;
  const Work& work() const { return *work_; }
  EquationBuffer& buffer() { return *buffer_; }
  int front_position(int eq) const;
  std::vector<int> marked_equations(int e) const;

 private:
  [[noreturn]] void error(int nerror);
  void warning();

  int nmax_;
  std::ostream& res_;
  std::unique_ptr<Work> work_;
  std::unique_ptr<EquationBuffer> buffer_;
  std::unique_ptr<EliminationKernel> kernel_;

  // The pattern with its marks, the element order, and the prescribed
  // equations of the solve.
  int neq_ = 0;
  solver::ElementPattern marked_;
  std::vector<int> order_;
  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;

  // Solve state, carried from one element to the next.
  int nfront_ = 0;
  int nelasm_ = 0;
};

}  // namespace uvwp::frontal
