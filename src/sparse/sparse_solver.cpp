#include "sparse/sparse_solver.hpp"

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "solver/failure.hpp"
#include "sparse/mumps_ranks.hpp"

extern "C" {
void uvwp_mumps_log_open(int unit, const char* name, int length, int* status);
void uvwp_mumps_log_flush(int unit);
void uvwp_mumps_log_close(int unit);
void openblas_set_num_threads(int threads);
}

namespace uvwp::sparse {

namespace {

// The Fortran unit of MUMPS's messages, opened on the log file.
constexpr int kLogUnit = 61;
// MUMPS jobs.
constexpr int kInitialise = -1, kEnd = -2, kAnalyse = 1, kFactorise = 2, kSolve = 3;
// Factorisations retried with a doubled workspace allowance (ICNTL(14)).
constexpr int kWorkspaceRetries = 4;

// Runs the job and adds its wall-clock time to `seconds`.
void timed_call(DMUMPS_STRUC_C& id, double& seconds) {
  const auto t0 = std::chrono::steady_clock::now();
  call_mumps(id);
  seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int& ICNTL(DMUMPS_STRUC_C& id, int i) { return id.icntl[i - 1]; }
int INFOG(const DMUMPS_STRUC_C& id, int i) { return id.infog[i - 1]; }

// The error codes of a workspace estimate that was too small.
bool workspace_too_small(int code) {
  return code == -8 || code == -9 || code == -14 || code == -15 || code == -17 || code == -20;
}

std::string meaning(int code) {
  if (code == -5 || code == -7 || code == -13) return "MUMPS could not allocate the memory it needs";
  if (workspace_too_small(code)) return "MUMPS's working space stayed too small after it was enlarged";
  if (code == -2 || code == -3 || code == -16) return "MUMPS was called with an invalid problem";
  return "see the MUMPS user's guide for this code";
}

// A count held by MUMPS as n, or as -n millions when n < 0.
double millions_if_negative(int n) { return n >= 0 ? static_cast<double>(n) : -1e6 * static_cast<double>(n); }

}  // namespace

struct SparseSolver::Mumps {
  DMUMPS_STRUC_C id{};
};

SparseSolver::SparseSolver(std::ostream& res, const std::string& log_name, int threads, FactorStore store)
    : res_(res), mumps_(std::make_unique<Mumps>()) {
  if (threads > 0) openblas_set_num_threads(threads);
  int status = 0;
  uvwp_mumps_log_open(kLogUnit, log_name.c_str(), static_cast<int>(log_name.size()), &status);
  if (status != 0) throw std::runtime_error("the sparse solver's log " + log_name + " cannot be opened");

  DMUMPS_STRUC_C& id = mumps_->id;
  id.par = 1;  // rank 0 works too
  id.sym = 0;  // unsymmetric
  id.comm_fortran = mumps_communicator();
  id.job = kInitialise;
  call_mumps(id);
  if (INFOG(id, 1) < 0) {
    uvwp_mumps_log_close(kLogUnit);
    throw std::runtime_error("MUMPS could not start: error INFOG(1) = " + std::to_string(INFOG(id, 1)));
  }
  ICNTL(id, 1) = kLogUnit;  // errors
  ICNTL(id, 2) = kLogUnit;  // warnings and diagnostics
  ICNTL(id, 3) = kLogUnit;  // global information
  ICNTL(id, 4) = 2;         // errors, warnings and main statistics
  ICNTL(id, 5) = 1;         // elemental input
  ICNTL(id, 18) = 0;        // the matrix is given on rank 0
  ICNTL(id, 24) = 1;        // report null pivots instead of eliminating them
  if (store == FactorStore::Disk) keep_factors_on_disk();
}

// MUMPS's out-of-core mode, with its files in the working directory.
void SparseSolver::keep_factors_on_disk() {
  DMUMPS_STRUC_C& id = mumps_->id;
  ICNTL(id, 22) = 1;
  std::snprintf(id.ooc_tmpdir, sizeof id.ooc_tmpdir, "%s", ".");
  std::snprintf(id.ooc_prefix, sizeof id.ooc_prefix, "%s", "uvwp-factor");
  statistics_.on_disk = true;
}

SparseSolver::~SparseSolver() {
  DMUMPS_STRUC_C& id = mumps_->id;
  id.job = kEnd;
  call_mumps(id);
  uvwp_mumps_log_close(kLogUnit);
}

void SparseSolver::set_pattern(const solver::ElementPattern& pattern) {
  neq_ = pattern.neq;
  nel_ = pattern.nel();
  order_.resize(static_cast<std::size_t>(nel_));
  for (int e = 1; e <= nel_; ++e) order_[static_cast<std::size_t>(e - 1)] = e;

  // Elements in MUMPS's form; the first appearance of each equation carries
  // its unit diagonal.
  eltptr_.assign(1, 1);
  eltvar_.clear();
  a_start_.assign(1, 0);
  unit_element_.assign(static_cast<std::size_t>(neq_) + 1, 0);
  unit_position_.assign(static_cast<std::size_t>(neq_) + 1, 0);
  auto add = [&](int e, std::span<const int> eqs) {
    for (std::size_t i = 0; i < eqs.size(); ++i) {
      const int eq = eqs[i];
      if (eq < 1 || eq > neq_)
        throw std::invalid_argument("element " + std::to_string(e) + " holds equation " + std::to_string(eq) +
                                    ", outside 1 to " + std::to_string(neq_));
      eltvar_.push_back(eq);
      if (unit_element_[static_cast<std::size_t>(eq)] == 0) {
        unit_element_[static_cast<std::size_t>(eq)] = e;
        unit_position_[static_cast<std::size_t>(eq)] = static_cast<int>(i) + 1;
      }
    }
    eltptr_.push_back(static_cast<int>(eltvar_.size()) + 1);
    a_start_.push_back(a_start_.back() + eqs.size() * eqs.size());
  };
  for (int e = 1; e <= nel_; ++e) add(e, pattern.of(e));
  // An equation that no element holds keeps its start value, as in the
  // frontal solver: a one-equation element with the unit matrix.
  if (nel_ > 0)
    for (int eq = 1; eq <= neq_; ++eq)
      if (unit_element_[static_cast<std::size_t>(eq)] == 0) {
        const int only[1] = {eq};
        add(static_cast<int>(eltptr_.size()), only);
      }
  a_elt_.assign(a_start_.back(), 0.0);
  for (std::size_t o = static_cast<std::size_t>(nel_); o + 1 < a_start_.size(); ++o)
    a_elt_[a_start_[o]] = 1.0;
  rhs_.assign(static_cast<std::size_t>(neq_), 0.0);
  have_factor_ = false;
  analysed_ = false;
  if (nel_ == 0) return;  // nothing is ever solved

  DMUMPS_STRUC_C& id = mumps_->id;
  id.n = neq_;
  id.nelt = static_cast<int>(eltptr_.size()) - 1;
  id.eltptr = eltptr_.data();
  id.eltvar = eltvar_.data();
  id.a_elt = a_elt_.data();
  id.rhs = rhs_.data();
  id.nrhs = 1;
  id.lrhs = neq_;
  id.job = kAnalyse;
  timed_call(id, statistics_.analysis_seconds);
  uvwp_mumps_log_flush(kLogUnit);
  if (INFOG(id, 1) < 0) stop_on_error("analysis");
  analysed_ = true;
}

void SparseSolver::start(const Table1<int>& fixed, const Table1<double>& value) {
  fixed_ = &fixed;
  value_ = &value;
  added_ = 0;
  changed_ = !have_factor_;
  std::fill(rhs_.begin(), rhs_.end(), 0.0);
}

bool SparseSolver::add_element(int e, const Table2<double>& A, const Table1<double>& r) {
  const Table1<int>& fixed = *fixed_;
  const Table1<double>& value = *value_;
  const int first = eltptr_[static_cast<std::size_t>(e - 1)] - 1;
  const int k = eltptr_[static_cast<std::size_t>(e)] - 1 - first;
  const int* eqs = eltvar_.data() + first;
  double* stored = a_elt_.data() + a_start_[static_cast<std::size_t>(e - 1)];

  // The matrix by columns: a prescribed row is the unit row (its 1 in one
  // element only), a prescribed column is cleared. Any bit that differs from
  // the stored matrix means a new factorisation.
  std::uint64_t differ = 0;
  for (int j = 1; j <= k; ++j) {
    const int eqj = eqs[j - 1];
    const bool fixed_column = fixed(eqj) != 0;
    for (int i = 1; i <= k; ++i) {
      const int eqi = eqs[i - 1];
      double a = A(i, j);
      if (fixed(eqi) != 0)
        a = (i == j && unit_element_[static_cast<std::size_t>(eqi)] == e &&
             unit_position_[static_cast<std::size_t>(eqi)] == i)
                ? 1.0
                : 0.0;
      else if (fixed_column)
        a = 0.0;
      double& s = stored[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * k];
      differ |= std::bit_cast<std::uint64_t>(s) ^ std::bit_cast<std::uint64_t>(a);
      s = a;
    }
  }
  if (differ != 0) changed_ = true;

  // Right-hand sides of the free rows, less the prescribed columns times
  // their values.
  for (int i = 1; i <= k; ++i) {
    const int eqi = eqs[i - 1];
    if (fixed(eqi) != 0) continue;
    double s = r(i);
    for (int j = 1; j <= k; ++j)
      if (fixed(eqs[j - 1]) != 0) s = s - A(i, j) * value(eqs[j - 1]);
    rhs_[static_cast<std::size_t>(eqi - 1)] += s;
  }
  ++added_;
  return true;
}

void SparseSolver::finish(Table1<double>& x) {
  // Nothing was assembled: nothing is solved.
  if (added_ == 0 || !analysed_) return;
  if (added_ != nel_)
    throw std::logic_error("the sparse solver was given " + std::to_string(added_) + " of " +
                           std::to_string(nel_) + " elements");
  const Table1<int>& fixed = *fixed_;
  const Table1<double>& value = *value_;
  for (int eq = 1; eq <= neq_; ++eq)
    if (fixed(eq) != 0) rhs_[static_cast<std::size_t>(eq - 1)] = value(eq);

  factorised_last_ = changed_;
  if (changed_) {
    factorise();
  } else {
    res_ << "  sparse solver: the element matrices are unchanged, the factor is reused\n";
  }

  DMUMPS_STRUC_C& id = mumps_->id;
  id.rhs = rhs_.data();
  id.job = kSolve;
  timed_call(id, statistics_.solve_seconds);
  uvwp_mumps_log_flush(kLogUnit);
  if (INFOG(id, 1) < 0) stop_on_error("solve");
  for (int eq = 1; eq <= neq_; ++eq)
    x(eq) = fixed(eq) != 0 ? value(eq) : rhs_[static_cast<std::size_t>(eq - 1)];
}

void SparseSolver::factorise() {
  DMUMPS_STRUC_C& id = mumps_->id;
  id.a_elt = a_elt_.data();
  for (int attempt = 0;; ++attempt) {
    id.job = kFactorise;
    timed_call(id, statistics_.factorisation_seconds);
    uvwp_mumps_log_flush(kLogUnit);
    if (INFOG(id, 1) == -13 && !statistics_.on_disk) {
      // The factors do not fit in memory: keep them on disk.
      res_ << "  sparse solver: the factors do not fit in memory, they are kept on disk\n";
      keep_factors_on_disk();
      continue;
    }
    if (!workspace_too_small(INFOG(id, 1)) || attempt >= kWorkspaceRetries) break;
    ICNTL(id, 14) *= 2;  // percentage added to the estimated workspace
  }
  if (INFOG(id, 1) < 0) stop_on_error("factorisation");
  // Null pivots were found: the matrix is singular.
  if (INFOG(id, 28) > 0) {
    solver::Failure f;
    f.kind = solver::Failure::Kind::Singular;
    throw solver::SolveFailed(f);
  }
  have_factor_ = true;
  ++factorisations_;
  statistics_.equations = neq_;
  statistics_.entries = millions_if_negative(INFOG(id, 29));
  statistics_.memory_mb = INFOG(id, 22);
  statistics_.processes = mumps_processes();
  if (factorisations_ == 1) describe();
}

// Which solver ran, the factor's size and its memory, after the first
// factorisation.
void SparseSolver::describe() {
  char line[200];
  std::snprintf(line, sizeof line,
                "  sparse direct solver MUMPS %s on %d process%s: %d equations, %d elements\n",
                mumps_->id.version_number, statistics_.processes, statistics_.processes == 1 ? "" : "es",
                statistics_.equations, nel_);
  res_ << line;
  std::snprintf(line, sizeof line, "  factor: %.0f entries%s, %d MB of memory in the factorisation\n",
                statistics_.entries, statistics_.on_disk ? " on disk" : "", statistics_.memory_mb);
  res_ << line;
}

void SparseSolver::stop_on_error(const char* phase) {
  const DMUMPS_STRUC_C& id = mumps_->id;
  const int code = INFOG(id, 1);
  solver::Failure f;
  // A singular matrix, in MUMPS's words for it.
  f.kind = code == -10 || code == -6 ? solver::Failure::Kind::Singular : solver::Failure::Kind::SparseError;
  f.phase = phase;
  f.code = code;
  f.code2 = INFOG(id, 2);
  f.meaning = meaning(code);
  throw solver::SolveFailed(f);
}

}  // namespace uvwp::sparse
