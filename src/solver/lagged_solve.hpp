// A linear system around a direct solver that keeps its factors: every solve
// ends with a residual check, and, when lagged factors are allowed, a solve
// whose matrices differ from those of the kept factors (a shear-thinning
// fluid's, which change a little from step to step) is solved by restarted
// GMRES preconditioned by the kept factors, with the element matrices applied
// as the operator. The direct solver factorises again only when the iteration
// does not reach its tolerance within its bound of iterations.
//
// A solve whose matrices all equal those of the kept factors goes to the
// direct solver as it comes (its own reuse gives the same bits as a
// factorisation); so does every solve without lagged factors. A solve whose
// matrices equal those of the step before, which iterated, factorises, so
// that the steps after it reuse the factors.
//
// The residual check: ‖b − A·x‖∞ ≤ kResidualBound·(‖A‖∞·‖x‖∞ + ‖b‖∞), with A
// and b assembled from the element systems as the solvers see them, and
// ‖A‖∞·‖x‖∞ ≤ kSingularBound·‖b‖∞ (a singular matrix solved with a pivot of
// round-off gives a small residual and a huge solution). A solve that fails
// it throws SolveFailed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "solver/element_systems.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::solver {

struct LaggedSettings {
  bool lagged = true;  // solve changed matrices with the kept factors
  // The preconditioned residual's 2-norm against the solution's at the end:
  // this, or twice what the factorised solution itself leaves when that is
  // more, up to `loosest`; factors that leave more solve no step.
  double tolerance = 1e-12;
  double loosest = 1e-11;
  int restart = 20;          // GMRES's Krylov space
  int most_iterations = 20;  // beyond: factorise
  int refresh_after = 10;    // a step that needed more: the next one factorises
};

class LaggedSolve final : public LinearSystem {
 public:
  // `direct` stays the caller's and outlives this.
  LaggedSolve(LinearSystem& direct, std::ostream& res, LaggedSettings settings = {});

  void set_pattern(const ElementPattern& pattern) override;
  // The pattern, which the direct solver has been given already.
  void adopt_pattern(const ElementPattern& pattern);
  const std::vector<int>& element_order() const override { return direct_->element_order(); }
  void start(const Table1<int>& fixed, const Table1<double>& value) override;
  bool add_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  void finish(Table1<double>& x) override;
  std::string description() const override { return direct_->description(); }
  bool has_kept_factors() const override { return direct_->has_kept_factors(); }
  void solve_with_kept_factors(std::span<const double> r, std::span<double> z) override {
    direct_->solve_with_kept_factors(r, z);
  }

  // How the last solve went: by the direct solver (factorised or reused), or
  // by `iterations` iterations on the kept factors.
  bool iterated() const { return mode_ == Mode::Iterate; }
  int iterations() const { return iterations_; }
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
  enum class Mode { Direct, Probe, Iterate };
  // Restarted GMRES on the kept factors from x; false when it needs more
  // iterations than allowed.
  bool iterate(std::vector<double>& x);
  void factorise(Table1<double>& x);
  void check_residual(const Table1<double>& x);
  void measure_floor(const Table1<double>& x);
  double floor();

  LinearSystem* direct_;
  std::ostream& res_;
  LaggedSettings settings_;
  ElementSystems systems_;
  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;

  Mode mode_ = Mode::Direct;
  // The elements taken so far in this solve, and whether the direct solver
  // was given them.
  int taken_ = 0;
  bool direct_started_ = false;
  // Whether the kept element systems are those of the kept factors (the last
  // solve was a direct one), and the prescribed equations of those factors.
  bool systems_are_factors_ = false;
  std::vector<int> factors_fixed_;
  bool factorise_next_ = false;
  // Iterating from systems that are not the kept factors': whether every
  // element's matrix so far equals the step before's.
  bool unchanged_ = false;
  int iterations_ = 0;
  double backward_error_ = 0.0;
  // The kept factors' own preconditioned residual (measure_floor), known
  // once a step has iterated on them; until then (not empty) the residual it
  // comes from.
  double floor_ = 0.0;
  std::vector<double> floor_residual_;
  double floor_x_norm_ = 0.0;
};

}  // namespace uvwp::solver
