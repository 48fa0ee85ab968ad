// Small linear systems in element form for the solver tests, and their
// dense counterparts: the assembled matrix (prescribed rows the unit rows,
// their columns cleared and carried to the right-hand side), a dense solve
// by LU with partial pivoting, and a direct solver over it that keeps its
// factors, as the lagged solve needs one.
#pragma once

#include <random>
#include <span>
#include <vector>

#include "model/table.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::solver::test {

// A dense square matrix, column by column.
struct Dense {
  int n = 0;
  std::vector<double> a;
  explicit Dense(int size = 0)
      : n(size), a(static_cast<std::size_t>(size) * static_cast<std::size_t>(size)) {}
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(i + j * n)]; }  // 0-based
  double operator()(int i, int j) const { return a[static_cast<std::size_t>(i + j * n)]; }
  std::vector<double> times(std::span<const double> x) const;
};

// x with A x = b, by LU with partial pivoting.
std::vector<double> dense_solve(const Dense& A, std::vector<double> b);

// A chain of elements, each of `width` equations, the last `overlap` of each
// shared with the next; random nonsymmetric matrices, their diagonals raised
// by `diagonal`.
struct ElementForm {
  ElementPattern pattern;
  std::vector<std::vector<double>> matrix;  // per element, by columns
  std::vector<std::vector<double>> rhs;
  Table1<int> fixed;
  Table1<double> value;

  static ElementForm chain(int nel, int width, int overlap, double diagonal, unsigned seed);
  // Equation eq prescribed to v.
  void prescribe(int eq, double v);
  // Every element matrix scaled by 1 + amount·u, u uniform in [0, 1), one per element.
  ElementForm scaled(double amount, unsigned seed) const;
  // The assembled matrix and right-hand side, as the solvers solve them.
  Dense matrix_assembled() const;
  std::vector<double> rhs_assembled() const;
  std::vector<double> solution() const { return dense_solve(matrix_assembled(), rhs_assembled()); }
  // Element e (1-based) as the assembler hands it over.
  void element(int e, Table2<double>& A, Table1<double>& r) const;
};

// Every element of `form` to `system` in its order, then its solution.
std::vector<double> solve_through(LinearSystem& system, const ElementForm& form);

// A direct solver that assembles the dense matrix and factorises it, unless
// it equals the one of its kept factors; it keeps the factors and counts its
// factorisations and its solves with the kept factors.
class DenseDirect final : public LinearSystem {
 public:
  void set_pattern(const ElementPattern& pattern) override;
  const std::vector<int>& element_order() const override { return order_; }
  void start(const Table1<int>& fixed, const Table1<double>& value) override;
  bool add_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  void finish(Table1<double>& x) override;
  bool has_kept_factors() const override { return !lu_.a.empty(); }
  void solve_with_kept_factors(std::span<const double> r, std::span<double> z) override;

  int factorisations = 0;
  int kept_solves = 0;

 private:
  ElementPattern pattern_;
  std::vector<int> order_;
  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;
  Dense a_, lu_, factored_;  // this solve's matrix; the kept factors, and the matrix they are of
  std::vector<int> pivot_;
  std::vector<double> b_;
};

}  // namespace uvwp::solver::test
