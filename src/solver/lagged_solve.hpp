// A linear system around a direct solver that keeps its factors, for the
// steps of a run whose matrices change a little from step to step (a
// shear-thinning fluid's). It composes the direct solver, GMRES with the kept
// factors as its preconditioner and the element systems as its operator, and
// the policy of when to factorise again:
//
// - a solve whose matrices all equal those of the kept factors goes to the
//   direct solver as it comes (its own reuse gives the same bits as a
//   factorisation);
// - a solve whose matrices differ is solved by GMRES on the kept factors; the
//   direct solver factorises again when the iteration does not reach its
//   tolerance within its bound of iterations, and the solve after one that
//   needed more than `refresh_after` iterations factorises;
// - a solve whose matrices equal those of the step before, which iterated,
//   factorises, so that the steps after it reuse the factors;
// - factors whose own round-off is beyond the loosest tolerance solve no step.
//
// A failure does not end the iterations for the run: it sets how far the
// matrices may have moved from the kept factors' for the next try. Each step
// measures its matrices' change from the step before (the Frobenius norm of
// the difference against that of the step's matrices); their sum since the
// latest factorisation stands for the distance from the factors' matrices.
// A step iterates only while that sum is below `retry_fraction` of the sum at
// the latest failed iteration, and factorises otherwise; with no failure yet
// there is no bound. Near the steady state the changes shrink step by step,
// so the factorisation made at a failure serves the steps after it.
//
// The residual check of every solve is CheckedSolve's, over systems().
#pragma once

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "solver/element_systems.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::solver {

struct LaggedSettings {
  // The preconditioned residual's 2-norm against the solution's at the end:
  // this, or twice the kept factors' round-off when that is more, up to
  // `loosest`; factors whose round-off is beyond that solve no step. The
  // round-off is the system's own: shear-thinning systems leave 1e-8 to 1e-7
  // in their factorised solutions, below which no iteration gets.
  double tolerance = 1e-12;
  double loosest = 1e-6;
  int restart = 20;             // GMRES's Krylov space
  int most_iterations = 20;     // beyond: factorise
  int refresh_after = 10;       // a step that needed more: the next one factorises
  double retry_fraction = 0.5;  // of the change at the latest failure: a try again below it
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
  bool add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  void finish(Table1<double>& x) override;
  std::string description() const override { return direct_->description(); }
  bool has_kept_factors() const override { return direct_->has_kept_factors(); }
  void solve_with_kept_factors(std::span<const double> r, std::span<double> z) override {
    direct_->solve_with_kept_factors(r, z);
  }

  // The element systems of the solve, as they are taken.
  const ElementSystems& systems() const { return systems_; }

  // How the last solve went: by the direct solver (factorised or reused), or
  // by `iterations` iterations of GMRES on the kept factors.
  bool iterated() const { return course_ == Course::Iterate; }
  int iterations() const { return iterations_; }
  // The change of the matrices since the kept factors' factorisation, and
  // the bound below which a step iterates (infinite before any failure).
  double drift() const { return drift_; }
  double drift_limit() const { return drift_limit_; }

 private:
  // How the solve under way goes.
  enum class Course {
    Factorise,  // the direct solver has every element: it factorises (or finds its own reuse)
    Probe,      // the kept systems are the kept factors'; no element yet
    Reuse,      // every element so far is the kept factors' own, and the direct solver has it
    Repeat,     // the kept systems are an iterated step's; every element so far equals its own
    Iterate,    // an element differs from the kept systems: GMRES on the kept factors
  };
  // What the kept element systems are to the kept factors.
  enum class Kept {
    Nothing,  // no factors of this pattern
    Factors,  // the factors' own
    Later,    // a later step's, solved on them by GMRES
    Worn,     // as Later, with more than refresh_after iterations: the next solve factorises
  };

  // An element whose matrix is the kept one (`same`) or not, on the course of the solve.
  bool add(int e, const Table2<double>& A, const Table1<double>& r, bool same, bool promised);
  // GMRES on the kept factors into x; false when it does not converge.
  bool iterate(std::vector<double>& x);
  // The kept element systems to the direct solver, which factorises them.
  void factorise(Table1<double>& x);
  // After a factorisation: the factors are kept, with the residual of their
  // solution for measure_round_off.
  void keep_factors(const Table1<double>& x, bool factorised);
  // The kept factors' round-off: the preconditioned residual of their own
  // solution against its 2-norm, below which no iteration on them gets. It
  // costs a solve with the factors, made only when a step first iterates on
  // them: a step that reuses or factorises them again never needs it.
  void measure_round_off();
  bool round_off_measured() const { return round_off_residual_.empty(); }

  LinearSystem* direct_;
  std::ostream& res_;
  LaggedSettings settings_;
  ElementSystems systems_;
  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;

  Course course_ = Course::Factorise;
  Kept kept_ = Kept::Nothing;
  std::vector<int> factors_fixed_;  // the prescribed equations of the kept factors
  int iterations_ = 0;
  // The kept factors' round-off once measured; until then (not empty) the
  // residual of their solution and that solution's 2-norm.
  double round_off_ = 0.0;
  std::vector<double> round_off_residual_;
  double round_off_x_norm_ = 0.0;
  double drift_ = 0.0;
  double drift_limit_ = std::numeric_limits<double>::infinity();
};

}  // namespace uvwp::solver
