#include "iterative/iterative_solver.hpp"

#include <petscksp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "iterative/petsc_session.hpp"
#include "solver/failure.hpp"
#include "solver/free_block.hpp"

extern "C" {
void openblas_set_num_threads(int threads);
int openblas_get_num_threads(void);
}

namespace uvwp::iterative {

namespace {

// PETSc's vector operations call the BLAS, whose threads would split its sums
// as their number decides: the solve runs it on one thread, so that the bits
// do not depend on the threads of the run.
class OneBlasThread {
 public:
  OneBlasThread() : threads_(openblas_get_num_threads()) { openblas_set_num_threads(1); }
  ~OneBlasThread() { openblas_set_num_threads(threads_); }
  OneBlasThread(const OneBlasThread&) = delete;
  OneBlasThread& operator=(const OneBlasThread&) = delete;

 private:
  int threads_;
};

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The pattern's indices go to PETSc as they are.
static_assert(std::is_same_v<PetscInt, int>, "PETSc's indices are not int");

// The solver's choices, under those of PETSC_OPTIONS and --petsc: flexible
// GMRES restarted after 50 vectors, preconditioned on the right (its residual
// that of the system itself), which forms the iterate from the preconditioned
// vectors it keeps rather than by one more application of the preconditioner
// (whose round-off left 1e-8 of |b| in the residual of the 3D contraction),
// with classical Gram-Schmidt orthogonalised twice (once, the basis lost its
// orthogonality on these systems, and the iteration stalled for hundreds of
// iterations); by the lower block factorisation of the velocities and the
// pressure's Schur complement (one solve with the velocities' block per
// iteration, where the full factorisation takes two for about the same
// iterations): the velocities' block factorised, the Schur complement
// approximated by the pressures' block less its coupling through the
// velocities' diagonal, by one BoomerAMG cycle (the measurements behind it
// are in bench/README.md).
constexpr const char* kDefaults =
    "-ksp_type fgmres -ksp_gmres_restart 50 -ksp_gmres_cgs_refinement_type refine_always -ksp_pc_side right "
    "-pc_type fieldsplit -pc_fieldsplit_block_size 4 -pc_fieldsplit_0_fields 0,1,2 -pc_fieldsplit_1_fields 3 "
    "-pc_fieldsplit_type schur -pc_fieldsplit_schur_fact_type lower -pc_fieldsplit_schur_precondition selfp "
    "-fieldsplit_0_ksp_type preonly -fieldsplit_0_pc_type lu "
    "-fieldsplit_1_ksp_type preonly -fieldsplit_1_pc_type hypre -fieldsplit_1_pc_hypre_type boomeramg";
// Without a node's blocks of four, the whole matrix is factorised.
constexpr const char* kDefaultsWithoutBlocks =
    "-ksp_type fgmres -ksp_gmres_cgs_refinement_type refine_always -ksp_pc_side right -pc_type lu";

// The options database of one solver: its choices, then PETSC_OPTIONS, then
// the options given, each over the ones before.
PetscOptions options_of(int block, const std::string& given) {
  PetscOptions o = nullptr;
  check(PetscOptionsCreate(&o), "creating the options");
  check(PetscOptionsInsertString(o, block == 4 ? kDefaults : kDefaultsWithoutBlocks), "setting the options");
  if (const char* env = std::getenv("PETSC_OPTIONS"))
    check(PetscOptionsInsertString(o, env), "reading PETSC_OPTIONS");
  if (!given.empty()) check(PetscOptionsInsertString(o, given.c_str()), "reading --petsc");
  return o;
}

// The solver's options database is PETSc's own while it is pushed.
class PushedOptions {
 public:
  explicit PushedOptions(PetscOptions o) { check(PetscOptionsPush(o), "taking the options"); }
  ~PushedOptions() { PetscOptionsPop(); }
  PushedOptions(const PushedOptions&) = delete;
  PushedOptions& operator=(const PushedOptions&) = delete;
};

// A PETSc error as a failed solve, in PETSc's words.
[[noreturn]] void fail(const char* phase, const PetscFailure& e) {
  solver::Failure f;
  f.kind = solver::Failure::Kind::IterativeError;
  f.phase = phase;
  f.meaning = e.what();
  throw solver::SolveFailed(f);
}

// The elements that hold each equation, as the sparse solver finds them.
struct Holders {
  std::vector<std::size_t> start;
  std::vector<int> element, row;
};

Holders holders_of(const solver::ElementPattern& pattern) {
  const auto n = z(pattern.neq);
  Holders h;
  h.start.assign(n + 1, 0);
  for (const int eq : pattern.equations) ++h.start[z(eq)];
  for (std::size_t i = 0; i < n; ++i) h.start[i + 1] += h.start[i];
  h.element.resize(h.start[n]);
  h.row.resize(h.start[n]);
  std::vector<std::size_t> next(h.start.begin(), h.start.end() - 1);
  for (int e = 1; e <= pattern.nel(); ++e) {
    const std::span<const int> eqs = pattern.of(e);
    for (std::size_t i = 0; i < eqs.size(); ++i) {
      const std::size_t at = next[z(eqs[i] - 1)]++;
      h.element[at] = e;
      h.row[at] = static_cast<int>(i);
    }
  }
  return h;
}

}  // namespace

// The end of one Krylov pass, which solves for the correction d of the
// iterate x: GMRES's own estimate of the residual's 2-norm at most tolerance
// times |A| |x| + |b| (maximum norms), with |x| first the iterate's, then,
// once that passes, that of x + d. The estimate is GMRES's, not the residual
// itself: below the round-off of the iteration's basis it goes on falling
// while the true residual stays, so the pass only ends here, and the solve
// checks the true residual after it (IterativeSolver::solve).
struct Convergence {
  double tolerance = 0.0;
  int most_iterations = 0;
  double a_norm = 0.0, b_norm = 0.0, x_norm = 0.0;
  Vec iterate = nullptr;  // x
  Vec work = nullptr;

  static PetscErrorCode test(KSP ksp, PetscInt it, PetscReal rnorm, KSPConvergedReason* reason, void* self) {
    Convergence& c = *static_cast<Convergence*>(self);
    *reason = KSP_CONVERGED_ITERATING;
    if (PetscIsInfOrNanReal(rnorm)) {
      *reason = KSP_DIVERGED_NANORINF;
      return 0;
    }
    if (rnorm <= c.tolerance * (c.a_norm * c.x_norm + c.b_norm)) {
      Vec d = nullptr;
      PetscCall(KSPBuildSolution(ksp, c.work, &d));
      PetscCall(VecAXPY(d, 1.0, c.iterate));
      PetscReal x_norm = 0.0;
      PetscCall(VecNorm(d, NORM_INFINITY, &x_norm));
      c.x_norm = x_norm;
      if (rnorm <= c.tolerance * (c.a_norm * c.x_norm + c.b_norm)) {
        *reason = KSP_CONVERGED_RTOL;
        return 0;
      }
    }
    if (it >= c.most_iterations) *reason = KSP_DIVERGED_ITS;
    return 0;
  }
};

struct IterativeSolver::Petsc {
  Mat A = nullptr;
  Vec b = nullptr, x = nullptr;
  Vec r = nullptr, d = nullptr;  // the residual b - A x, the correction of x that solves A d = r
  KSP ksp = nullptr;
  PetscOptions options = nullptr;
  Convergence convergence;

  void destroy() {
    VecDestroy(&convergence.work);
    KSPDestroy(&ksp);
    VecDestroy(&d);
    VecDestroy(&r);
    VecDestroy(&x);
    VecDestroy(&b);
    MatDestroy(&A);
    PetscOptionsDestroy(&options);
  }
  ~Petsc() { destroy(); }
};

IterativeSolver::IterativeSolver(std::ostream& res, IterativeSettings settings)
    : res_(res), settings_(std::move(settings)), petsc_(std::make_unique<Petsc>()) {}

IterativeSolver::~IterativeSolver() = default;

void IterativeSolver::set_pattern(const solver::ElementPattern& pattern) {
  neq_ = pattern.neq;
  nel_ = pattern.nel();
  order_.resize(z(nel_));
  for (int e = 1; e <= nel_; ++e) order_[z(e - 1)] = e;
  element_start_ = pattern.start;
  element_eqs_ = pattern.equations;
  pattern.check_equations();
  const auto n = z(neq_);

  // A node's unknowns side by side: equation f·nodes + k at row fields·(k-1) + f.
  block_ = settings_.fields > 0 && neq_ % settings_.fields == 0 ? settings_.fields : 1;
  const int nodes = neq_ / block_;
  row_of_.resize(n);
  std::vector<int> eq_of(n);
  for (int eq = 1; eq <= neq_; ++eq) {
    const int f = (eq - 1) / nodes, k = (eq - 1) % nodes;
    row_of_[z(eq - 1)] = block_ * k + f;
    eq_of[z(block_ * k + f)] = eq;
  }

  // The rows in PETSc's order, each with the columns its elements couple to
  // it and the diagonal, in increasing order; where each element entry goes.
  const Holders holders = holders_of(pattern);
  matrix_start_.assign(z(nel_) + 1, 0);
  for (int e = 1; e <= nel_; ++e) {
    const std::size_t k = pattern.of(e).size();
    matrix_start_[z(e)] = matrix_start_[z(e - 1)] + k * k;
  }
  where_.assign(matrix_start_.back(), 0);
  diagonal_.assign(n, 0);
  held_.assign(n, false);
  std::vector<int>& row_start = row_start_;
  row_start.assign(n + 1, 0);
  std::vector<int> columns_of;
  std::vector<std::uint32_t> entry_of(n, 0);
  std::vector<int> seen(n, -1), columns;
  for (int row = 0; row < neq_; ++row) {
    const int eq = eq_of[z(row)];
    columns.assign(1, row);
    seen[z(row)] = row;
    const std::size_t first = holders.start[z(eq - 1)], last = holders.start[z(eq)];
    for (std::size_t h = first; h < last; ++h)
      for (const int col_eq : pattern.of(holders.element[h])) {
        const int col = row_of_[z(col_eq - 1)];
        if (seen[z(col)] != row) {
          seen[z(col)] = row;
          columns.push_back(col);
        }
      }
    std::sort(columns.begin(), columns.end());
    if (columns_of.size() + columns.size() > std::size_t(std::numeric_limits<int>::max()))
      throw std::length_error("the assembled matrix has more than 2^31 entries");
    for (const int col : columns) {
      entry_of[z(col)] = static_cast<std::uint32_t>(columns_of.size());
      columns_of.push_back(col);
    }
    row_start[z(row) + 1] = static_cast<int>(columns_of.size());
    diagonal_[z(row)] = entry_of[z(row)];
    held_[z(eq - 1)] = last > first;
    for (std::size_t h = first; h < last; ++h) {
      const int e = holders.element[h];
      const std::span<const int> eqs = pattern.of(e);
      const std::size_t k = eqs.size();
      std::uint32_t* to = where_.data() + matrix_start_[z(e - 1)] + z(holders.row[h]);
      for (std::size_t j = 0; j < k; ++j) to[j * k] = entry_of[z(row_of_[z(eqs[j] - 1)])];
    }
  }
  rhs_.assign(n, 0.0);
  nonzeros_ = columns_of.size();
  have_preconditioner_ = false;
  rebuild_next_ = false;
  try {
    set_up(row_start, columns_of);
  } catch (const PetscFailure& e) {
    fail("set-up", e);
  }
}

// The matrix with its pattern, zeros in it; the vectors; the Krylov solver
// with its options.
void IterativeSolver::set_up(const std::vector<int>& row_start, const std::vector<int>& columns) {
  start_petsc();
  const LibraryAllocations theirs;
  Petsc& p = *petsc_;
  p.destroy();
  const auto N = static_cast<PetscInt>(neq_);
  check(MatCreate(PETSC_COMM_SELF, &p.A), "creating the matrix");
  check(MatSetSizes(p.A, N, N, N, N), "sizing the matrix");
  check(MatSetBlockSize(p.A, block_), "setting the matrix's block size");
  check(MatSetType(p.A, MATSEQAIJ), "setting the matrix's type");
  check(MatSeqAIJSetPreallocationCSR(p.A, row_start.data(), columns.data(), nullptr),
        "setting the matrix's pattern");
  check(MatCreateVecs(p.A, &p.x, &p.b), "creating the vectors");
  check(VecSet(p.x, 0.0), "clearing the solution");
  check(KSPCreate(PETSC_COMM_SELF, &p.ksp), "creating the Krylov solver");
  check(KSPSetOperators(p.ksp, p.A, p.A), "giving the matrix to the Krylov solver");
  check(KSPSetTolerances(p.ksp, settings_.tolerance, 0.0, PETSC_DEFAULT, settings_.most_iterations),
        "setting the tolerances");
  p.options = options_of(block_, settings_.options);
  const PushedOptions pushed(p.options);
  check(KSPSetFromOptions(p.ksp), "taking the options");
  check(VecDuplicate(p.x, &p.convergence.work), "creating the vectors");
  check(VecDuplicate(p.x, &p.r), "creating the vectors");
  check(VecDuplicate(p.x, &p.d), "creating the vectors");
  p.convergence.iterate = p.x;
  check(KSPSetConvergenceTest(p.ksp, Convergence::test, &p.convergence, nullptr),
        "setting the convergence test");
}

void IterativeSolver::start(const Table1<int>& fixed, const Table1<double>& value) {
  fixed_ = &fixed;
  value_ = &value;
  added_ = 0;
  if (petsc_->A == nullptr) return;
  if (values_ == nullptr) check(MatSeqAIJGetArray(petsc_->A, &values_), "opening the matrix's values");
  std::fill(values_, values_ + nonzeros_, 0.0);
  std::fill(rhs_.begin(), rhs_.end(), 0.0);
}

bool IterativeSolver::add_element(int e, const Table2<double>& A, const Table1<double>& r) {
  const Table1<int>& fixed = *fixed_;
  const Table1<double>& value = *value_;
  const int first = element_start_[z(e - 1)];
  const int k = element_start_[z(e)] - first;
  const int* eqs = element_eqs_.data() + first;
  const std::uint32_t* to = where_.data() + matrix_start_[z(e - 1)];
  solver::add_free_block(A, eqs, k, fixed, to, values_);
  solver::add_free_rhs(A, r, eqs, k, fixed, value,
                       [&](int eq, double s) { rhs_[z(row_of_[z(eq - 1)])] += s; });
  ++added_;
  return true;
}

void IterativeSolver::finish(Table1<double>& x) {
  if (petsc_->A == nullptr || values_ == nullptr) return;
  try {
    finish_solve(x);
  } catch (const PetscFailure& e) {
    fail("solve", e);
  }
}

void IterativeSolver::finish_solve(Table1<double>& x) {
  if (added_ == 0) {
    check(MatSeqAIJRestoreArray(petsc_->A, &values_), "closing the matrix's values");
    values_ = nullptr;
    return;
  }
  if (added_ != nel_)
    throw std::logic_error("the iterative solver was given " + std::to_string(added_) + " of " +
                           std::to_string(nel_) + " elements");
  const Table1<int>& fixed = *fixed_;
  const Table1<double>& value = *value_;
  Petsc& p = *petsc_;
  // Prescribed rows, and rows that no element holds, are unit rows; the
  // previous solution is the first guess, with the prescribed values in it.
  PetscScalar* guess = nullptr;
  check(VecGetArray(p.x, &guess), "opening the first guess");
  for (int eq = 1; eq <= neq_; ++eq) {
    const auto row = z(row_of_[z(eq - 1)]);
    if (fixed(eq) != 0 || !held_[z(eq - 1)]) {
      values_[diagonal_[row]] = 1.0;
      rhs_[row] = fixed(eq) != 0 ? value(eq) : 0.0;
      guess[row] = rhs_[row];
    }
  }
  check(VecRestoreArray(p.x, &guess), "closing the first guess");
  // Each row scaled by the power of two nearest its largest entry (exact in
  // floating point), so that the end of the iteration, a normwise backward
  // error, holds in every row: the pressure rows' wave-speed terms are some
  // 1e8 times the momentum rows' entries.
  for (std::size_t row = 0; row < z(neq_); ++row) {
    double largest = 0.0;
    for (auto k = z(row_start_[row]); k < z(row_start_[row + 1]); ++k)
      largest = std::max(largest, std::abs(values_[k]));
    if (!(largest > 0.0) || !std::isfinite(largest)) continue;
    int exponent = 0;
    std::frexp(largest, &exponent);
    for (auto k = z(row_start_[row]); k < z(row_start_[row + 1]); ++k)
      values_[k] = std::ldexp(values_[k], -exponent);
    rhs_[row] = std::ldexp(rhs_[row], -exponent);
  }
  check(MatSeqAIJRestoreArray(p.A, &values_), "closing the matrix's values");
  values_ = nullptr;
  check(MatAssemblyBegin(p.A, MAT_FINAL_ASSEMBLY), "assembling the matrix");
  check(MatAssemblyEnd(p.A, MAT_FINAL_ASSEMBLY), "assembling the matrix");
  PetscScalar* b = nullptr;
  check(VecGetArray(p.b, &b), "opening the right-hand side");
  std::copy(rhs_.begin(), rhs_.end(), b);
  check(VecRestoreArray(p.b, &b), "closing the right-hand side");

  // A kept preconditioner first, when it still serves; one built for this
  // matrix when it does not.
  const bool keep = have_preconditioner_ && !rebuild_next_;
  Vec start = nullptr;
  if (keep) {
    check(VecDuplicate(p.x, &start), "keeping the first guess");
    check(VecCopy(p.x, start), "keeping the first guess");
  }
  bool converged = solve(keep);
  if (!converged && keep) {
    res_ << "  iterative solver: the kept preconditioner did not converge in " << statistics_.last_iterations
         << " iterations: rebuilt\n";
    check(VecCopy(start, p.x), "restoring the first guess");
    converged = solve(false);
  }
  if (start != nullptr) VecDestroy(&start);
  if (!converged) {
    PetscReal bnorm = 0.0;
    VecNorm(p.b, NORM_2, &bnorm);
    solver::Failure f;
    f.kind = solver::Failure::Kind::NotConverged;
    f.iterations = statistics_.last_iterations;
    f.residual = last_residual_.two;
    f.b_norm = bnorm;
    f.meaning = failure_;
    have_preconditioner_ = false;
    throw solver::SolveFailed(f);
  }
  rebuild_next_ = statistics_.last_iterations > settings_.rebuild_after;
  res_ << "  iterative solver: " << statistics_.last_iterations
       << (statistics_.last_iterations == 1 ? " iteration" : " iterations")
       << (statistics_.kept_last ? ", the preconditioner kept" : "") << '\n';

  const PetscScalar* solution = nullptr;
  check(VecGetArrayRead(p.x, &solution), "reading the solution");
  for (int eq = 1; eq <= neq_; ++eq) x(eq) = fixed(eq) != 0 ? value(eq) : solution[z(row_of_[z(eq - 1)])];
  check(VecRestoreArrayRead(p.x, &solution), "reading the solution");
}

// The true residual b - A x of the current iterate, into p.r: its maximum
// norm and 2-norm, and the iterate's maximum norm. Each row's sum is taken with its
// rounding errors carried along (the product's by a fused multiply-add, the
// sum's by the two-sum), as accurate as in twice the precision: in double
// alone, a row's sum of some hundred products rounds by about the backward
// error the solve must reach, and could not tell it from round-off.
IterativeSolver::Residual IterativeSolver::residual() {
  Petsc& p = *petsc_;
  Residual r;
  const PetscInt* starts = nullptr;
  const PetscInt* columns = nullptr;
  PetscInt rows = 0;
  PetscBool done = PETSC_FALSE;
  check(MatGetRowIJ(p.A, 0, PETSC_FALSE, PETSC_FALSE, &rows, &starts, &columns, &done),
        "reading the pattern");
  if (done != PETSC_TRUE) throw PetscFailure("PETSc failed in reading the pattern");
  const PetscScalar* a = nullptr;
  const PetscScalar* x = nullptr;
  const PetscScalar* b = nullptr;
  PetscScalar* out = nullptr;
  check(MatSeqAIJGetArrayRead(p.A, &a), "reading the matrix");
  check(VecGetArray(p.r, &out), "writing the residual");
  check(VecGetArrayRead(p.x, &x), "reading the solution");
  check(VecGetArrayRead(p.b, &b), "reading the right-hand side");
  double two = 0.0;
  for (PetscInt i = 0; i < rows; ++i) {
    double sum = b[i], error = 0.0;
    for (PetscInt k = starts[i]; k < starts[i + 1]; ++k) {
      const double product = -a[k] * x[columns[k]];
      const double product_error = std::fma(-a[k], x[columns[k]], -product);
      const double next = sum + product;
      const double back = next - sum;
      error += (sum - (next - back)) + (product - back) + product_error;
      sum = next;
    }
    const double ri = sum + error;
    out[i] = ri;
    r.largest = std::max(r.largest, std::abs(ri));
    two += ri * ri;
    r.x_norm = std::max(r.x_norm, std::abs(x[i]));
  }
  r.two = std::sqrt(two);
  check(VecRestoreArray(p.r, &out), "writing the residual");
  check(VecRestoreArrayRead(p.b, &b), "reading the right-hand side");
  check(VecRestoreArrayRead(p.x, &x), "reading the solution");
  check(MatSeqAIJRestoreArrayRead(p.A, &a), "reading the matrix");
  check(MatRestoreRowIJ(p.A, 0, PETSC_FALSE, PETSC_FALSE, &rows, &starts, &columns, &done),
        "reading the pattern");
  return r;
}

bool IterativeSolver::solve(bool keep_preconditioner) {
  Petsc& p = *petsc_;
  const PushedOptions pushed(p.options);
  const OneBlasThread one_thread;
  const LibraryAllocations theirs;
  check(KSPSetReusePreconditioner(p.ksp, keep_preconditioner ? PETSC_TRUE : PETSC_FALSE),
        "keeping the preconditioner");
  // The tolerances as the options left them; the norms of this solve.
  Convergence& c = p.convergence;
  PetscReal rtol = 0.0, atol = 0.0, dtol = 0.0;
  PetscInt most = 0;
  check(KSPGetTolerances(p.ksp, &rtol, &atol, &dtol, &most), "reading the tolerances");
  c.tolerance = rtol;
  // A kept preconditioner gets a few times the iterations that would have it
  // rebuilt, then gives way to one built for this matrix.
  const int budget = keep_preconditioner ? std::min(static_cast<int>(most), 4 * settings_.rebuild_after + 20)
                                         : static_cast<int>(most);
  check(MatNorm(p.A, NORM_INFINITY, &c.a_norm), "measuring the matrix");
  check(VecNorm(p.b, NORM_INFINITY, &c.b_norm), "measuring the right-hand side");
  if (!keep_preconditioner) ++statistics_.preconditioner_builds;
  have_preconditioner_ = true;
  ++statistics_.solves;
  statistics_.kept_last = keep_preconditioner;

  // Passes of iterative refinement: each solves A d = r for the true
  // residual r of the current iterate x by the Krylov method, from d = 0, to
  // GMRES's estimate, and adds d to x, until the true residual passes. The
  // correction is solved for the residual summed as in twice the precision:
  // from PETSc's own, summed in double, it could not correct x below that
  // sum's round-off. The solve fails on the iteration bound, on a
  // residual that is not finite, and on two passes in a row that do not halve
  // the true residual while it is above the unit round-off of |A| |x| + |b|.
  constexpr double kUnitRoundOff = std::numeric_limits<double>::epsilon() / 2;
  const auto passes = [&](const Residual& r) {
    return r.largest <= c.tolerance * (c.a_norm * r.x_norm + c.b_norm);
  };
  Residual r = residual();
  int used = 0, stalled = 0;
  failure_.clear();
  for (bool first = true; first || !passes(r); first = false) {
    if (used >= budget) {
      failure_ = "the iterations reached their bound of " + std::to_string(budget);
      break;
    }
    c.most_iterations = budget - used;
    c.x_norm = r.x_norm;
    check(KSPSolve(p.ksp, p.r, p.d), "the solve");
    check(VecAXPY(p.x, 1.0, p.d), "correcting the solution");
    PetscInt its = 0;
    check(KSPGetIterationNumber(p.ksp, &its), "reading the iterations");
    KSPConvergedReason reason = KSP_CONVERGED_ITERATING;
    check(KSPGetConvergedReason(p.ksp, &reason), "reading the iteration's end");
    used += static_cast<int>(its);
    const Residual before = r;
    r = residual();
    if (!std::isfinite(r.largest) || reason == KSP_DIVERGED_NANORINF) {
      failure_ = "the residual is not finite";
      break;
    }
    stalled = r.largest <= 0.5 * before.largest ? 0 : stalled + 1;
    // A residual that no longer falls within the unit round-off of |A| |x| is
    // as small as the iterate's own rounding lets it be.
    if (stalled == 2 && r.largest <= kUnitRoundOff * (c.a_norm * r.x_norm + c.b_norm)) break;
    if (stalled == 2) {
      char words[120];
      std::snprintf(words, sizeof words, "the residual stopped falling at %.3e of |A| |x| + |b|",
                    r.largest / (c.a_norm * r.x_norm + c.b_norm));
      failure_ = words;
      break;
    }
  }
  last_residual_ = r;
  statistics_.last_iterations = used;
  statistics_.total_iterations += used;
  return failure_.empty();
}

std::string IterativeSolver::description() const {
  if (petsc_->ksp == nullptr) return {};
  KSPType ksp = nullptr;
  PCType pc = nullptr;
  PC preconditioner = nullptr;
  KSPGetType(petsc_->ksp, &ksp);
  KSPGetPC(petsc_->ksp, &preconditioner);
  PCGetType(preconditioner, &pc);
  char line[300];
  std::snprintf(
      line, sizeof line,
      "  iterative solver PETSc %d.%d.%d: %s preconditioned by %s, blocks of %d unknowns; %d equations, "
      "%d elements",
      PETSC_VERSION_MAJOR, PETSC_VERSION_MINOR, PETSC_VERSION_SUBMINOR, ksp != nullptr ? ksp : "?",
      pc != nullptr ? pc : "?", block_, neq_, nel_);
  return line;
}

}  // namespace uvwp::iterative
