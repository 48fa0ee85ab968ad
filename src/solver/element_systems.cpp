/*
 * Stores the element matrices and right-hand sides in flat arrays and computes products,
 * right-hand sides and row sums from them, equation by equation. set_pattern lays out the storage,
 * inverts the element lists into places per equation and groups equations that share their
 * elements; it must run before anything is put or summed. put and put_unchanged then fill the
 * arrays, and also feed the totals behind change(). The public sums all go through one templated
 * pass over the groups, after which the prescribed rows are overwritten, since the pass treats
 * them like free ones.
 */
#include "solver/element_systems.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/parallel_ranges.hpp"

namespace uvwp::solver {

namespace {
std::size_t z(std::int64_t i) { return static_cast<std::size_t>(i); }
}  // namespace

void ElementSystems::set_pattern(const ElementPattern& pattern) {
  pattern_ = pattern;
  // Offsets are running sums of k²: elements of 2 and 3 equations give 0, 4, 13.
  at_.assign(z(pattern.nel()) + 1, 0);
  for (int e = 1; e <= pattern.nel(); ++e) {
    const auto k = static_cast<std::int64_t>(pattern.of(e).size());
    at_[z(e)] = at_[z(e - 1)] + k * k;
  }
  // Zeroing drops the matrices of the earlier pattern, so the next put of each element is compared
  // with zeros.
  matrices_.assign(z(at_.back()), 0.0);
  rhs_.assign(pattern.equations.size(), 0.0);
  norms_.assign(z(pattern.nel()), 0.0);
  // Each equation's places, by element and by index in the element.
  first_.assign(z(pattern.neq) + 1, 0);
  // Counts go in at index eq, so the running sum turns them into starts: with neq = 3, elements
  // {1, 2} and {2, 3} count 0, 1, 2, 1 and give 0, 1, 3, 4. Numbers outside 1..neq get no place.
  for (const int eq : pattern.equations)
    if (eq >= 1 && eq <= pattern.neq) ++first_[z(eq)];
  for (std::size_t q = 1; q < first_.size(); ++q) first_[q] += first_[q - 1];
  // A moving write position for each equation. Elements are visited in ascending order, so an
  // equation's places end up sorted by element; the grouping and the order of summation rely on
  // that.
  std::vector<int> fill(first_.begin(), first_.end() - 1);
  places_.assign(z(first_.back()), Place{0, 0});
  for (int e = 1; e <= pattern.nel(); ++e) {
    const auto eqs = pattern.of(e);
    for (std::size_t i = 0; i < eqs.size(); ++i)
      if (eqs[i] >= 1 && eqs[i] <= pattern.neq)
        places_[z(fill[z(eqs[i] - 1)]++)] = Place{e, static_cast<int>(i)};
  }
  group_equations();
}

// Groups of up to kGroup equations held by the same elements, once each, in
// the same order (a node's u, v, w and p): their sums go element by element
// together. An equation that an element holds more than once is a group of
// its own, of size 0.
void ElementSystems::group_equations() {
  groups_.clear();
  const auto elements_of = [&](int eq) {
    return std::span<const Place>(places_.data() + first_[z(eq - 1)], z(first_[z(eq)] - first_[z(eq - 1)]));
  };
  // Both lists are sorted by element, so comparing them place by place is enough.
  const auto same_elements = [&](int a, int b) {
    const auto pa = elements_of(a), pb = elements_of(b);
    if (pa.size() != pb.size()) return false;
    for (std::size_t t = 0; t < pa.size(); ++t)
      if (pa[t].e != pb[t].e) return false;
    return true;
  };
  std::unordered_map<std::uint64_t, std::size_t> open;  // by the elements' hash: a group with room
  for (int eq = 1; eq <= pattern_.neq; ++eq) {
    const auto places = elements_of(eq);
    bool repeated = false;
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ places.size();
    for (std::size_t t = 0; t < places.size(); ++t) {
      // Places in the same element are adjacent, so looking one back finds every repetition.
      repeated = repeated || (t > 0 && places[t].e == places[t - 1].e);
      h = (h ^ static_cast<std::uint64_t>(places[t].e)) * 0x100000001b3ULL;
    }
    Group g;
    g.eq[0] = eq;
    g.places = static_cast<int>(places.size());
    if (repeated) {
      // group_sums pairs the t-th places of its equations and takes one row from each, so a
      // repeated equation is kept out of the map and no other can join it.
      g.size = 0;
      groups_.push_back(g);
      continue;
    }
    const auto at = open.find(h);
    // The hash only suggests a group; the lists are compared because different lists can share a
    // hash.
    if (at != open.end() && same_elements(groups_[at->second].eq[0], eq)) {
      Group& joined = groups_[at->second];
      joined.eq[joined.size++] = eq;
      // A full group leaves the map, so a fifth equation on the same elements starts a new one.
      if (joined.size == kGroup) open.erase(at);
      continue;
    }
    g.size = 1;
    // After a collision this replaces the entry of the other group, which stays in groups_ and
    // merely takes no more members.
    open[h] = groups_.size();
    groups_.push_back(g);
  }
}

bool ElementSystems::put(int e, const Table2<double>& A, const Table1<double>& r) {
  const int k = static_cast<int>(pattern_.of(e).size());
  double* m = matrices_.data() + at_[z(e - 1)];
  bool same = true;
  double change = 0.0, norm = 0.0;
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) {
      double* a = m + z(i - 1) * z(k) + z(j - 1);
      const double v = A(i, j), d = v - *a;
      // The bytes are compared, so 0.0 and -0.0 count as different. This has to happen before the
      // kept value is overwritten.
      same = same && std::memcmp(a, &v, sizeof v) == 0;
      change += d * d;
      norm += v * v;
      *a = v;
    }
  // The element's sums are formed apart and added once, which lets put_unchanged add the kept norm
  // and reach the same total.
  change_squared_ += change;
  norm_squared_ += norm;
  norms_[z(e - 1)] = norm;
  double* b = rhs_.data() + pattern_.start[z(e - 1)];
  for (int i = 1; i <= k; ++i) b[i - 1] = r(i);
  return same;
}

void ElementSystems::put_unchanged(int e, const Table1<double>& r) {
  // put's sums for an unchanged matrix: every difference 0, the kept norm.
  change_squared_ += 0.0;
  norm_squared_ += norms_[z(e - 1)];
  const int k = static_cast<int>(pattern_.of(e).size());
  double* b = rhs_.data() + pattern_.start[z(e - 1)];
  for (int i = 1; i <= k; ++i) b[i - 1] = r(i);
}

double ElementSystems::change() const {
  // A single entry going from 1 to 2 gives sqrt(1/4) = 0.5. If the new matrices are all zero the
  // result is 0, whatever was kept before.
  return norm_squared_ > 0.0 ? std::sqrt(change_squared_ / norm_squared_) : 0.0;
}

void ElementSystems::get(int e, Table2<double>& A, Table1<double>& r) const {
  const int k = static_cast<int>(pattern_.of(e).size());
  if (A.lead() != k || A.cols() != k) A = Table2<double>(k, k);
  if (r.size() != k) r = Table1<double>(k);
  const double* a = matrices_.data() + at_[z(e - 1)];
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) A(i, j) = a[z(i - 1) * z(k) + z(j - 1)];
  const double* b = rhs_.data() + pattern_.start[z(e - 1)];
  for (int i = 1; i <= k; ++i) r(i) = b[i - 1];
}

// Sums N rows together while walking each element's columns once. A row (2, 3) with r = 10 and its
// second column prescribed at 4 adds 10 − 3·4 = −2 to b, 2·x to the product and 2 to the norm.
template <ElementSystems::Sum S, int N>
void ElementSystems::group_sums(const Group& g, const Inputs& in, Sums<N>& s) const {
  for (int t = 0; t < g.places; ++t) {
    // The first equation's element stands for the whole group; only the row index within it
    // differs between the equations.
    const int e = places_[z(first_[z(g.eq[0] - 1)] + t)].e;
    const double* a = matrices_.data() + at_[z(e - 1)];
    const auto eqs = pattern_.of(e);
    const std::size_t k = eqs.size();
    int index[N];
    const double* row[N];
    for (int q = 0; q < N; ++q) {
      index[q] = places_[z(first_[z(g.eq[q] - 1)] + t)].i;
      row[q] = a + z(index[q]) * k;
    }
    if constexpr (has(S, Sum::Rhs)) {
      const double* r = rhs_.data() + pattern_.start[z(e - 1)];
      for (int q = 0; q < N; ++q) s.b[q] += r[index[q]];
    }
    for (std::size_t j = 0; j < k; ++j) {
      const int cj = eqs[j];
      if (in.fixed(cj) != 0) {
        // in.value is null in passes without Rhs, so it may be read only inside this branch.
        if constexpr (has(S, Sum::Rhs)) {
          const double vj = (*in.value)(cj);
          for (int q = 0; q < N; ++q) s.b[q] -= row[q][j] * vj;
        }
        continue;
      }
      if constexpr (has(S, Sum::Product)) {
        const double xj = in.x[z(cj - 1)];
        for (int q = 0; q < N; ++q) s.ax[q] += row[q][j] * xj;
      }
      if constexpr (has(S, Sum::Norm))
        for (int q = 0; q < N; ++q) s.norm[q] += std::fabs(row[q][j]);
    }
  }
}

// Handles one equation with several rows in an element: its places are taken in runs of equal
// element, and every row of the run is added to the same sum.
template <ElementSystems::Sum S>
void ElementSystems::repeated_sums(int eq, const Inputs& in, Sums<1>& s) const {
  const int end = first_[z(eq)];
  for (int p = first_[z(eq - 1)]; p < end;) {
    const int e = places_[z(p)].e;
    int q = p;
    while (q < end && places_[z(q)].e == e) ++q;  // the element's rows of eq: places p .. q - 1
    const double* a = matrices_.data() + at_[z(e - 1)];
    const auto eqs = pattern_.of(e);
    const std::size_t k = eqs.size();
    if constexpr (has(S, Sum::Rhs)) {
      const double* r = rhs_.data() + pattern_.start[z(e - 1)];
      for (int u = p; u < q; ++u) s.b[0] += r[places_[z(u)].i];
    }
    for (std::size_t j = 0; j < k; ++j) {
      const int cj = eqs[j];
      const bool fixed = in.fixed(cj) != 0;
      for (int u = p; u < q; ++u) {
        const double v = a[z(places_[z(u)].i) * k + j];
        if constexpr (has(S, Sum::Rhs))
          if (fixed) s.b[0] -= v * (*in.value)(cj);
        if constexpr (has(S, Sum::Product))
          if (!fixed) s.ax[0] += v * in.x[z(cj - 1)];
        if constexpr (has(S, Sum::Norm))
          if (!fixed) s.norm[0] += std::fabs(v);
      }
    }
    p = q;
  }
}

template <ElementSystems::Sum S>
void ElementSystems::sums(const Inputs& in, const Outputs& out) const {
  const auto put = [&](const Group& g, int count, const double* b, const double* ax, const double* norm) {
    for (int q = 0; q < count; ++q) {
      const std::size_t at = z(g.eq[q] - 1);
      if constexpr (has(S, Sum::Rhs)) out.b[at] = b[q];
      if constexpr (has(S, Sum::Product)) out.ax[at] = ax[q];
      if constexpr (has(S, Sum::Norm)) out.norm[at] = norm[q];
    }
  };
  const auto group = [&]<int N>(const Group& g) {
    Sums<N> s;
    group_sums<S, N>(g, in, s);
    put(g, N, s.b, s.ax, s.norm);
  };
  // Each equation belongs to exactly one group, so the ranges write to different output entries
  // and need no lock. Range bounds are used as 1-based and inclusive.
  platform::for_each_range(static_cast<int>(groups_.size()), [&](int first, int last) {
    for (int gi = first; gi <= last; ++gi) {
      const Group& g = groups_[z(gi - 1)];
      switch (g.size) {
        case 0: {
          Sums<1> s;
          repeated_sums<S>(g.eq[0], in, s);
          put(g, 1, s.b, s.ax, s.norm);
          break;
        }
        case 1:
          group.template operator()<1>(g);
          break;
        case 2:
          group.template operator()<2>(g);
          break;
        case 3:
          group.template operator()<3>(g);
          break;
        // Only size 4 arrives here; raising kGroup would need further cases.
        default:
          group.template operator()<4>(g);
          break;
      }
    }
  });
}

// x and y must not overlap, because x is still being read while other groups write y.
void ElementSystems::apply(const Table1<int>& fixed, std::span<const double> x, std::span<double> y) const {
  sums<Sum::Product>({fixed, x, nullptr}, {{}, y, {}});
  for (int i = 1; i <= pattern_.neq; ++i)
    if (fixed(i) != 0) y[z(i - 1)] = x[z(i - 1)];
}

void ElementSystems::rhs(const Table1<int>& fixed, const Table1<double>& value, std::span<double> b) const {
  sums<Sum::Rhs>({fixed, {}, &value}, {b, {}, {}});
  for (int i = 1; i <= pattern_.neq; ++i)
    if (fixed(i) != 0) b[z(i - 1)] = value(i);
}

double ElementSystems::largest_row_sum(const Table1<int>& fixed) const {
  double norm = 0.0;
  // A prescribed equation counts as its unit row, with sum 1, whatever the pass left in row_sums_.
  for (int i = 1; i <= pattern_.neq; ++i) norm = std::max(norm, fixed(i) != 0 ? 1.0 : row_sums_[z(i - 1)]);
  return norm;
}

double ElementSystems::norm_inf(const Table1<int>& fixed) const {
  // This buffer is shared with residual_terms, so although both are const, calls on one object
  // must not run at the same time.
  row_sums_.resize(z(pattern_.neq));
  sums<Sum::Norm>({fixed, {}, nullptr}, {{}, {}, row_sums_});
  return largest_row_sum(fixed);
}

double ElementSystems::residual_terms(const Table1<int>& fixed, const Table1<double>& value,
                                      std::span<const double> x, std::span<double> b,
                                      std::span<double> ax) const {
  row_sums_.resize(z(pattern_.neq));
  sums<Sum::All>({fixed, x, &value}, {b, ax, row_sums_});
  // For prescribed rows b − ax becomes value − x, so the residual shows how far the solution
  // misses the prescribed value.
  for (int i = 1; i <= pattern_.neq; ++i)
    if (fixed(i) != 0) {
      b[z(i - 1)] = value(i);
      ax[z(i - 1)] = x[z(i - 1)];
    }
  return largest_row_sum(fixed);
}

}  // namespace uvwp::solver
