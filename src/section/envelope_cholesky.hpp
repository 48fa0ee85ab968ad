// The sparse symmetric positive definite solve of a cross-section: the
// unknowns renumbered by reverse Cuthill–McKee so that each row's nonzeros
// lie close to the diagonal, and the Cholesky factor L·Lᵀ of the matrix in
// envelope storage (row i from its first nonzero column to the diagonal;
// the factor fills only inside that envelope).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace uvwp::section {

// A matrix that cannot be factored; what() says why.
class SectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reverse Cuthill–McKee order of a graph given by each vertex's
// neighbours: order[k] is the vertex numbered k. Each connected part starts
// from a vertex of least degree (the lowest-numbered among them), so the
// order depends on the graph alone.
std::vector<std::size_t> reverse_cuthill_mckee(const std::vector<std::vector<std::size_t>>& neighbours);

class EnvelopeMatrix {
 public:
  // first[i] <= i: the first column of row i that may be nonzero.
  explicit EnvelopeMatrix(std::vector<std::size_t> first);

  std::size_t size() const { return first_.size(); }
  // A(i, j) for first[i] <= j <= i; all zero at construction.
  double& at(std::size_t i, std::size_t j) { return values_[start_[i] + (j - first_[i])]; }
  void zero();

  // Replaces A by its Cholesky factor L (A = L·Lᵀ); refuses a matrix that is
  // not positive definite.
  void factor();
  // Solves L·Lᵀ·x = b in place.
  void solve(std::vector<double>& b) const;

 private:
  double l(std::size_t i, std::size_t j) const { return values_[start_[i] + (j - first_[i])]; }
  std::vector<std::size_t> first_, start_;
  std::vector<double> values_;
};

}  // namespace uvwp::section
