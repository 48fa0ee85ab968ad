// Shared pieces of the frontal-solver tests: problems given by element
// variable lists and element matrices, a driver that hands them to FRONT one
// element at a time, and an independent dense solve of the same system.
#pragma once

#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "frontal/front.hpp"
#include "model/model.hpp"

namespace uvwp::frontal::test {

// One linear system in element form.
struct Problem {
  int neq = 0;
  std::vector<std::vector<int>> vars;       // per element, its variables (positive)
  std::vector<std::vector<double>> matrix;  // per element, n x n by columns
  std::vector<std::vector<double>> rhs;     // per element, n entries
  std::map<int, double> prescribed;         // equation -> value

  int nel() const { return static_cast<int>(vars.size()); }
  double& a(int e, int i, int j) {  // 1-based element, row, column
    const std::size_t n = vars[e - 1].size();
    return matrix[e - 1][(i - 1) + (j - 1) * n];
  }
  // Appends an element with the given variables, a zero matrix and rhs.
  void add_element(const std::vector<int>& v);
};

// The element variable lists of an nx x ny x nz brick mesh in the flow
// numbering: the 8 node numbers, then each + nnp, + 2 nnp, + 3 nnp.
enum class Numbering { Natural, Reversed, Shuffled };
struct Mesh {
  int nnp = 0;
  std::vector<std::vector<int>> nodes;  // per element, 8 nodes in brick order
};
Mesh brick_mesh(int nx, int ny, int nz, Numbering nodes, bool shuffle_elements, unsigned seed);

// Element matrices of the given kind for the variable lists of a mesh.
enum class Kind {
  Random,    // uniform entries with a moderate diagonal
  Dominant,  // strictly diagonally dominant rows
  Flow,      // velocity blocks, pressure coupling and a small pressure block
  Saddle,    // as Flow with a zero pressure block (zero diagonals)
};
Problem flow_problem(const Mesh& mesh, Kind kind, unsigned seed);

// Prescribes the u, v and w equations of every node whose number is
// divisible by `every`, and the pressure of node 1, with values from the seed.
void prescribe_velocities(Problem& problem, int nnp, int every, unsigned seed);

// The brick problems both solvers are checked on against the dense solve: a
// mesh, its numbering, a kind of element matrix and prescribed velocities,
// with the relative tolerance of the solution.
struct BrickCase {
  const char* name;
  int nx, ny, nz;
  Numbering numbering;
  bool shuffle_elements;
  Kind kind;
  int every;  // prescribed velocities at every n-th node
  double tol;
};
const std::vector<BrickCase>& brick_cases();
// The problem of case i of brick_cases() (its seeds follow from i).
Problem brick_problem(std::size_t i);

// The dense solution of the assembled system, prescribed rows replaced by
// unit rows, by LU with partial pivoting.
std::vector<double> dense_solve(const Problem& problem);

// Loads a problem into the model the way the set-up does (NCOD, BC), gives
// the solver its pattern, and adds the elements in the solver's order; the
// solution is in VEL. `after` (optional) is called after every element with
// the count of elements added, after the last one once the solve is finished.
template <class After>
void solve(FrontalSolver& solver, Model& m, const Problem& problem, After after);
void solve(FrontalSolver& solver, Model& m, const Problem& problem);

// Sets the prescribed values of a problem in the model (as the set-up would)
// and returns its element pattern, without solving.
solver::ElementPattern load(Model& m, const Problem& problem);
// Element e's matrix and right-hand side, in tables as the assembler hands them over.
struct ElementTables {
  Table2<double> A{MXED, MXED};
  Table1<double> r{MXED};
};
void load_element(ElementTables& t, const Problem& problem, int e);

// A record of the equation buffer.
struct Record {
  int n = 0, w = 0, p = 0;
  std::vector<int> header;
  std::vector<double> coef;
};
// All records of the buffer, last written first; the buffer is left at its start.
std::vector<Record> records_backwards(FrontalSolver& solver);

// Largest difference between two vectors relative to the largest entry of b.
double relative_difference(const std::vector<double>& a, const std::vector<double>& b);

// The solution VEL(1..neq) as a vector.
std::vector<double> solution(const Model& m, int neq);

// Reference lookups the solver's bookkeeping is checked against: the first
// front position L = 1..nfront with |LHED(L)| = eq, or 0, by a plain search;
// and the last-appearance marks by the direct method, a scan of all elements
// for every equation.
int search_front(const Table1<int>& LHED, int nfront, int eq);
std::vector<std::vector<int>> marks_direct(const std::vector<std::vector<int>>& vars, int neq);

template <class After>
void solve(FrontalSolver& solver, Model& m, const Problem& problem, After after) {
  solver.set_pattern(load(m, problem));
  solver.start(m.NCOD, m.BC);
  const std::vector<int> order = solver.element_order();
  ElementTables tables;
  for (int t = 1; t <= problem.nel(); ++t) {
    const int e = order[static_cast<std::size_t>(t - 1)];
    load_element(tables, problem, e);
    if (!solver.add_element(e, tables.A, tables.r)) {
      t = 0;  // every element again, from the first
      continue;
    }
    if (t == problem.nel()) solver.finish(m.VEL);
    after(t);
  }
}

}  // namespace uvwp::frontal::test
