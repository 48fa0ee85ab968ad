/*
 * Numbers the unknowns of a sparse symmetric system and solves it by Cholesky factoring within row
 * envelopes. The envelope is fixed at construction; entries are filled through at(), then factor()
 * must run before solve(), which can serve several right-hand sides. Because factor() overwrites
 * the matrix, a new one needs zero() and refilling first.
 */
#include "section/envelope_cholesky.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace uvwp::section {

std::vector<std::size_t> reverse_cuthill_mckee(const std::vector<std::vector<std::size_t>>& neighbours) {
  const std::size_t n = neighbours.size();
  std::vector<std::size_t> order;
  order.reserve(n);
  std::vector<bool> placed(n, false);
  auto by_degree = [&](std::size_t a, std::size_t b) {
    return neighbours[a].size() != neighbours[b].size() ? neighbours[a].size() < neighbours[b].size() : a < b;
  };
  std::vector<std::size_t> vertices(n);
  for (std::size_t v = 0; v < n; ++v) vertices[v] = v;
  std::sort(vertices.begin(), vertices.end(), by_degree);
  for (const std::size_t start : vertices) {
    if (placed[start]) continue;
    std::deque<std::size_t> queue{start};
    placed[start] = true;
    while (!queue.empty()) {
      const std::size_t v = queue.front();
      queue.pop_front();
      order.push_back(v);
      std::vector<std::size_t> next;
      for (const std::size_t u : neighbours[v])
        if (!placed[u]) {
          // Marked on queueing, not on removal, so a vertex next to two queued ones is numbered
          // once.
          placed[u] = true;
          next.push_back(u);
        }
      std::sort(next.begin(), next.end(), by_degree);
      queue.insert(queue.end(), next.begin(), next.end());
    }
  }
  std::reverse(order.begin(), order.end());
  return order;
}

EnvelopeMatrix::EnvelopeMatrix(std::vector<std::size_t> first) : first_(std::move(first)) {
  start_.resize(first_.size() + 1);
  std::size_t at = 0;
  for (std::size_t i = 0; i < first_.size(); ++i) {
    start_[i] = at;
    // With first = {0, 0, 1} the rows hold 1, 2 and 2 values, starting at 0, 1 and 3.
    at += i - first_[i] + 1;
  }
  start_[first_.size()] = at;
  values_.assign(at, 0.0);
}

void EnvelopeMatrix::zero() { std::fill(values_.begin(), values_.end(), 0.0); }

void EnvelopeMatrix::factor() {
  for (std::size_t i = 0; i < size(); ++i) {
    for (std::size_t j = first_[i]; j <= i; ++j) {
      double s = l(i, j);
      // Columns left of either row's first are zero in L, so the sum starts at the larger.
      for (std::size_t k = std::max(first_[i], first_[j]); k < j; ++k) s -= l(i, k) * l(j, k);
      if (j < i) {
        at(i, j) = s / l(j, j);
      } else {
        // The negated test also refuses a NaN pivot.
        if (!(s > 0.0)) throw SectionError("the cross-section's matrix is not positive definite");
        at(i, i) = std::sqrt(s);
      }
    }
  }
}

void EnvelopeMatrix::solve(std::vector<double>& b) const {
  for (std::size_t i = 0; i < size(); ++i) {
    double s = b[i];
    for (std::size_t k = first_[i]; k < i; ++k) s -= l(i, k) * b[k];
    b[i] = s / l(i, i);
  }
  // Lᵀ is applied by columns, which are L's stored rows: once b[i] is final, its share leaves the
  // earlier entries.
  for (std::size_t i = size(); i-- > 0;) {
    b[i] /= l(i, i);
    for (std::size_t k = first_[i]; k < i; ++k) b[k] -= l(i, k) * b[i];
  }
}

}  // namespace uvwp::section
