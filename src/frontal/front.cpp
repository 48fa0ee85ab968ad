#include "frontal/front.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "frontal/bacsub.hpp"
#include "frontal/equation_buffer.hpp"
#include "frontal/front_work.hpp"
#include "frontal/marking.hpp"
#include "model/stop.hpp"
#include "records/fields.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::frontal {

namespace {

const records::Layout error2_lines(
    "/'  nerror=', I5//"
    "'  the difference nmax-ncrit is not sufficiently large'/"
    "'  to permit the assembly of the next element---'/"
    "'  either increase nmax or lower ncrit'/");
const records::Layout error3_lines(
    "/'  nerror=', I5//"
    "'  there are no more rows fully summed,this may be due to---'/"
    "'  (1)incorrect coding of nop or nk arrays'/"
    "'  (2)incorrect value of ncrit. increase ncrit to permit'/"
    "'     whole front to be assembled'/");
const records::Layout error4_lines(
    "/'  nerror=', I5//"
    "'  no usable pivot is left among the fully summed equations:'/"
    "'  the matrix is singular and this step cannot be solved'/");
const records::Layout warning_line("'  warning-matrix singular or ill conditioned'");

// Eliminations start when the front holds this many equations.
constexpr int kNcrit = 20;
// Pivots below this magnitude are used, with a warning.
constexpr double kWarnPivot = 1e-29;
// The last equation is not solved with a pivot below this magnitude.
constexpr double kLastPivot = 1e-28;

}  // namespace

FrontalSolver::FrontalSolver(int nmax, std::ostream& res)
    : FrontalSolver(nmax, res, std::make_unique<ReferenceKernel>()) {}

FrontalSolver::FrontalSolver(int nmax, std::ostream& res, std::unique_ptr<EliminationKernel> kernel)
    : nmax_(nmax),
      res_(res),
      work_(std::make_unique<Work>(nmax)),
      buffer_(std::make_unique<EquationBuffer>(nmax)),
      kernel_(std::move(kernel)) {}

FrontalSolver::~FrontalSolver() = default;

int FrontalSolver::front_position(int eq) const { return work_->IPOS(eq); }

std::vector<int> FrontalSolver::marked_equations(int e) const {
  const auto eqs = marked_.of(e);
  return {eqs.begin(), eqs.end()};
}

void FrontalSolver::error(int nerror) {
  const records::Layout& lines = nerror == 2 ? error2_lines : nerror == 3 ? error3_lines : error4_lines;
  records::put(res_, lines, nerror);
  res_.flush();
  throw RunStop(RunStop::Reported::Listing, "frontal solver error " + std::to_string(nerror));
}

void FrontalSolver::warning() { records::put(res_, warning_line); }

void FrontalSolver::set_pattern(const solver::ElementPattern& pattern) {
  neq_ = pattern.neq;
  order_.resize(static_cast<std::size_t>(pattern.nel()));
  for (int e = 1; e <= pattern.nel(); ++e) order_[static_cast<std::size_t>(e - 1)] = e;
  marked_ = mark_last_appearances(pattern, order_);
  work_->IPOS = Table1<int>(neq_);
  work_->R1 = Table1<double>(neq_);
  work_->APPLIED = Table1<int>(neq_);
}

void FrontalSolver::start(const Table1<int>& fixed, const Table1<double>& value) {
  fixed_ = &fixed;
  value_ = &value;
  nelasm_ = 0;
  nfront_ = 0;
  work_->EQ.zero();
  work_->IPOS.zero();
  work_->R1.zero();
  work_->APPLIED.zero();
  buffer_->rewind();
}

void FrontalSolver::add_element(int /*e*/, const Table2<double>& A, const Table1<double>& RR) {
  Work& w = *work_;
  Table2<double>& EQ = w.EQ;
  Table1<int>& LHED = w.LHED;
  Table1<double>& R1 = w.R1;
  const Table1<int>& NCOD = *fixed_;
  const Table1<double>& BC = *value_;

  // 1. The element assembled is the count of elements so far.
  ++nelasm_;
  const auto marked = marked_.of(nelasm_);

  // 2. Equation list, negative at a last appearance; the right-hand side is
  // added per equation.
  const int k = static_cast<int>(marked.size());
  for (int i = 1; i <= k; ++i) {
    const int s = marked[static_cast<std::size_t>(i - 1)];
    R1(std::abs(s)) = R1(std::abs(s)) + RR(i);
    w.NK(i) = s;
  }

  // 3. Front positions: an equation keeps its position; a new one is appended.
  // The header takes the element's sign, so it turns negative at the last
  // appearance.
  for (int j = 1; j <= k; ++j) {
    const int eq = std::abs(w.NK(j));
    int L = w.IPOS(eq);
    if (L == 0) {
      if (nfront_ >= nmax_) error(2);
      L = ++nfront_;
      w.IPOS(eq) = L;
    }
    w.LDEST(j) = L;
    LHED(L) = w.NK(j);
  }

  // 4. Assembly.
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) EQ(w.LDEST(i), w.LDEST(j)) = EQ(w.LDEST(i), w.LDEST(j)) + A(i, j);

  // 5. Eliminations wait for a front of ncrit equations, except at the end.
  int ncrit = kNcrit;
  const bool last = nelasm_ >= marked_.nel();
  if (nfront_ < ncrit && !last) return;

  // 6. Elimination passes.
  for (;;) {
    if (last && nfront_ == 0) break;  // everything is eliminated

    // 6.1 Candidates: the fully summed equations; prescribed ones get their value.
    int ncand = 0, nmod = 0;
    for (int L = 1; L <= nfront_; ++L) {
      if (LHED(L) >= 0) continue;
      w.LPIV(++ncand) = L;
      const int n = -LHED(L);
      if (NCOD(n) != 0 && w.APPLIED(n) == 0) {
        w.JMOD(++nmod) = L;
        w.APPLIED(n) = 1;
        R1(n) = BC(n);
      }
    }
    // 6.2 A prescribed equation's row becomes the unit row.
    for (int c = 1; c <= nmod; ++c) {
      const int L = w.JMOD(c);
      for (int I = 1; I <= nfront_; ++I) EQ(L, I) = 0.0;
      EQ(L, L) = 1.0;
    }
    // 6.3 No candidate: wait for more elements. After the last element none
    // will come, so the front cannot be completed.
    if (ncand == 0) {
      if (last) error(3);
      ncrit += 10;
      if (ncrit <= nmax_ - 10) return;
      error(3);
    }

    // 6.4 Pivot: the candidate diagonal of largest magnitude, the later one on
    // a tie. All zero: wait for more elements, or fail after the last one.
    double pivot = 0.0;
    int p = 0;
    for (int c = 1; c <= ncand; ++c) {
      const int q = w.LPIV(c);
      if (std::fabs(EQ(q, q)) >= std::fabs(pivot)) {
        pivot = EQ(q, q);
        p = q;
      }
    }
    if (pivot == 0.0) {
      if (last) error(4);
      return;
    }

    // 6.5 A tiny pivot is used, with a warning.
    const int n = std::abs(LHED(p));
    if (std::fabs(pivot) < kWarnPivot) warning();

    // 6.6 Normalised pivot row, reduced and compacted front; the right-hand
    // sides follow.
    kernel_->eliminate(EQ, nfront_, p, pivot, w.QQ, w.PVKOL);
    R1(n) = R1(n) / pivot;
    const double r = R1(n);
    for (int K = 1; K <= nfront_; ++K) {
      if (K == p) continue;
      const int m = std::abs(LHED(K));
      R1(m) = R1(m) - w.PVKOL(K) * r;
    }

    // 6.7 The record, with the width before the removal.
    buffer_->write(n, nfront_, p, LHED, w.QQ);

    // 6.8 The pivot's position is removed; the headers behind it move up.
    w.IPOS(n) = 0;
    --nfront_;
    for (int L = p; L <= nfront_; ++L) {
      LHED(L) = LHED(L + 1);
      w.IPOS(std::abs(LHED(L))) = L;
    }

    // 6.9 Go on while the front is wider than ncrit; after the last element
    // until one equation is left.
    if (nfront_ > ncrit) continue;
    if (!last) return;
    if (nfront_ > 1) continue;
    break;
  }
}

void FrontalSolver::finish(Table1<double>& x) {
  // Nothing was assembled: nothing is solved.
  if (nelasm_ == 0) return;
  Work& w = *work_;
  Table1<int>& LHED = w.LHED;

  // 7. The last equation, then the back-substitution.
  if (nfront_ >= 1) {
    if (LHED(1) >= 0) error(3);  // never fully summed
    const int n = -LHED(1);
    const double pivot = w.EQ(1, 1);
    w.QQ(1) = 1.0;
    if (std::fabs(pivot) < kLastPivot) error(4);
    w.R1(n) = w.R1(n) / pivot;
    buffer_->write(n, nfront_, 1, LHED, w.QQ);
  }
  back_substitute(neq_, *fixed_, *value_, w.R1, x, w.QQ, LHED, *buffer_);
}

}  // namespace uvwp::frontal
