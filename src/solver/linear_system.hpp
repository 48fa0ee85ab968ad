// The linear system of one time step, assembled element by element and solved
// by a direct solver. The time step drives it: start a solve, add every
// element's matrix and right-hand side in the order the solver asks for, and
// finish, which returns the solution. The assembler does not know which solver
// it feeds. A solver that cannot solve throws a SolveFailed (solver/failure.hpp)
// whose values say what happened; the driver writes the words.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/table.hpp"

namespace uvwp::solver {

// Which equations each element touches; the same at every step of a run.
// Equations are numbered 1..neq; element e (1..nel) holds the equations
// equations[start[e-1] .. start[e]-1], in the order of its matrix rows.
struct ElementPattern {
  int neq = 0;
  std::vector<int> start{0};
  std::vector<int> equations;

  int nel() const { return static_cast<int>(start.size()) - 1; }
  std::span<const int> of(int e) const {
    return {equations.data() + start[static_cast<std::size_t>(e - 1)],
            static_cast<std::size_t>(start[static_cast<std::size_t>(e)] -
                                     start[static_cast<std::size_t>(e - 1)])};
  }
  void add(std::span<const int> element_equations) {
    equations.insert(equations.end(), element_equations.begin(), element_equations.end());
    start.push_back(static_cast<int>(equations.size()));
  }
  // Throws std::invalid_argument, naming the element, when one of its
  // equations lies outside 1..neq.
  void check_equations() const {
    for (int e = 1; e <= nel(); ++e)
      for (const int eq : of(e))
        if (eq < 1 || eq > neq)
          throw std::invalid_argument("element " + std::to_string(e) + " holds equation " +
                                      std::to_string(eq) + ", outside 1 to " + std::to_string(neq));
  }
};

class LinearSystem {
 public:
  virtual ~LinearSystem() = default;

  // The pattern of the run, given before the first solve.
  virtual void set_pattern(const ElementPattern& pattern) = 0;

  // The order in which the solver takes the elements: a permutation of 1..nel.
  virtual const std::vector<int>& element_order() const = 0;

  // Starts a solve. Equation eq is prescribed when fixed(eq) != 0: its row
  // becomes the unit row and its value value(eq) is carried to the others'
  // right-hand sides.
  virtual void start(const Table1<int>& fixed, const Table1<double>& value) = 0;

  // Adds element e: A(i, j) couples its i-th and j-th equations, r(i) is the
  // right-hand side of its i-th equation. False when the solver needs every
  // element again, from the first of its order, with the same systems (a
  // solver that reuses its factors found that a matrix has changed); the
  // element given is then not taken.
  virtual bool add_element(int e, const Table2<double>& A, const Table1<double>& r) = 0;

  // add_element with the caller's word that A equals, bit for bit, the matrix
  // of element e that the solver took in an earlier solve, at its latest
  // take: a solver may then leave out its own comparisons.
  virtual bool add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& r) {
    return add_element(e, A, r);
  }

  // Completes the solve; x(1..neq) receives the solution.
  virtual void finish(Table1<double>& x) = 0;

  // One line for res.txt on how the solver works on this pattern (known after
  // set_pattern); empty when there is nothing to say.
  virtual std::string description() const { return {}; }

  // Whether the factors of the last factorisation are kept, for
  // solve_with_kept_factors.
  virtual bool has_kept_factors() const { return false; }

  // Solves M z = r with the kept factors of the last factorisation, without
  // factorising: M is that factorisation's matrix, whose prescribed equations
  // are unit rows (z = r there) with their columns cleared. r and z hold
  // equations 1..neq at 0..neq-1.
  virtual void solve_with_kept_factors(std::span<const double> r, std::span<double> z) {
    (void)r;
    (void)z;
    throw std::logic_error("this solver keeps no factors to solve with");
  }
};

}  // namespace uvwp::solver
