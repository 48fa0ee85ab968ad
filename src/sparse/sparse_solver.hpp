// Sparse direct solver: the element matrices are summed into one sparse
// matrix (MUMPS's assembled input, real and unsymmetric), whose pattern is
// built once from the element pattern. MUMPS analyses its structure once,
// when the pattern is given, in the nested-dissection ordering (METIS or SCOTCH, whichever this
// MUMPS has and gives the fewer factor entries); each solve factorises, unless
// the assembled matrix equals the one of the kept factors bit for bit, in
// which case the factors are reused and only the solve runs.
//
// Prescribed equations are imposed as in the frontal solver, on the same
// system: the row of a prescribed equation is the unit row and its right-hand
// side the value. Here the value is also moved to the right-hand sides of the
// other rows (its column cleared), which leaves the solution unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "model/table.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::records {
class TemporaryDirectory;
}

namespace uvwp::sparse {

// What the last factorisation took, from MUMPS's statistics.
struct FactorStatistics {
  int equations = 0;               // order of the system given to MUMPS
  std::int64_t nonzeros = 0;       // entries of the assembled matrix
  int ordering = -1;               // the ordering MUMPS used (INFOG(7)): 3 SCOTCH, 4 PORD, 5 METIS
  double estimated_entries = 0.0;  // factor entries the analysis expected (INFOG(20))
  double estimated_flops = 0.0;    // operations of the factorisation the analysis expected (RINFOG(1))
  double estimated_mb = 0.0;       // MB of the factorisation in memory the analysis expected (INFOG(17))
  double estimated_ooc_mb = 0.0;   // MB of it with the factors on disk (INFOG(27))
  int analyses = 0;                // analyses run to choose the ordering
  double entries = 0.0;            // entries in the factors
  double flops = 0.0;              // operations of the last factorisation (RINFOG(3))
  int memory_mb = 0;               // memory used by the factorisation, all processes, MB
  int processes = 1;               // processes MUMPS worked on
  bool on_disk = false;            // the factors were kept out of core
  // Seconds spent in MUMPS over the solver's life (wall clock).
  double analysis_seconds = 0.0, factorisation_seconds = 0.0, solve_seconds = 0.0;
};

// What a factorisation of the pattern's matrix would cost, from a MUMPS
// analysis of its structure in the ordering the solver would choose (this
// process alone, no log): the operations (RINFOG(1)) and factor entries
// (INFOG(20)), the MB of memory a factorisation in memory would take
// (INFOG(17)) or with its factors on disk (INFOG(27)) and the entries of the
// assembled matrix; known is false when the analysis failed.
struct SparseEstimate {
  bool known = false;
  double operations = 0.0;
  double entries = 0.0;
  int ordering = -1;
  double memory_mb = 0.0;
  double nonzeros = 0.0;
  double ooc_memory_mb = 0.0;
};
SparseEstimate estimate_factorisation(const solver::ElementPattern& pattern);

// The pattern of the groups of equations that appear in exactly the same
// elements (a node's u, v, w and p): each element's list of its groups, of
// about neq / groups times fewer equations; `block`, the mean size of a group.
struct GroupedPattern {
  solver::ElementPattern pattern;
  double block = 1.0;
};
GroupedPattern group_equations(const solver::ElementPattern& pattern);
// The factorisation's operations estimated from an analysis of the grouped
// pattern in the first available ordering alone: its operations times the
// group size cubed (a group's equations are eliminated together, in fronts
// that many times wider); 0 when the analysis fails. About half the time of
// estimate_factorisation.
double estimate_grouped_operations(const solver::ElementPattern& pattern);

// Where the factors are kept: in memory, or on disk (MUMPS's out-of-core
// mode, its files in a directory of their own in the scratch directory,
// removed when the solver ends and by a signal) when memory cannot hold them;
// or on disk from the start.
enum class FactorStore { MemoryFirst, Disk };

class SparseSolver final : public solver::LinearSystem {
 public:
  // Its notes on the factor go to `res`, a failure is thrown as a
  // solver::SolveFailed; MUMPS's own messages go
  // to the file `log_name` in the working directory. `threads` > 0 sets the
  // number of BLAS threads; 0 leaves OpenBLAS's default (all cores).
  explicit SparseSolver(std::ostream& res, const std::string& log_name = "mumps.log", int threads = 0,
                        FactorStore store = FactorStore::MemoryFirst);
  ~SparseSolver() override;
  SparseSolver(const SparseSolver&) = delete;
  SparseSolver& operator=(const SparseSolver&) = delete;

  // The pattern, and MUMPS's analysis of it (its estimates in statistics()).
  void set_pattern(const solver::ElementPattern& pattern) override;
  // The elements in their given order.
  const std::vector<int>& element_order() const override { return order_; }
  void start(const Table1<int>& fixed, const Table1<double>& value) override;
  // Adds element e's matrix, with the prescribed rows and columns left out,
  // to the assembled matrix.
  bool add_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  // With kept factors and the same prescribed equations, an unchanged
  // element's matrix is not summed again: a solve whose every element is
  // unchanged reuses the factors without assembling or comparing the matrix.
  // A changed element after unchanged ones asks for every element again.
  bool add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  // Factorises (when the matrix changed) and solves.
  void finish(Table1<double>& x) override;

  bool has_kept_factors() const override { return have_factor_; }
  // A solve (MUMPS's job 3) with the factors of the last factorisation.
  void solve_with_kept_factors(std::span<const double> r, std::span<double> z) override;

  // For inspection: whether the last finish() factorised, how many
  // factorisations the solver made, and the statistics of the last one.
  bool factorised_last() const { return factorised_last_; }
  int factorisations() const { return factorisations_; }
  const FactorStatistics& statistics() const { return statistics_; }
  // The processes MUMPS works on (uvwp-mpi's ranks; 1 in uvwp).
  int processes() const;
  // Keeps the factors on disk from the next factorisation on (MUMPS's
  // out-of-core mode, its files in a directory of their own in the scratch
  // directory); throws records::FileError when that directory cannot be made.
  void keep_factors_on_disk();
  // The matrix as MUMPS was last given it: 1-based rows and columns, and the
  // values, with the prescribed rows as unit rows and their columns cleared.
  struct AssembledInput {
    const std::vector<int>& irn;
    const std::vector<int>& jcn;
    const std::vector<double>& a;
  };
  AssembledInput assembled_input() const { return {irn_, jcn_, factored_}; }

 private:
  struct Mumps;
  [[noreturn]] void stop_on_error(const char* phase);
  void analyse();
  void factorise();
  // A solve with the factors (JOB=3): rhs, of neq entries, becomes the solution.
  void solve_in_place(double* rhs);
  // assembled_ all zero, for a sum.
  void zero_assembled();
  bool element_held(int eq) const { return held_[static_cast<std::size_t>(eq - 1)]; }
  // Whether this process gives MUMPS element e's entries.
  bool local(int e) const { return part_.empty() || part_[static_cast<std::size_t>(e - 1)] == 0; }
  void describe();

  std::ostream& res_;
  std::unique_ptr<Mumps> mumps_;
  std::unique_ptr<records::TemporaryDirectory> factor_files_;

  // The assembled pattern: entry k is row irn_[k], column jcn_[k] (1-based),
  // by rows, every diagonal present. Entry (i, j) of element e's matrix goes
  // to entry where_[element_start_[e-1] + (i-1) + (j-1) n_e]; diagonal_[eq-1]
  // is the entry of equation eq's diagonal.
  int neq_ = 0;
  int nel_ = 0;
  std::vector<int> order_;
  std::vector<int> element_start_;
  std::vector<int> element_eqs_;
  std::vector<std::size_t> matrix_start_;
  std::vector<std::uint32_t> where_;
  std::vector<std::uint32_t> diagonal_;
  std::vector<bool> held_;  // by an element, per equation
  // On several processes (uvwp-mpi), the process (the part) of each element:
  // the entries of this process's (rank 0's) elements alone are in the
  // pattern and given to MUMPS by this process.
  bool distributed_ = false;
  std::vector<int> part_;
  std::vector<int> irn_;
  std::vector<int> jcn_;
  // The matrix of this solve, and the one the kept factors are of.
  std::vector<double> assembled_;
  std::vector<double> factored_;
  std::vector<double> rhs_;
  std::vector<double> kept_rhs_;  // of solve_with_kept_factors

  // The solve in progress.
  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;
  int added_ = 0;
  bool may_skip_ = false;            // unchanged elements' matrices may be left out
  int skipped_ = 0;                  // elements whose matrices were left out
  bool assembled_zero_ = true;       // assembled_ is all zero
  bool summing_ = false;             // this solve's matrices are summed into assembled_
  std::vector<int> factored_fixed_;  // the prescribed equations of the kept factors

  bool analysed_ = false;
  bool have_factor_ = false;
  bool factorised_last_ = false;
  int factorisations_ = 0;
  FactorStatistics statistics_;
};

}  // namespace uvwp::sparse
