// A linear system around any other whose every solve ends with a residual
// check: the solution is refused (SolveFailed) unless
//   ‖b − A·x‖∞ ≤ kResidualBound·(‖A‖∞·‖x‖∞ + ‖b‖∞)   and   ‖A‖∞·‖x‖∞ ≤ kSingularBound·‖b‖∞,
// with A and b assembled from the element systems as the solvers see them (a
// singular matrix solved with a pivot of round-off gives a small residual and
// a huge solution). A solution that is not finite passes: it is the
// divergence check's to report.
//
// The element systems are kept by the check itself, or, for a system that
// keeps them anyway (LaggedSolve), read from that system.
#pragma once

#include <string>
#include <vector>

#include "solver/element_systems.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::solver {

class CheckedSolve final : public LinearSystem {
 public:
  // Keeps the element systems it is given. `inner` stays the caller's.
  explicit CheckedSolve(LinearSystem& inner);
  // Reads the element systems that `inner` keeps in `systems` as it takes them.
  CheckedSolve(LinearSystem& inner, const ElementSystems& systems);

  void set_pattern(const ElementPattern& pattern) override;
  // The pattern, which `inner` has been given already.
  void adopt_pattern(const ElementPattern& pattern);
  const std::vector<int>& element_order() const override { return inner_->element_order(); }
  void start(const Table1<int>& fixed, const Table1<double>& value) override;
  bool add_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  bool add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  void finish(Table1<double>& x) override;
  std::string description() const override { return inner_->description(); }
  bool has_kept_factors() const override { return inner_->has_kept_factors(); }
  void solve_with_kept_factors(std::span<const double> r, std::span<double> z) override {
    inner_->solve_with_kept_factors(r, z);
  }

  // The last solve's residual against ‖A‖‖x‖ + ‖b‖.
  double backward_error() const { return backward_error_; }

  // A residual at most this many times ‖A‖∞‖x‖∞ + ‖b‖∞ passes the check.
  static constexpr double kResidualBound = 1e-8;
  // A solution with ‖A‖∞‖x‖∞ beyond this many times ‖b‖∞ is taken for that of
  // a singular matrix: far beyond what round-off can explain, while a sound
  // model measured reaches 1e3, and a grad-div penalty 1e12 times the viscous
  // terms beyond 1e12; a singular power law (index 50) reached 1e73.
  static constexpr double kSingularBound = 1e20;

 private:
  void check(const Table1<double>& x);

  LinearSystem* inner_;
  ElementSystems own_;  // when the check keeps the element systems
  const ElementSystems* systems_;
  bool keeps_;
  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;
  double backward_error_ = 0.0;
};

}  // namespace uvwp::solver
