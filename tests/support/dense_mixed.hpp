// The 27-node bricks' mixed system assembled and solved densely, the oracle
// of the tests of the element, its fields and its runs: each element's
// steady matrix (schemes/taylor_hood.hpp) added at its unknowns' global
// numbers, the system solved by Gaussian elimination with some unknowns held
// at given values.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <vector>

#include "schemes/taylor_hood.hpp"

namespace uvwp::testing {

// Solves A·x = b (A n × n, row by row) by Gaussian elimination with partial
// pivoting; a zero pivot fails the test.
std::vector<double> dense_solve(std::vector<double> A, std::vector<double> b);

// A·U = F, A dense and row by row.
struct DenseSystem {
  explicit DenseSystem(std::size_t unknowns) : n(unknowns), A(n * n, 0.0), F(n, 0.0) {}
  double at(std::size_t r, std::size_t c) const { return A[r * n + c]; }
  // Adds an element's system, its row r at global unknown eq[r].
  void add(const std::array<std::size_t, schemes::TaylorHoodIndex::kSize>& eq,
           const schemes::TaylorHoodSystem& sys);

  std::size_t n;
  std::vector<double> A, F;
};

// U with the unknowns of `fixed` at their values and the others solved.
std::vector<double> solve_fixed(const DenseSystem& g, const std::map<std::size_t, double>& fixed);

}  // namespace uvwp::testing
