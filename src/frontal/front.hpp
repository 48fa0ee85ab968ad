// Frontal solver: element-by-element assembly into a dense front, elimination
// of fully summed equations with diagonal pivoting, prescribed values imposed
// inside the front, the equation buffer and the back-substitution.
//
// Around that core: the element order (the given one or a front-reducing one,
// whichever costs fewer operations), refused before the first solve when its
// front exceeds the capacity; and factor reuse: when every element matrix of a
// solve equals the previous solve's bit for bit, the kept multipliers give the
// solution in one forward and one backward pass, with the same bits as
// factorising again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frontal/element_order.hpp"
#include "frontal/kernel.hpp"
#include "frontal/matrix_hash.hpp"
#include "model/table.hpp"
#include "solver/failure.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::frontal {

class EquationBuffer;
class FrontStore;

struct FrontalSettings {
  bool fast = true;     // the fast store (slots, blocked and threaded updates); else the reference kernel
  int threads = 1;      // threads of the fast store
  bool reorder = true;  // take a front-reducing element order when it costs fewer operations
  bool reuse = true;    // reuse the factors of an unchanged matrix
  // Keep every factorisation's multipliers, for solves with the kept factors
  // (else only while the matrices stay unchanged).
  bool keep_factors = false;
  int panel = 0;  // eliminations a panel of the fast store holds; 0: its default
  // Bytes of memory the kept factors and the equation records may take, so
  // that reusing them reads no file; -1: half the memory available when the
  // solver starts.
  std::int64_t keep_memory = -1;
  // Bytes of each equation buffer's records kept in memory before its scratch
  // file takes the rest; -1: the buffers' default.
  std::int64_t buffer_memory = -1;
};

class FrontalSolver final : public solver::LinearSystem {
 public:
  // nmax is the front capacity (NMAX in the program, smaller in tests).
  // Opens the private equation buffer; the small-pivot warning goes to `res`,
  // a failure is thrown as a solver::SolveFailed. The reference
  // kernel, the given element order, no factor reuse.
  FrontalSolver(int nmax, std::ostream& res);
  // The same with the given elimination kernel in place of the reference one.
  FrontalSolver(int nmax, std::ostream& res, std::unique_ptr<EliminationKernel> kernel);
  // As the settings say.
  FrontalSolver(int nmax, std::ostream& res, const FrontalSettings& settings);
  ~FrontalSolver() override;
  FrontalSolver(const FrontalSolver&) = delete;
  FrontalSolver& operator=(const FrontalSolver&) = delete;

  // Takes the pattern, chooses the element order and marks the last
  // appearance of every equation in that order (the solver's own marks; the
  // pattern is not changed). A front wider than the capacity is refused here
  // (FrontBeyondCapacity, with the element and the width).
  void set_pattern(const solver::ElementPattern& pattern) override;
  const std::vector<int>& element_order() const override { return order_; }
  std::string description() const override;
  // A new solve: empty front, empty buffer, zero right-hand sides.
  void start(const Table1<int>& fixed, const Table1<double>& value) override;
  // Assembles the next element (FRONT); after the last one every equation is
  // eliminated. A solve that replays kept factors and meets a matrix that
  // differs asks for every element again, from the first (returns false).
  bool add_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  // In a replay, the element's matrix is taken for the kept factors' own
  // without its hash.
  bool add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  // The last equation and the back-substitution (BACSUB) into x.
  void finish(Table1<double>& x) override;

  int nmax() const { return nmax_; }
  // The front profile of the order in use and of the given order.
  const FrontProfile& profile() const { return profile_; }
  const FrontProfile& given_profile() const { return given_profile_; }
  // Whether the last solve reused the factors of the one before.
  bool reused() const { return mode_ == Mode::Replay; }
  // The kept multipliers and records of the last factorisation: a forward
  // pass over the multipliers and the back-substitution solve M z = r.
  bool has_kept_factors() const override { return have_factors_; }
  void solve_with_kept_factors(std::span<const double> r, std::span<double> z) override;

  // For inspection: the equations in the front now, the work tables
  // (frontal/front_work.hpp), the equation buffer, the front position of
  // equation eq (0 when it is not in the front) and the element's equations
  // as marked, negative at their last appearance (e is the element number).
  int front_width() const { return nfront_; }
  struct Work;
  const Work& work() const { return *work_; }
  EquationBuffer& buffer() { return *buffer_; }
  int front_position(int eq) const;
  std::vector<int> marked_equations(int e) const;

 private:
  enum class Mode { Factorise, Replay };
  // What a solve did, in order, so that a replay can do the same to the
  // right-hand sides: an elimination (its record is the next one in the
  // buffer), a prescribed value put in place, a tiny-pivot warning.
  // A prescribed value is two entries: its equation (> 0), its front position.
  enum Event : int { kEliminate = 0, kWarn = -1 };

  // Stops the solve: a solver::SolveFailed of the kind, at the element being added.
  [[noreturn]] void fail(solver::Failure::Kind kind, int equation = 0);
  void warning();
  void factorise_element(const Table2<double>& A, const Table1<double>& RR);
  // The steps of factorise_element.
  void assemble_element(const Table2<double>& A, const Table1<double>& RR);
  void eliminate_passes(bool last);
  int take_candidates();
  int choose_pivot(int ncand, double& pivot) const;
  void eliminate_pivot(int p, double pivot);
  void replay_element(const Table1<double>& RR);
  // add_element, with the matrix's hash known to equal the kept one's when `unchanged`.
  bool add(int e, const Table2<double>& A, const Table1<double>& RR, bool unchanged);
  void clear_solve_state(bool clear_events);
  // Threads that read the kept records ahead of the passes over them.
  int readers() const { return settings_.threads > 1 ? std::min(3, settings_.threads - 1) : 0; }

  int nmax_;
  std::ostream& res_;
  FrontalSettings settings_;
  std::unique_ptr<Work> work_;
  std::unique_ptr<EquationBuffer> buffer_;
  // With factor reuse: each elimination's multipliers, a record like the
  // buffer's (the pivot at the pivot's position), read forward by a replay.
  std::unique_ptr<EquationBuffer> factors_;
  std::unique_ptr<FrontStore> store_;

  // The pattern with its marks, the element order, and the prescribed
  // equations of the solve.
  int neq_ = 0;
  solver::ElementPattern marked_;
  std::vector<int> order_;
  std::vector<int> rank_;  // position of each element in order_, 1-based
  FrontProfile profile_, given_profile_;
  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;

  // Solve state, carried from one element to the next.
  int nfront_ = 0;
  int nelasm_ = 0;
  int element_ = 0;  // the element being added, 0 before the first

  // Factor reuse: the element hashes and prescribed flags of the last
  // factorisation, its events per element, and whether its multipliers were
  // kept.
  Mode mode_ = Mode::Factorise;
  bool keep_multipliers_ = true;
  bool have_factors_ = false;
  std::int64_t keep_memory_ = 0;
  bool all_equal_ = false;  // this factorisation's matrices equal the last one's so far
  int solves_ = 0;
  std::vector<MatrixHash> hashes_;
  std::vector<int> fixed_kept_;
  std::vector<int> events_;
  std::vector<int> event_start_;  // events of the element at position t: [event_start_[t-1], event_start_[t])
  // The front position of each equation of each element as assembled; those
  // of the element at position t from k_start_[t-1].
  std::vector<int> assembly_;
  std::vector<std::int64_t> k_start_;
  int pending_warnings_ = 0;  // tiny-pivot warnings of a replay, written when it completes
  // Solves with the kept factors: whether each equation has been met, the
  // prescribed equations of the factors, zero values for them, the solution.
  std::vector<char> met_;
  Table1<int> kept_fixed_;
  Table1<double> zero_values_, kept_x_;
};

}  // namespace uvwp::frontal
