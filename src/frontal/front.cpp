#include "frontal/front.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>

#include "frontal/bacsub.hpp"
#include "frontal/equation_buffer.hpp"
#include "frontal/fast_store.hpp"
#include "frontal/front_store.hpp"
#include "frontal/front_work.hpp"
#include "frontal/marking.hpp"
#include "records/fields.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::frontal {

using Kind = solver::Failure::Kind;

namespace {

const records::Layout warning_line("'  warning-matrix singular or ill conditioned'");

// Eliminations start when the front holds this many equations.
constexpr int kNcrit = 20;
// Pivots below this magnitude are used, with a warning.
constexpr double kWarnPivot = 1e-29;
// The last equation is not solved with a pivot below this magnitude.
constexpr double kLastPivot = 1e-28;

// Bytes of memory the system can give without swapping, as it says now.
std::int64_t available_memory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::int64_t kb = 0;
  std::string unit;
  while (in >> key >> kb >> unit)
    if (key == "MemAvailable:") return kb * 1024;
  const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<std::int64_t>(pages) * page : 0;
}

std::int64_t buffer_memory(const FrontalSettings& s) {
  return s.buffer_memory >= 0 ? s.buffer_memory : EquationBuffer::kDefaultMemory;
}

// The equation buffers move their file parts on two threads each, behind the
// solve; a solver on one thread moves them itself.
int transfer_threads(const FrontalSettings& s) { return s.threads > 1 ? 2 : 0; }

FrontalSettings reference_settings() {
  FrontalSettings s;
  s.fast = false;
  s.threads = 1;
  s.reorder = false;
  s.reuse = false;
  return s;
}

}  // namespace

FrontalSolver::FrontalSolver(int nmax, std::ostream& res)
    : FrontalSolver(nmax, res, std::make_unique<ReferenceKernel>()) {}

FrontalSolver::FrontalSolver(int nmax, std::ostream& res, std::unique_ptr<EliminationKernel> kernel)
    : nmax_(nmax),
      res_(res),
      settings_(reference_settings()),
      work_(std::make_unique<Work>(nmax)),
      buffer_(std::make_unique<EquationBuffer>(nmax, true, EquationBuffer::kDefaultMemory,
                                               transfer_threads(settings_))),
      store_(std::make_unique<ReferenceStore>(nmax, std::move(kernel))) {}

FrontalSolver::FrontalSolver(int nmax, std::ostream& res, const FrontalSettings& settings)
    : nmax_(nmax),
      res_(res),
      settings_(settings),
      work_(std::make_unique<Work>(nmax)),
      buffer_(
          std::make_unique<EquationBuffer>(nmax, true, buffer_memory(settings), transfer_threads(settings))) {
  if (settings.fast)
    store_ = std::make_unique<FastStore>(nmax, settings.threads < 1 ? 1 : settings.threads, settings.panel);
  else
    store_ = std::make_unique<ReferenceStore>(nmax, std::make_unique<ReferenceKernel>());
  if (settings.reuse) {
    factors_ =
        std::make_unique<EquationBuffer>(nmax, false, buffer_memory(settings), transfer_threads(settings));
    keep_memory_ = settings.keep_memory >= 0 ? settings.keep_memory : available_memory() / 2;
  }
}

FrontalSolver::~FrontalSolver() = default;

int FrontalSolver::front_position(int eq) const { return work_->IPOS(eq); }

std::vector<int> FrontalSolver::marked_equations(int e) const {
  const auto eqs = marked_.of(rank_[static_cast<std::size_t>(e)]);
  return {eqs.begin(), eqs.end()};
}

void FrontalSolver::fail(solver::Failure::Kind kind, int equation) {
  solver::Failure f;
  f.kind = kind;
  f.element = element_;
  f.equation = equation;
  f.capacity = nmax_;
  throw solver::SolveFailed(f);
}

void FrontalSolver::warning() { records::put(res_, warning_line); }

void FrontalSolver::set_pattern(const solver::ElementPattern& pattern) {
  neq_ = pattern.neq;
  const int nel = pattern.nel();
  for (const int eq : pattern.equations)
    if (eq < 1 || eq > pattern.neq) throw std::invalid_argument("element equation out of range");
  std::vector<int> given(static_cast<std::size_t>(nel));
  std::iota(given.begin(), given.end(), 1);
  given_profile_ = front_profile(pattern, given);
  order_ = given;
  profile_ = given_profile_;
  if (settings_.reorder && nel > 1) {
    // The front-reducing order and its reverse: the one of fewer operations
    // that fits the capacity, the given one when it is cheaper still.
    std::vector<int> forward = front_reducing_order(pattern);
    std::vector<int> backward(forward.rbegin(), forward.rend());
    for (std::vector<int>* candidate : {&forward, &backward}) {
      const FrontProfile p = front_profile(pattern, *candidate);
      const bool fits = p.largest <= nmax_, fits_now = profile_.largest <= nmax_;
      if ((fits && !fits_now) || (fits == fits_now && p.operations < profile_.operations) ||
          (!fits && !fits_now && p.largest < profile_.largest)) {
        order_ = *candidate;
        profile_ = p;
      }
    }
  }
  if (profile_.largest > nmax_) {
    solver::Failure f;
    f.kind = solver::Failure::Kind::FrontBeyondCapacity;
    f.element = profile_.largest_at;
    f.width = profile_.largest;
    f.capacity = nmax_;
    throw solver::SolveFailed(f);
  }
  store_->expect_width(profile_.largest);
  rank_.assign(static_cast<std::size_t>(nel) + 1, 0);
  for (int t = 1; t <= nel; ++t) rank_[static_cast<std::size_t>(order_[static_cast<std::size_t>(t - 1)])] = t;
  marked_ = mark_last_appearances(pattern, order_);
  work_->IPOS = Table1<int>(neq_);
  work_->R1 = Table1<double>(neq_);
  work_->APPLIED = Table1<int>(neq_);
  hashes_.assign(static_cast<std::size_t>(nel) + 1, MatrixHash{});
  have_factors_ = false;
  solves_ = 0;
}

std::string FrontalSolver::description() const {
  bool given = true;
  for (std::size_t t = 0; t < order_.size() && given; ++t) given = order_[t] == static_cast<int>(t) + 1;
  if (given)
    return "  frontal solver: elements in the given order, largest front " +
           std::to_string(profile_.largest) + " equations";
  return "  frontal solver: elements in a front-reducing order, largest front " +
         std::to_string(profile_.largest) + " equations (" + std::to_string(given_profile_.largest) +
         " in the given order)";
}

void FrontalSolver::clear_solve_state(bool clear_events) {
  nelasm_ = 0;
  nfront_ = 0;
  work_->IPOS.zero();
  work_->R1.zero();
  work_->RF.zero();
  work_->APPLIED.zero();
  store_->reset();
  buffer_->rewind();
  if (factors_) factors_->rewind();
  if (!clear_events) return;
  events_.clear();
  event_start_.assign(1, 0);
  assembly_.clear();
  k_start_.assign(1, 0);
}

void FrontalSolver::start(const Table1<int>& fixed, const Table1<double>& value) {
  fixed_ = &fixed;
  value_ = &value;
  mode_ = Mode::Factorise;
  all_equal_ = solves_ > 0;
  if (settings_.reuse && have_factors_) {
    bool same = static_cast<int>(fixed_kept_.size()) == neq_;
    for (int i = 1; i <= neq_ && same; ++i) same = fixed_kept_[static_cast<std::size_t>(i - 1)] == fixed(i);
    if (same) mode_ = Mode::Replay;
  }
  // A replay follows the events of the factorisation it reuses.
  clear_solve_state(mode_ == Mode::Factorise);
  ++solves_;
}

bool FrontalSolver::add_element(int e, const Table2<double>& A, const Table1<double>& RR) {
  return add(e, A, RR, false);
}

bool FrontalSolver::add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& RR) {
  return add(e, A, RR, true);
}

bool FrontalSolver::add(int e, const Table2<double>& A, const Table1<double>& RR, bool unchanged) {
  element_ = e;
  if (!settings_.reuse) {
    factorise_element(A, RR);
    return true;
  }
  const int t = nelasm_ + 1;
  MatrixHash& kept = hashes_[static_cast<std::size_t>(t)];
  // The hash of the element at position t is that of its latest take: an
  // unchanged matrix in a replay has it.
  const bool skip_hash = unchanged && mode_ == Mode::Replay;
  const MatrixHash h = skip_hash ? kept : hash_matrix(A, static_cast<int>(marked_.of(t).size()));
  if (mode_ == Mode::Replay) {
    if (h == kept) {
      // A replay reads both buffers whole, every step: from memory when they
      // fit, taken there once its first element is known to be unchanged
      // (a changed fluid's replay ends at its first element).
      if (t == 1) {
        if (factors_->bytes() + buffer_->bytes() <= keep_memory_) {
          factors_->keep_in_memory(keep_memory_);
          buffer_->keep_in_memory(keep_memory_ - factors_->bytes());
        }
        // No readers ahead of a replay's passes: on a machine shared with
        // other work they took cores and memory bandwidth from the pass
        // (a reused step on 24x16x8 and 30x20x12 was 1.2 to 1.7 times
        // faster without them).
        factors_->read_ahead(0, true);
      }
      replay_element(RR);
      return true;
    }
    // A matrix differs: this solve factorises after all, from the first
    // element, which the caller gives again unless this is the first.
    clear_solve_state(true);
    mode_ = Mode::Factorise;
    have_factors_ = false;
    pending_warnings_ = 0;
    all_equal_ = false;
    if (t > 1) return false;
  }
  if (!(h == kept)) all_equal_ = false;
  kept = h;
  factorise_element(A, RR);
  return true;
}

namespace {

// A function built for each of these instruction sets, the processor's taken
// when the program is loaded. Not under ThreadSanitizer: the choice is made
// by the dynamic loader before the sanitizer's runtime starts, and its
// instrumented code stops the program there.
#if defined(__SANITIZE_THREAD__)
#define UVWP_CLONES
#else
#define UVWP_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

// One elimination's multipliers c on the right-hand sides RF of a front of
// `width` positions, the pivot at position p (from 0): RF[p] / c[p], then
// every other position less c times it, and the pivot's position removed,
// the positions behind it moving up, in one sweep. The pivot's value.
UVWP_CLONES double apply_multipliers(double* __restrict RF, const double* __restrict c, int p, int width) {
  RF[p] = RF[p] / c[p];
  const double r = RF[p];
  for (int K = 0; K < p; ++K) RF[K] = RF[K] - c[K] * r;
  for (int K = p; K < width - 1; ++K) RF[K] = RF[K + 1] - c[K + 1] * r;
  RF[width - 1] = 0.0;
  return r;
}

}  // namespace

// The factorisation's right-hand-side operations again, in front positions:
// the element's values added where the factorisation put its equations, the
// prescribed values set, and each elimination's multipliers applied to the
// front in place, position by position, the pivot's position removed after.
// Every value gets the operations it got, in the order it got them.
void FrontalSolver::replay_element(const Table1<double>& RR) {
  Work& w = *work_;
  double* RF = w.RF.data();  // position L at RF[L - 1]
  Table1<double>& R1 = w.R1;
  ++nelasm_;
  const int k = static_cast<int>(marked_.of(nelasm_).size());
  const int* place = assembly_.data() + k_start_[static_cast<std::size_t>(nelasm_ - 1)];
  for (int i = 0; i < k; ++i) {
    const int L = place[i];
    RF[L - 1] = RF[L - 1] + RR(i + 1);
    if (L > nfront_) nfront_ = L;
  }
  const int first = event_start_[static_cast<std::size_t>(nelasm_ - 1)];
  const int last = event_start_[static_cast<std::size_t>(nelasm_)];
  for (int v = first; v < last; ++v) {
    const int ev = events_[static_cast<std::size_t>(v)];
    if (ev > 0) {
      // A prescribed value: the equation, then its position.
      RF[events_[static_cast<std::size_t>(++v)] - 1] = (*value_)(ev);
    } else if (ev == kWarn) {
      ++pending_warnings_;  // written once the replay is sure to complete
    } else {
      BufferRecord f;
      factors_->next(f);
      R1(f.n) = apply_multipliers(RF, f.coef, f.p - 1, f.w);
      nfront_ = f.w - 1;
    }
  }
}

// FRONT for one element: 1.–4. assemble it into the front; 5. wait for a
// front of ncrit equations, except at the last element; 6. eliminate.
void FrontalSolver::factorise_element(const Table2<double>& A, const Table1<double>& RR) {
  // Each elimination's events end with it; the element's end here.
  struct EndEvents {
    FrontalSolver& s;
    bool log;
    ~EndEvents() {
      if (!log) return;
      s.event_start_.push_back(static_cast<int>(s.events_.size()));
      s.k_start_.push_back(static_cast<std::int64_t>(s.assembly_.size()));
    }
  } end_events{*this, settings_.reuse};

  assemble_element(A, RR);

  // 5. Eliminations wait for a front of ncrit equations, except at the end.
  const bool last = nelasm_ >= marked_.nel();
  if (nfront_ < kNcrit && !last) return;

  eliminate_passes(last);
  store_->settle();
}

void FrontalSolver::assemble_element(const Table2<double>& A, const Table1<double>& RR) {
  Work& w = *work_;
  Table1<double>& R1 = w.R1;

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
      if (nfront_ >= nmax_) fail(Kind::FrontFull);
      L = ++nfront_;
      w.IPOS(eq) = L;
      store_->open(L);
    }
    w.LDEST(j) = L;
    w.LHED(L) = w.NK(j);
  }
  if (settings_.reuse) assembly_.insert(assembly_.end(), w.LDEST.data(), w.LDEST.data() + k);

  // 4. Assembly.
  store_->assemble(k, w.LDEST, A);
}

// 6. Elimination passes: 6.1–6.3 the candidates, 6.4 the pivot, 6.5–6.8 its
// elimination, 6.9 whether to go on.
void FrontalSolver::eliminate_passes(bool last) {
  int ncrit = kNcrit;
  for (;;) {
    if (last && nfront_ == 0) break;  // everything is eliminated

    const int ncand = take_candidates();
    // 6.3 No candidate: wait for more elements. After the last element none
    // will come, so the front cannot be completed.
    if (ncand == 0) {
      if (last) fail(Kind::NothingFullySummed);
      ncrit += 10;
      if (ncrit <= nmax_ - 10) break;
      fail(Kind::NothingFullySummed);
    }

    // 6.4 Pivot: the candidate diagonal of largest magnitude, the later one on
    // a tie. All zero: wait for more elements, or fail after the last one.
    double pivot = 0.0;
    const int p = choose_pivot(ncand, pivot);
    if (pivot == 0.0) {
      if (last) fail(Kind::Singular);
      break;
    }

    eliminate_pivot(p, pivot);

    // 6.9 Go on while the front is wider than ncrit; after the last element
    // until one equation is left.
    if (nfront_ > ncrit) continue;
    if (!last) break;
    if (nfront_ > 1) continue;
    break;
  }
}

// 6.1 Candidates: the fully summed equations; prescribed ones get their value.
// 6.2 A prescribed equation's row becomes the unit row. Returns the number of
// candidates, at LPIV(1..).
int FrontalSolver::take_candidates() {
  Work& w = *work_;
  const Table1<int>& NCOD = *fixed_;
  const Table1<double>& BC = *value_;
  const bool log = settings_.reuse;
  int ncand = 0, nmod = 0;
  for (int L = 1; L <= nfront_; ++L) {
    if (w.LHED(L) >= 0) continue;
    w.LPIV(++ncand) = L;
    const int n = -w.LHED(L);
    if (NCOD(n) != 0 && w.APPLIED(n) == 0) {
      w.JMOD(++nmod) = L;
      w.APPLIED(n) = 1;
      w.R1(n) = BC(n);
      if (log) {
        events_.push_back(n);
        events_.push_back(L);
      }
    }
  }
  for (int c = 1; c <= nmod; ++c) store_->unit_row(w.JMOD(c), nfront_);
  return ncand;
}

// 6.4 The front position of the candidate diagonal of largest magnitude, the
// later one on a tie; `pivot` its value (0 when all are zero).
int FrontalSolver::choose_pivot(int ncand, double& pivot) const {
  const Work& w = *work_;
  pivot = 0.0;
  int p = 0;
  for (int c = 1; c <= ncand; ++c) {
    const int q = w.LPIV(c);
    const double d = store_->diagonal(q);
    if (std::fabs(d) >= std::fabs(pivot)) {
      pivot = d;
      p = q;
    }
  }
  return p;
}

// 6.5–6.8 The elimination of the equation at front position p.
void FrontalSolver::eliminate_pivot(int p, double pivot) {
  Work& w = *work_;
  Table1<int>& LHED = w.LHED;
  Table1<double>& R1 = w.R1;
  const bool log = settings_.reuse;

  // 6.5 A tiny pivot is used, with a warning.
  const int n = std::abs(LHED(p));
  if (std::fabs(pivot) < kWarnPivot) {
    warning();
    if (log) events_.push_back(kWarn);
  }

  // 6.6 Normalised pivot row, reduced and compacted front; the right-hand
  // sides follow.
  store_->eliminate(nfront_, p, pivot, w.QQ, w.PVKOL);
  R1(n) = R1(n) / pivot;
  const double r = R1(n);
  for (int K = 1; K <= nfront_; ++K) {
    if (K == p) continue;
    const int m = std::abs(LHED(K));
    R1(m) = R1(m) - w.PVKOL(K) * r;
  }

  // 6.7 The record, with the width before the removal; the multipliers
  // too while they may serve a later solve.
  buffer_->write(n, nfront_, p, LHED, w.QQ);
  if (log && keep_multipliers_) {
    w.PVKOL(p) = pivot;
    factors_->write(n, nfront_, p, LHED, w.PVKOL);
  }
  if (log) events_.push_back(kEliminate);

  // 6.8 The pivot's position is removed; the headers behind it move up.
  w.IPOS(n) = 0;
  --nfront_;
  for (int L = p; L <= nfront_; ++L) {
    LHED(L) = LHED(L + 1);
    w.IPOS(std::abs(LHED(L))) = L;
  }
}

void FrontalSolver::finish(Table1<double>& x) {
  element_ = 0;  // every element is in
  // Nothing was assembled: nothing is solved.
  if (nelasm_ == 0) return;
  Work& w = *work_;
  Table1<int>& LHED = w.LHED;

  if (mode_ == Mode::Replay) {
    for (; pending_warnings_ > 0; --pending_warnings_) warning();
    // The last equation's record, then the same back-substitution.
    const int first = event_start_[static_cast<std::size_t>(nelasm_)];
    if (first < static_cast<int>(events_.size())) {
      BufferRecord f;
      factors_->next(f);
      w.R1(f.n) = w.RF(1) / f.coef[0];  // the last equation, alone in the front
    }
    factors_->stop_read_ahead();
    buffer_->seek_end();
    buffer_->read_ahead(0, false);
    back_substitute(neq_, *fixed_, *value_, w.R1, x, *buffer_);
    return;
  }

  // 7. The last equation, then the back-substitution.
  if (nfront_ >= 1) {
    if (LHED(1) >= 0) fail(Kind::NothingFullySummed);  // never fully summed
    const int n = -LHED(1);
    const double pivot = store_->diagonal(1);
    w.QQ(1) = 1.0;
    if (std::fabs(pivot) < kLastPivot) fail(Kind::Singular, n);
    w.R1(n) = w.R1(n) / pivot;
    buffer_->write(n, nfront_, 1, LHED, w.QQ);
    if (settings_.reuse && keep_multipliers_) {
      w.PVKOL(1) = pivot;
      factors_->write(n, nfront_, 1, LHED, w.PVKOL);
    }
    if (settings_.reuse) events_.push_back(kEliminate);
  }
  if (settings_.reuse) {
    // Multipliers are kept while they may serve: after the first solve, and
    // while solves find their matrices unchanged.
    have_factors_ = keep_multipliers_;
    if (!have_factors_) factors_->discard();
    keep_multipliers_ = settings_.keep_factors || solves_ == 1 || all_equal_;
    fixed_kept_.assign(fixed_->data(), fixed_->data() + neq_);
  }
  buffer_->read_ahead(readers(), false);
  back_substitute(neq_, *fixed_, *value_, w.R1, x, *buffer_);
  // The records' writes went on behind the solve; a failed one stops it here.
  if (factors_) factors_->finish_writes();
  buffer_->finish_writes();
}

// M z = r with the last factorisation's multipliers and records, M with the
// prescribed equations' columns cleared: the forward pass of a replay, each
// equation's r added where it first enters the front and the prescribed
// values zero, then the back-substitution, and z = r at the prescribed
// equations.
void FrontalSolver::solve_with_kept_factors(std::span<const double> r, std::span<double> z) {
  if (!have_factors_) throw std::logic_error("the frontal solver keeps no factors");
  const int nel = marked_.nel();
  if (kept_fixed_.size() != neq_) {
    kept_fixed_ = Table1<int>(neq_);
    zero_values_ = Table1<double>(neq_);
    kept_x_ = Table1<double>(neq_);
  }
  for (int i = 1; i <= neq_; ++i) kept_fixed_(i) = fixed_kept_[static_cast<std::size_t>(i - 1)];
  met_.assign(static_cast<std::size_t>(neq_) + 1, 0);
  clear_solve_state(false);
  // The records are read where they are, in memory or in their files: taking
  // them all into memory made the passes a tenth faster for three times the
  // memory (30x20x12). Their file parts are read a few blocks ahead of each
  // pass by the buffers' transfer threads, which sleep between blocks; the
  // back-substitution's first blocks are read during the forward pass.
  factors_->read_ahead(0, true);
  buffer_->seek_end();
  buffer_->read_ahead(0, false);
  Work& w = *work_;
  double* RF = w.RF.data();
  // No readers ahead in memory: the solves come one after another, and
  // readers that wait spinning for each pass would take cores for little.
  for (int t = 1; t <= nel; ++t) {
    const auto eqs = marked_.of(t);
    const int k = static_cast<int>(eqs.size());
    const int* place = assembly_.data() + k_start_[static_cast<std::size_t>(t - 1)];
    for (int i = 0; i < k; ++i) {
      const int eq = std::abs(eqs[static_cast<std::size_t>(i)]), L = place[i];
      if (!met_[static_cast<std::size_t>(eq)]) {
        met_[static_cast<std::size_t>(eq)] = 1;
        RF[L - 1] = RF[L - 1] + r[static_cast<std::size_t>(eq - 1)];
      }
    }
    for (int v = event_start_[static_cast<std::size_t>(t - 1)]; v < event_start_[static_cast<std::size_t>(t)];
         ++v) {
      const int ev = events_[static_cast<std::size_t>(v)];
      if (ev > 0) {
        RF[events_[static_cast<std::size_t>(++v)] - 1] = 0.0;
      } else if (ev == kEliminate) {
        BufferRecord f;
        factors_->next(f);
        w.R1(f.n) = apply_multipliers(RF, f.coef, f.p - 1, f.w);
      }
    }
  }
  if (event_start_[static_cast<std::size_t>(nel)] < static_cast<int>(events_.size())) {
    BufferRecord f;
    factors_->next(f);
    w.R1(f.n) = RF[0] / f.coef[0];
  }
  buffer_->seek_end();
  back_substitute(neq_, kept_fixed_, zero_values_, w.R1, kept_x_, *buffer_);
  for (int i = 1; i <= neq_; ++i)
    z[static_cast<std::size_t>(i - 1)] =
        kept_fixed_(i) != 0 ? r[static_cast<std::size_t>(i - 1)] : kept_x_(i);
}

}  // namespace uvwp::frontal
