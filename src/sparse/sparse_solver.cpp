#include "sparse/sparse_solver.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/memory.hpp"
#include "records/replaced_file.hpp"
#include "records/scratch_file.hpp"
#include "solver/failure.hpp"
#include "solver/free_block.hpp"
#include "sparse/assembled_rows.hpp"
#include "sparse/element_partition.hpp"
#include "sparse/mumps_ranks.hpp"

extern "C" {
void uvwp_mumps_log_open(int unit, const char* name, int length, int* status);
void uvwp_mumps_log_flush(int unit);
void uvwp_mumps_log_close(int unit);
void openblas_set_num_threads(int threads);
int openblas_get_num_threads(void);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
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

// INFOG(2) of an allocation that failed: its size in entries, or in
// millions of entries when negative.
std::string meaning(int code, int code2) {
  if (code == -5 || code == -7 || code == -13) {
    std::string words = "MUMPS could not allocate the memory it needs";
    if (code == -13 && code2 != 0)
      words +=
          " (an array of " +
          (code2 < 0 ? std::to_string(-static_cast<long long>(code2)) + " million" : std::to_string(code2)) +
          " entries was refused)";
    return words;
  }
  if (workspace_too_small(code)) return "MUMPS's working space stayed too small after it was enlarged";
  if (code == -2 || code == -3 || code == -16) return "MUMPS was called with an invalid problem";
  return "see the MUMPS user's guide for this code";
}

const char* ordering_name(int ordering) {
  switch (ordering) {
    case 0:
      return "AMD";
    case 2:
      return "AMF";
    case 3:
      return "SCOTCH";
    case 4:
      return "PORD";
    case 5:
      return "METIS";
    case 6:
      return "QAMD";
    default:
      return "an ordering of MUMPS's";
  }
}

// SCOTCH orders on several threads unless told otherwise, and then not the
// same way each time: one thread makes the ordering, and so the results, the
// same in every run.
void order_on_one_thread() { ::setenv("SCOTCH_PTHREAD_NUMBER", "1", 1); }

// A count held by MUMPS as n, or as -n millions when n < 0.
double millions_if_negative(int n) { return n >= 0 ? static_cast<double>(n) : -1e6 * static_cast<double>(n); }

}  // namespace

struct SparseSolver::Mumps {
  DMUMPS_STRUC_C id{};
};

namespace {

// OpenBLAS takes a work buffer of 128 MiB and 16 KiB for each of its threads
// at the first product and keeps it; one that cannot be had it waits for for
// ever. The buffers are taken before the factor takes the memory, by one
// product large enough to need them, after a trial allocation of as much
// that names the failure.
void reserve_blas_buffers(int threads) {
  constexpr std::size_t kBuffer = (std::size_t{128} << 20) + (std::size_t{16} << 10);
  const int n = std::max(threads, 1);
  std::vector<void*> trial;
  for (int t = 0; t < n; ++t) {
    void* p = std::malloc(kBuffer);
    if (p == nullptr) {
      for (void* q : trial) std::free(q);
      throw MemoryError(
          "the work buffers of the BLAS's " + std::to_string(n) + " thread" + (n == 1 ? "" : "s"),
          static_cast<double>(kBuffer) * n);
    }
    trial.push_back(p);
  }
  for (void* q : trial) std::free(q);
  const int m = 256;
  const double one = 1.0, zero = 0.0;
  std::vector<double> a(static_cast<std::size_t>(m) * m, 0.0), c(a.size());
  dgemm_("N", "N", &m, &m, &m, &one, a.data(), &m, a.data(), &m, &zero, c.data(), &m);
}

}  // namespace

SparseSolver::SparseSolver(std::ostream& res, const std::string& log_name, int threads, FactorStore store)
    : res_(res), mumps_(std::make_unique<Mumps>()) {
  if (threads > 0) openblas_set_num_threads(threads);
  reserve_blas_buffers(threads > 0 ? threads : openblas_get_num_threads());
  order_on_one_thread();
  // The log is created (or emptied) here first, so that a link or a
  // directory of its name is refused in words before Fortran opens it.
  {
    records::OutputFile log;
    log.open(log_name);
    if (!log)
      throw records::FileError("the sparse solver's log " + log_name + " cannot be opened: " + log.reason());
    log.close();
  }
  int status = 0;
  uvwp_mumps_log_open(kLogUnit, log_name.c_str(), static_cast<int>(log_name.size()), &status);
  if (status != 0)
    throw records::FileError("the sparse solver's log " + log_name +
                             " cannot be opened: Fortran's open gave the status " + std::to_string(status));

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
  ICNTL(id, 5) = 0;         // assembled input
  ICNTL(id, 18) = 0;        // the matrix is given on rank 0
  ICNTL(id, 24) = 1;        // report null pivots instead of eliminating them
  ICNTL(id, 6) = 0;         // the analysis sees the structure only: no maximum transversal
  if (store == FactorStore::Disk) {
    try {
      keep_factors_on_disk();
    } catch (...) {
      id.job = kEnd;
      call_mumps(id);
      uvwp_mumps_log_close(kLogUnit);
      throw;
    }
  }
}

// MUMPS's out-of-core mode, with its files in a directory of their own in the
// scratch directory, which a signal also removes.
void SparseSolver::keep_factors_on_disk() {
  if (statistics_.on_disk) return;
  DMUMPS_STRUC_C& id = mumps_->id;
  const std::string scratch = records::scratch_directory();
  try {
    factor_files_ = std::make_unique<records::TemporaryDirectory>(scratch, "uvwp-factor-");
  } catch (const records::FileError& e) {
    throw records::FileError("the sparse solver cannot keep its factors on disk: " + std::string(e.what()));
  }
  if (factor_files_->path().size() >= sizeof id.ooc_tmpdir)
    throw records::FileError(
        "the sparse solver cannot keep its factors on disk: the scratch directory's name " + scratch +
        " is too long for MUMPS");
  ICNTL(id, 22) = 1;
  std::snprintf(id.ooc_tmpdir, sizeof id.ooc_tmpdir, "%s", factor_files_->path().c_str());
  std::snprintf(id.ooc_prefix, sizeof id.ooc_prefix, "%s", "uvwp-factor");
  statistics_.on_disk = true;
}

SparseSolver::~SparseSolver() {
  DMUMPS_STRUC_C& id = mumps_->id;
  id.job = kEnd;
  call_mumps(id);
  uvwp_mumps_log_close(kLogUnit);
  factor_files_.reset();  // whatever MUMPS left of its factor files
}

int SparseSolver::processes() const { return mumps_processes(); }

void SparseSolver::set_pattern(const solver::ElementPattern& pattern) {
  neq_ = pattern.neq;
  nel_ = pattern.nel();
  order_.resize(static_cast<std::size_t>(nel_));
  for (int e = 1; e <= nel_; ++e) order_[static_cast<std::size_t>(e - 1)] = e;
  element_start_ = pattern.start;
  element_eqs_ = pattern.equations;
  pattern.check_equations();
  const auto n = static_cast<std::size_t>(neq_);
  // On several processes each gives MUMPS the entries of its own block of the
  // elements (its distributed input), this one those of its block and every
  // diagonal; it still takes every element's right-hand side.
  // The processes' parts are SCOTCH's partition of the elements, and the
  // solver takes the elements part by part.
  distributed_ = mumps_processes() > 1;
  part_.clear();
  if (distributed_) {
    part_ = partition_elements(pattern, mumps_processes());
    const PartOrder by_part = order_by_part(part_, mumps_processes());
    order_ = by_part.order;
    share_pattern(pattern, part_, by_part.order, by_part.bounds);
  }
  const Holders holders = distributed_ ? holders_of(pattern, &part_, this_rank()) : holders_of(pattern);

  // Where each element entry goes: entry (i, j) of element e, for each row
  // eq = eqs[i], to the entry of column eqs[j] in that row.
  matrix_start_.assign(static_cast<std::size_t>(nel_) + 1, 0);
  for (int e = 1; e <= nel_; ++e) {
    const std::size_t k = local(e) ? pattern.of(e).size() : 0;
    matrix_start_[static_cast<std::size_t>(e)] = matrix_start_[static_cast<std::size_t>(e - 1)] + k * k;
  }
  where_.assign(matrix_start_.back(), 0);
  diagonal_.assign(n, 0);
  held_.assign(n, false);
  build_rows(pattern, holders, irn_, jcn_, [&](int row, const std::vector<std::uint32_t>& entry_of) {
    const std::size_t first = holders.start[static_cast<std::size_t>(row - 1)];
    const std::size_t last = holders.start[static_cast<std::size_t>(row)];
    diagonal_[static_cast<std::size_t>(row - 1)] = entry_of[static_cast<std::size_t>(row)];
    if (!distributed_) held_[static_cast<std::size_t>(row - 1)] = last > first;
    for (std::size_t h = first; h < last; ++h) {
      const int e = holders.element[h];
      const std::span<const int> eqs = pattern.of(e);
      const std::size_t k = eqs.size();
      std::uint32_t* to = where_.data() + matrix_start_[static_cast<std::size_t>(e - 1)] +
                          static_cast<std::size_t>(holders.row[h]);
      for (std::size_t j = 0; j < k; ++j) to[j * k] = entry_of[static_cast<std::size_t>(eqs[j])];
    }
  });
  irn_.shrink_to_fit();
  jcn_.shrink_to_fit();
  assembled_.assign(irn_.size(), 0.0);
  assembled_zero_ = true;
  factored_.clear();
  rhs_.assign(n, 0.0);
  have_factor_ = false;
  analysed_ = false;
  statistics_.nonzeros = static_cast<std::int64_t>(irn_.size());
  if (distributed_) {
    for (const int eq : pattern.equations) held_[static_cast<std::size_t>(eq - 1)] = true;
    // The whole matrix's entries, for the solver's line in res.txt.
    std::vector<int> irn, jcn;
    build_rows(pattern, holders_of(pattern), irn, jcn, [](int, const std::vector<std::uint32_t>&) {});
    statistics_.nonzeros = static_cast<std::int64_t>(irn.size());
  }
  if (nel_ > 0) analyse();
}

void SparseSolver::start(const Table1<int>& fixed, const Table1<double>& value) {
  fixed_ = &fixed;
  value_ = &value;
  added_ = 0;
  skipped_ = 0;
  summing_ = false;
  may_skip_ = have_factor_ && static_cast<int>(factored_fixed_.size()) == neq_;
  for (int eq = 1; eq <= neq_ && may_skip_; ++eq)
    may_skip_ = factored_fixed_[static_cast<std::size_t>(eq - 1)] == fixed(eq);
  std::fill(rhs_.begin(), rhs_.end(), 0.0);
}

void SparseSolver::zero_assembled() {
  if (assembled_zero_) return;
  std::fill(assembled_.begin(), assembled_.end(), 0.0);
  assembled_zero_ = true;
}

bool SparseSolver::add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& r) {
  if (!may_skip_) return add_element(e, A, r);
  const int first = element_start_[static_cast<std::size_t>(e - 1)];
  const int k = element_start_[static_cast<std::size_t>(e)] - first;
  solver::add_free_rhs(A, r, element_eqs_.data() + first, k, *fixed_, *value_,
                       [&](int eq, double s) { rhs_[static_cast<std::size_t>(eq - 1)] += s; });
  ++added_;
  ++skipped_;
  return true;
}

bool SparseSolver::add_element(int e, const Table2<double>& A, const Table1<double>& r) {
  may_skip_ = false;
  if (skipped_ > 0) {
    // Matrices left out before this one: every element again, summed.
    skipped_ = 0;
    added_ = 0;
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    return false;
  }
  if (!summing_) {
    zero_assembled();
    summing_ = true;
  }
  assembled_zero_ = false;
  const Table1<int>& fixed = *fixed_;
  const Table1<double>& value = *value_;
  const int first = element_start_[static_cast<std::size_t>(e - 1)];
  const int k = element_start_[static_cast<std::size_t>(e)] - first;
  const int* eqs = element_eqs_.data() + first;
  const std::uint32_t* to = where_.data() + matrix_start_[static_cast<std::size_t>(e - 1)];

  // The free rows and columns are summed in; a prescribed row becomes the unit
  // row (in finish) and a prescribed column is cleared, its value times the
  // column moved to the right-hand sides. Another process's element is
  // summed there.
  if (local(e)) solver::add_free_block(A, eqs, k, fixed, to, assembled_.data());
  solver::add_free_rhs(A, r, eqs, k, fixed, value,
                       [&](int eq, double s) { rhs_[static_cast<std::size_t>(eq - 1)] += s; });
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
  // Every element unchanged since the kept factors, with their prescribed
  // equations: the matrix is theirs, not summed.
  const bool kept_matrix = skipped_ == added_;
  // Prescribed rows, and rows that no element holds, are unit rows.
  for (int eq = 1; eq <= neq_; ++eq) {
    const auto i = static_cast<std::size_t>(eq - 1);
    const bool held = element_held(eq);
    if (fixed(eq) != 0 || !held) {
      if (!kept_matrix) assembled_[diagonal_[i]] = 1.0;
      rhs_[i] = fixed(eq) != 0 ? value(eq) : 0.0;
    }
  }
  if (!kept_matrix) assembled_zero_ = false;

  // The kept factors serve when the matrix is theirs bit for bit (on every
  // process).
  bool changed = !kept_matrix && (!have_factor_ || assembled_.size() != factored_.size());
  if (!changed && !kept_matrix)
    changed = std::memcmp(assembled_.data(), factored_.data(), assembled_.size() * sizeof(double)) != 0;
  if (distributed_ && changed_elsewhere()) {
    if (kept_matrix) {
      assembled_ = factored_;  // this process's part is the factors' own
      assembled_zero_ = false;
    }
    changed = true;
  }
  if (changed) factored_fixed_.assign(fixed.data(), fixed.data() + neq_);
  factorised_last_ = changed;
  if (changed) {
    factored_.swap(assembled_);
    assembled_.resize(factored_.size());
    factorise();
  } else {
    res_ << "  sparse solver: the assembled matrix is unchanged, the factor is reused\n";
  }

  solve_in_place(rhs_.data());
  for (int eq = 1; eq <= neq_; ++eq)
    x(eq) = fixed(eq) != 0 ? value(eq) : rhs_[static_cast<std::size_t>(eq - 1)];
}

void SparseSolver::solve_with_kept_factors(std::span<const double> r, std::span<double> z) {
  if (!have_factor_) throw std::logic_error("the sparse solver has no factors to solve with");
  if (r.size() != static_cast<std::size_t>(neq_) || z.size() != r.size())
    throw std::invalid_argument("a solve with the kept factors needs " + std::to_string(neq_) + " entries");
  kept_rhs_.assign(r.begin(), r.end());
  solve_in_place(kept_rhs_.data());
  std::copy(kept_rhs_.begin(), kept_rhs_.end(), z.begin());
}

void SparseSolver::solve_in_place(double* rhs) {
  DMUMPS_STRUC_C& id = mumps_->id;
  id.rhs = rhs;
  id.job = kSolve;
  timed_call(id, statistics_.solve_seconds);
  uvwp_mumps_log_flush(kLogUnit);
  if (INFOG(id, 1) < 0) stop_on_error("solve");
}

namespace {

constexpr int kMetis = 5, kScotch = 3, kPord = 4, kAmf = 2;

// Whether this MUMPS has the ordering: it replaces one it lacks by another
// (INFOG(7) says which), which a 2 x 2 analysis shows at no cost. The matrix
// given to id is put back.
template <class Call>
bool has_ordering(DMUMPS_STRUC_C& id, int ordering, Call call) {
  const DMUMPS_STRUC_C given = id;
  ICNTL(id, 18) = 0;  // the probe's matrix is given on rank 0
  int irn[3] = {1, 2, 1}, jcn[3] = {1, 2, 2};
  double a[3] = {1.0, 1.0, 1.0};
  id.n = 2;
  id.nnz = 3;
  id.irn = irn;
  id.jcn = jcn;
  id.a = a;
  ICNTL(id, 7) = ordering;
  id.job = kAnalyse;
  call(id);
  const bool has = INFOG(id, 1) >= 0 && INFOG(id, 7) == ordering;
  id.n = given.n;
  id.nnz = given.nnz;
  id.irn = given.irn;
  id.jcn = given.jcn;
  id.a = given.a;
  ICNTL(id, 18) = given.icntl[17];
  return has;
}

// The nested-dissection orderings this MUMPS has (PORD when it has neither
// METIS nor SCOTCH), METIS first, then the approximate minimum fill, which
// gives fewer factor entries on meshes one or two elements thick (AMD never
// fewer than it, QAMD the same as AMD). PORD is not tried beside them: its
// probe stopped the process with an error of its own.
template <class Call>
std::vector<int> available_orderings(DMUMPS_STRUC_C& id, Call call) {
  std::vector<int> orderings;
  for (const int o : {kMetis, kScotch})
    if (has_ordering(id, o, call)) orderings.push_back(o);
  if (orderings.empty()) orderings.push_back(kPord);
  if (has_ordering(id, kAmf, call)) orderings.push_back(kAmf);
  return orderings;
}

// The analysis of id's matrix in each available ordering; the one with the
// fewer factor entries is kept, analysed last. `analyse` runs an analysis and
// returns false when it failed (then so does this). The orderings go from the
// last: the first, a nested dissection, is the one most meshes keep, and so
// needs no second analysis.
template <class Call, class Analyse>
bool analyse_in_best_ordering(DMUMPS_STRUC_C& id, Call call, Analyse analyse) {
  int best = -1, last = -1;
  double best_entries = 0.0;
  std::vector<int> orderings = available_orderings(id, call);
  std::reverse(orderings.begin(), orderings.end());
  for (const int o : orderings) {
    ICNTL(id, 7) = o;
    if (!analyse()) return false;
    last = o;
    const double entries = millions_if_negative(INFOG(id, 20));
    if (best < 0 || entries < best_entries) {
      best = o;
      best_entries = entries;
    }
  }
  if (best == last) return true;
  ICNTL(id, 7) = best;
  return analyse();
}

}  // namespace

void SparseSolver::analyse() {
  DMUMPS_STRUC_C& id = mumps_->id;
  id.n = neq_;
  if (distributed_) {
    ICNTL(id, 18) = 3;  // each process gives its own entries
    id.nnz_loc = static_cast<std::int64_t>(irn_.size());
    id.irn_loc = irn_.data();
    id.jcn_loc = jcn_.data();
    id.a_loc = nullptr;
  } else {
    id.nnz = static_cast<std::int64_t>(irn_.size());
    id.irn = irn_.data();
    id.jcn = jcn_.data();
  }
  id.a = nullptr;  // the structure only
  id.rhs = rhs_.data();
  id.nrhs = 1;
  id.lrhs = neq_;
  analyse_in_best_ordering(id, call_mumps, [&] {
    id.job = kAnalyse;
    timed_call(id, statistics_.analysis_seconds);
    uvwp_mumps_log_flush(kLogUnit);
    ++statistics_.analyses;
    if (INFOG(id, 1) < 0) stop_on_error("analysis");
    return true;
  });
  statistics_.ordering = INFOG(id, 7);
  statistics_.estimated_entries = millions_if_negative(INFOG(id, 20));
  statistics_.estimated_flops = id.rinfog[0];
  statistics_.estimated_mb = INFOG(id, 17);
  statistics_.estimated_ooc_mb = INFOG(id, 27);
  analysed_ = true;
}

namespace {

// estimate_factorisation, in every available ordering or in the first alone.
SparseEstimate estimate_in_orderings(const solver::ElementPattern& pattern, bool first_only) {
  SparseEstimate estimate;
  if (pattern.nel() == 0 || pattern.neq == 0) return estimate;
  std::vector<int> irn, jcn;
  build_rows(pattern, holders_of(pattern), irn, jcn, [](int, const std::vector<std::uint32_t>&) {});
  order_on_one_thread();
  // An instance of this process alone, silent, on the structure only.
  DMUMPS_STRUC_C id{};
  id.par = 1;
  id.sym = 0;
  id.comm_fortran = mumps_self_communicator();
  id.job = kInitialise;
  dmumps_c(&id);
  if (INFOG(id, 1) < 0) return estimate;
  ICNTL(id, 1) = ICNTL(id, 2) = ICNTL(id, 3) = -1;
  ICNTL(id, 4) = 0;
  ICNTL(id, 6) = 0;  // no values: no maximum transversal
  ICNTL(id, 8) = 0;  // nor scaling
  id.n = pattern.neq;
  id.nnz = static_cast<std::int64_t>(irn.size());
  id.irn = irn.data();
  id.jcn = jcn.data();
  const auto call = [](DMUMPS_STRUC_C& i) { dmumps_c(&i); };
  // Each ordering's analysis in turn, the fewer factor entries kept: the
  // numbers are all an estimate needs, so the best is not analysed again.
  std::vector<int> orderings = available_orderings(id, call);
  if (first_only) orderings.resize(1);
  for (const int o : orderings) {
    ICNTL(id, 7) = o;
    id.job = kAnalyse;
    dmumps_c(&id);
    if (INFOG(id, 1) < 0) {
      estimate = SparseEstimate{};
      break;
    }
    const double entries = millions_if_negative(INFOG(id, 20));
    if (!estimate.known || entries < estimate.entries) {
      estimate.known = true;
      estimate.operations = id.rinfog[0];
      estimate.entries = entries;
      estimate.ordering = INFOG(id, 7);
      estimate.memory_mb = INFOG(id, 17);
      estimate.ooc_memory_mb = INFOG(id, 27);
      estimate.nonzeros = static_cast<double>(irn.size());
    }
  }
  id.job = kEnd;
  dmumps_c(&id);
  return estimate;
}

}  // namespace

SparseEstimate estimate_factorisation(const solver::ElementPattern& pattern) {
  return estimate_in_orderings(pattern, false);
}

GroupedPattern group_equations(const solver::ElementPattern& pattern) {
  GroupedPattern g;
  const Holders holders = holders_of(pattern);
  auto zz = [](int i) { return static_cast<std::size_t>(i); };
  // Equation eq's elements, in increasing order.
  auto elements = [&](int eq) {
    return std::span<const int>(holders.element.data() + holders.start[zz(eq - 1)],
                                holders.start[zz(eq)] - holders.start[zz(eq - 1)]);
  };
  // Equal lists found by their hash, then compared.
  std::vector<int> group(zz(pattern.neq) + 1, 0);
  int groups = 0;
  std::unordered_multimap<std::uint64_t, int> seen;  // hash -> a group's first equation
  for (int eq = 1; eq <= pattern.neq; ++eq) {
    const std::span<const int> mine = elements(eq);
    if (mine.empty()) continue;
    std::uint64_t h = 1469598103934665603ull;
    for (const int e : mine) h = (h ^ static_cast<std::uint64_t>(e)) * 1099511628211ull;
    const auto [from, to] = seen.equal_range(h);
    for (auto it = from; it != to && group[zz(eq)] == 0; ++it) {
      const std::span<const int> theirs = elements(it->second);
      if (std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end()))
        group[zz(eq)] = group[zz(it->second)];
    }
    if (group[zz(eq)] == 0) {
      group[zz(eq)] = ++groups;
      seen.emplace(h, eq);
    }
  }
  g.pattern.neq = groups;
  g.block = groups > 0 ? double(pattern.neq) / groups : 1.0;
  std::vector<int> stamp(zz(groups) + 1, 0), of_element;
  for (int e = 1; e <= pattern.nel(); ++e) {
    of_element.clear();
    for (const int eq : pattern.of(e)) {
      const int k = group[zz(eq)];
      if (stamp[zz(k)] != e) {
        stamp[zz(k)] = e;
        of_element.push_back(k);
      }
    }
    g.pattern.add(of_element);
  }
  return g;
}

double estimate_grouped_operations(const solver::ElementPattern& pattern) {
  const GroupedPattern g = group_equations(pattern);
  const SparseEstimate s = estimate_in_orderings(g.pattern, true);
  return s.known ? s.operations * g.block * g.block * g.block : 0.0;
}

void SparseSolver::factorise() {
  DMUMPS_STRUC_C& id = mumps_->id;
  if (distributed_)
    id.a_loc = factored_.data();
  else
    id.a = factored_.data();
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
  have_factor_ = false;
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
  statistics_.flops = id.rinfog[2];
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
  std::snprintf(line, sizeof line, "  matrix: %lld entries, ordered by %s\n",
                static_cast<long long>(statistics_.nonzeros), ordering_name(statistics_.ordering));
  res_ << line;
  std::snprintf(line, sizeof line, "  factor: %.0f entries%s, %d MB of memory in the factorisation\n",
                statistics_.entries, statistics_.on_disk ? " on disk" : "", statistics_.memory_mb);
  res_ << line;
}

void SparseSolver::stop_on_error(const char* phase) {
  const DMUMPS_STRUC_C& id = mumps_->id;
  const int code = INFOG(id, 1);
  solver::Failure f;
  f.phase = phase;
  f.code = code;
  f.code2 = INFOG(id, 2);
  if (code == -10 || code == -6) {
    // A singular matrix, in MUMPS's words for it.
    f.kind = solver::Failure::Kind::Singular;
  } else if (code == -90) {
    // MUMPS's out-of-core files failed; a full file system is the usual cause.
    f.kind = solver::Failure::Kind::OutOfCoreFailed;
    f.directory = records::scratch_directory();
    struct statvfs fs {};
    f.disk_full = ::statvfs(f.directory.c_str(), &fs) == 0 &&
                  static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) < 64e6;
  } else {
    f.kind = solver::Failure::Kind::SparseError;
    f.meaning = meaning(code, f.code2);
  }
  throw solver::SolveFailed(f);
}

}  // namespace uvwp::sparse
