// Sparse direct solver: the element matrices go to MUMPS as they are (its
// elemental input), real and unsymmetric, with MUMPS's own fill-reducing
// ordering. The analysis runs once, when the pattern is given; each solve
// factorises, unless every element matrix equals the previous solve's bit for
// bit, in which case the factor is reused and only the solve runs.
//
// Prescribed equations are imposed as in the frontal solver, on the same
// system: the row of a prescribed equation is the unit row and its right-hand
// side the value. Here the value is also moved to the right-hand sides of the
// other rows (its column cleared), which leaves the solution unchanged.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/table.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::sparse {

// What the last factorisation took, from MUMPS's statistics.
struct FactorStatistics {
  int equations = 0;     // order of the system given to MUMPS
  double entries = 0.0;  // entries in the factors
  int memory_mb = 0;     // memory used by the factorisation, all processes, MB
  int processes = 1;     // processes MUMPS worked on
  bool on_disk = false;  // the factors were kept out of core
  // Seconds spent in MUMPS over the solver's life (wall clock).
  double analysis_seconds = 0.0, factorisation_seconds = 0.0, solve_seconds = 0.0;
};

// Where the factors are kept: in memory, or on disk (MUMPS's out-of-core
// mode, files in the working directory that MUMPS removes when it ends) when
// memory cannot hold them; or on disk from the start.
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

  // The pattern, and MUMPS's analysis of it.
  void set_pattern(const solver::ElementPattern& pattern) override;
  // The elements in their given order.
  const std::vector<int>& element_order() const override { return order_; }
  void start(const Table1<int>& fixed, const Table1<double>& value) override;
  // Stores element e's matrix with the prescribed rows and columns applied,
  // and notes whether it differs from the previous solve's.
  bool add_element(int e, const Table2<double>& A, const Table1<double>& r) override;
  // Factorises (when a matrix changed) and solves.
  void finish(Table1<double>& x) override;

  // For inspection: whether the last finish() factorised, how many
  // factorisations the solver made, and the statistics of the last one.
  bool factorised_last() const { return factorised_last_; }
  int factorisations() const { return factorisations_; }
  const FactorStatistics& statistics() const { return statistics_; }
  // The elements as MUMPS was last given them (1-based pointers and
  // equations, matrices by columns with the prescribed rows and columns
  // applied).
  struct ElementalInput {
    const std::vector<int>& eltptr;
    const std::vector<int>& eltvar;
    const std::vector<double>& a_elt;
  };
  ElementalInput elemental_input() const { return {eltptr_, eltvar_, a_elt_}; }

 private:
  struct Mumps;
  [[noreturn]] void stop_on_error(const char* phase);
  void keep_factors_on_disk();
  void factorise();
  void describe();

  std::ostream& res_;
  std::unique_ptr<Mumps> mumps_;

  // The pattern in MUMPS's form: element e holds eltvar_[eltptr_[e-1]-1 ..
  // eltptr_[e]-2]; its matrix, by columns, starts at a_start_[e-1] in a_elt_.
  // Equations that no element holds follow as one-equation elements.
  int neq_ = 0;
  int nel_ = 0;
  std::vector<int> order_;
  std::vector<int> eltptr_;
  std::vector<int> eltvar_;
  std::vector<std::size_t> a_start_;
  std::vector<double> a_elt_;
  std::vector<double> rhs_;
  // For each equation, the element and position whose diagonal carries the
  // unit entry when the equation is prescribed.
  std::vector<int> unit_element_;
  std::vector<int> unit_position_;

  // The solve in progress.
  const Table1<int>* fixed_ = nullptr;
  const Table1<double>* value_ = nullptr;
  int added_ = 0;
  bool changed_ = true;

  bool analysed_ = false;
  bool have_factor_ = false;
  bool factorised_last_ = false;
  int factorisations_ = 0;
  FactorStatistics statistics_;
};

}  // namespace uvwp::sparse
