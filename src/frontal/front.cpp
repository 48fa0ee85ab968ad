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

void FrontalSolver::rewind() { buffer_->rewind(); }

int FrontalSolver::front_position(int eq) const { return work_->IPOS(eq); }

void FrontalSolver::error(int nerror) {
  const records::Layout& lines = nerror == 2 ? error2_lines : nerror == 3 ? error3_lines : error4_lines;
  records::put(res_, lines, nerror);
  res_.flush();
  throw RunStop(RunStop::Reported::Listing, "frontal solver error " + std::to_string(nerror));
}

void FrontalSolver::warning() { records::put(res_, warning_line); }

void FrontalSolver::FRONT(Model& model, int iel) {
  Work& w = *work_;
  Table2<int>& NODE = model.NODE;
  Table2<double>& EQ = w.EQ;
  Table1<int>& LHED = w.LHED;
  Table1<double>& R1 = model.R1;

  // 1-3. A new solve: marks, empty front, empty buffer.
  if (iel == 1) {
    nelasm = 0;
    imark = 1;
  }
  if (imark == 1) {
    imark = 0;
    mark_last_appearances(NODE, model.NDN, model.nel, model.neq, w.SEEN);
  }
  if (iel <= 1) {
    nfront = 0;
    EQ.zero();
    w.IPOS.zero();
    buffer_->rewind();
  }

  // 4. The element assembled is the count of elements so far.
  ++nelasm;
  const int e = nelasm;

  // 5. Equation list; the right-hand side is added per variable.
  int k = 0;
  for (int i = 1; i <= model.NDN(e); ++i) {
    const int s = NODE(e, i);
    const int v = std::abs(s);
    R1(v) = R1(v) + model.RR(i);
    for (int d = 1; d <= model.MDF(v); ++d) {
      ++k;
      const int eq = model.NOPP(v) + d - 1;
      w.NK(k) = s < 0 ? -eq : eq;
    }
  }

  // 6. Front positions: an equation keeps its position; a new one is appended.
  // The header takes the element's sign, so it turns negative at the last
  // appearance.
  for (int j = 1; j <= k; ++j) {
    const int eq = std::abs(w.NK(j));
    int L = w.IPOS(eq);
    if (L == 0) {
      if (nfront >= nmax_) error(2);
      L = ++nfront;
      w.IPOS(eq) = L;
    }
    w.LDEST(j) = L;
    LHED(L) = w.NK(j);
  }

  // 7. Assembly.
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) EQ(w.LDEST(i), w.LDEST(j)) = EQ(w.LDEST(i), w.LDEST(j)) + model.AA(i, j);

  // 8. Eliminations wait for a front of ncrit equations, except at the end.
  int ncrit = kNcrit;
  const bool last = nelasm >= model.nel;
  if (nfront < ncrit && !last) return;

  // 9. Elimination passes.
  for (;;) {
    if (last && nfront == 0) break;  // everything is eliminated

    // 9.1 Candidates: the fully summed equations; prescribed ones get their value.
    int ncand = 0, nmod = 0;
    for (int L = 1; L <= nfront; ++L) {
      if (LHED(L) >= 0) continue;
      w.LPIV(++ncand) = L;
      const int n = -LHED(L);
      if (model.NCOD(n) == 1) {
        w.JMOD(++nmod) = L;
        model.NCOD(n) = 2;
        R1(n) = model.BC(n);
      }
    }
    // 9.2 A prescribed equation's row becomes the unit row.
    for (int c = 1; c <= nmod; ++c) {
      const int L = w.JMOD(c);
      for (int I = 1; I <= nfront; ++I) EQ(L, I) = 0.0;
      EQ(L, L) = 1.0;
    }
    // 9.3 No candidate: wait for more elements. After the last element none
    // will come, so the front cannot be completed.
    if (ncand == 0) {
      if (last) error(3);
      ncrit += 10;
      if (ncrit <= nmax_ - 10) return;
      error(3);
    }

    // 9.4 Pivot: the candidate diagonal of largest magnitude, the later one on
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

    // 9.5 A tiny pivot is used, with a warning.
    const int n = std::abs(LHED(p));
    if (std::fabs(pivot) < kWarnPivot) warning();

    // 9.6-9.7 Normalised pivot row, reduced and compacted front; the
    // right-hand sides follow.
    kernel_->eliminate(EQ, nfront, p, pivot, w.QQ, w.PVKOL);
    R1(n) = R1(n) / pivot;
    const double r = R1(n);
    for (int K = 1; K <= nfront; ++K) {
      if (K == p) continue;
      const int m = std::abs(LHED(K));
      R1(m) = R1(m) - w.PVKOL(K) * r;
    }

    // 9.8 The record, with the width before the removal.
    buffer_->write(n, nfront, p, LHED, w.QQ);

    // 9.9 The pivot's position is removed; the headers behind it move up.
    w.IPOS(n) = 0;
    --nfront;
    for (int L = p; L <= nfront; ++L) {
      LHED(L) = LHED(L + 1);
      w.IPOS(std::abs(LHED(L))) = L;
    }

    // 9.10 Go on while the front is wider than ncrit; after the last element
    // until one equation is left.
    if (nfront > ncrit) continue;
    if (!last) return;
    if (nfront > 1) continue;
    break;
  }

  // 10. The last equation, then the back-substitution.
  if (nfront >= 1) {
    if (LHED(1) >= 0) error(3);  // never fully summed
    const int n = -LHED(1);
    const double pivot = EQ(1, 1);
    w.QQ(1) = 1.0;
    if (std::fabs(pivot) < kLastPivot) error(4);
    R1(n) = R1(n) / pivot;
    buffer_->write(n, nfront, 1, LHED, w.QQ);
  }
  BACSUB(model.neq, model.NCOD, model.BC, R1, model.VEL, model.PRESS, nmax_, w.QQ, LHED, *buffer_,
         model.ifirst);
}

}  // namespace uvwp::frontal
