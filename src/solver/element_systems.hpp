// The element systems of one solve, kept so that the assembled system can be
// applied to a vector without assembling it: y = A·x, the right-hand side b,
// and the norms of the residual check.
//
// The assembled system is the one the solvers solve: a prescribed equation's
// row is the unit row and its column is cleared, its value carried to the
// other equations' right-hand sides,
//   free rows i:       sum over free j of A(i, j)·x(j) = r(i) − sum over prescribed j of A(i, j)·value(j),
//   prescribed rows i: x(i) = value(i).
// Each equation's sums run over the elements in their numbering and over
// each element's equations in its order; the equations are split over the
// run's threads (platform/parallel_ranges.hpp): the same bits on every run
// and for any number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/table.hpp"
#include "solver/linear_system.hpp"
#include "solver/norms.hpp"

namespace uvwp::solver {

class ElementSystems {
 public:
  void set_pattern(const ElementPattern& pattern);
  const ElementPattern& pattern() const { return pattern_; }
  int neq() const { return pattern_.neq; }

  // Keeps element e's matrix and right-hand side; true when the matrix
  // equals, bit for bit, the one kept for e before.
  bool put(int e, const Table2<double>& A, const Table1<double>& r);
  // The same for a matrix that equals the one kept for e, bit for bit: only
  // the right-hand side is taken.
  void put_unchanged(int e, const Table1<double>& r);
  // The matrices' change over the puts since start_change(): the Frobenius
  // norm of the new matrices less the kept ones against that of the new,
  // summed over the elements put (1 when nothing was kept before).
  void start_change() { change_squared_ = norm_squared_ = 0.0; }
  double change() const;
  // Element e's system as the solvers take it (A sized to the element).
  void get(int e, Table2<double>& A, Table1<double>& r) const;

  // y = A·x and b, for the prescribed equations `fixed` with their values.
  void apply(const Table1<int>& fixed, std::span<const double> x, std::span<double> y) const;
  void rhs(const Table1<int>& fixed, const Table1<double>& value, std::span<double> b) const;
  // The largest row sum of |A(i, j)| (the assembled values' magnitudes summed
  // element by element: at least the row sum of the assembled matrix).
  double norm_inf(const Table1<int>& fixed) const;
  // rhs, apply and norm_inf in one pass over the matrices (the residual
  // check's terms): b, ax = A·x, and the norm returned.
  double residual_terms(const Table1<int>& fixed, const Table1<double>& value, std::span<const double> x,
                        std::span<double> b, std::span<double> ax) const;

 private:
  ElementPattern pattern_;
  std::vector<std::int64_t> at_;  // element e's matrix from at_[e - 1], row by row (the products go by rows)
  std::vector<double> matrices_;
  std::vector<double> rhs_;  // element e's right-hand side from pattern_.start[e - 1]
  // The places of each equation in the elements: those of equation eq are
  // places_[first_[eq - 1] .. first_[eq] - 1], by element, each the element
  // and the equation's index in its matrix.
  struct Place {
    int e;
    int i;
  };
  std::vector<int> first_;
  std::vector<Place> places_;
  // Equations whose sums go together: `size` equations eq[0..size-1] held
  // once each by the same `places` elements (size 0: eq[0] alone, held more
  // than once by an element).
  static constexpr int kGroup = 4;
  struct Group {
    int size = 0;
    int eq[kGroup] = {0, 0, 0, 0};
    int places = 0;
  };
  std::vector<Group> groups_;
  void group_equations();
  // What a pass sums for each equation, of: A·x over the free columns, the
  // right-hand side less the prescribed columns times their values, the
  // magnitudes over the free columns.
  enum class Sum { Product = 1, Rhs = 2, Norm = 4, All = 7 };
  static constexpr bool has(Sum s, Sum part) { return (static_cast<int>(s) & static_cast<int>(part)) != 0; }
  struct Inputs {
    const Table1<int>& fixed;
    std::span<const double> x;
    const Table1<double>* value;
  };
  struct Outputs {
    std::span<double> b, ax, norm;
  };
  template <int N>
  struct Sums {
    double b[N] = {}, ax[N] = {}, norm[N] = {};
  };
  template <Sum S>
  void sums(const Inputs& in, const Outputs& out) const;
  template <Sum S, int N>
  void group_sums(const Group& g, const Inputs& in, Sums<N>& s) const;
  template <Sum S>
  void repeated_sums(int eq, const Inputs& in, Sums<1>& s) const;
  double largest_row_sum(const Table1<int>& fixed) const;
  mutable std::vector<double> row_sums_;  // norm_inf's
  std::vector<double> norms_;  // element e's squared Frobenius norm at norms_[e - 1], as put summed it
  double change_squared_ = 0.0, norm_squared_ = 0.0;
};

}  // namespace uvwp::solver
