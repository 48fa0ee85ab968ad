#include "frontal/fast_store.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "frontal/block_update.hpp"
#include "model/memory.hpp"

namespace uvwp::frontal {

namespace {

// Deeper panels cut the blocked update's memory traffic but lengthen the
// work of bringing pivots and assembled entries up to date, which is not
// shared by the threads; 32 measured best, with one thread and with all.
constexpr int kDefaultPanel = 32;
static_assert(kDefaultPanel <= kMostEliminations, "the update marks each elimination of a panel in one bit");
// Below this many multiply-subtract pairs a flush stays on one thread; above,
// each thread of a flush has at least kWorkPerThread of them, so that a small
// flush does not wake threads that would cost more than their share.
constexpr double kThreadedWork = 2.0e6;
constexpr double kWorkPerThread = 1.0e6;
// Chunks of a threaded flush per thread: a thread's own, which a thread that
// comes late leaves to the others; small, so that the threads that take them
// end together.
constexpr int kChunksPerThread = 8;
// The threads of a flush are woken about this many microseconds before it, at
// the pace of the panel's eliminations so far: about the time the wake-up of
// all of them takes. Earlier, they would spin for it; later, they come late.
// And at the latest this many eliminations before it, where the pace misleads
// (a wide front's eliminations coming in bursts between assemblies).
constexpr double kWakeLead = 80.0;
constexpr int kWakeAhead = 4;

// Zeroed, 64-byte aligned; a large block goes on huge pages where the system
// offers them, which keeps the row accesses of the slot matrix cheap.
template <class T>
T* allocate(std::size_t n) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  std::size_t bytes = ((n * sizeof(T) + 63) / 64) * 64;
  if (bytes == 0) bytes = 64;
  const bool huge = bytes >= 4 * kHuge;
  if (huge) bytes = (bytes + kHuge - 1) / kHuge * kHuge;
  void* p = std::aligned_alloc(huge ? kHuge : 64, bytes);
  if (p == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  if (huge) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  if (!huge) std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// Whether x[0..n-1] (n a multiple of 8) are all finite: x * 0 is NaN for an
// infinity or a NaN, and a sum with a NaN is NaN.
bool all_finite(const double* x, int n) {
  double a[8] = {};
  for (int i = 0; i < n; i += 8)
    for (int k = 0; k < 8; ++k) a[k] = a[k] + x[i + k] * 0.0;
  double sum = 0.0;
  for (const double v : a) sum = sum + v;
  return sum == 0.0;
}

}  // namespace

void FastStore::Aligned::operator()(void* p) const { std::free(p); }

double* FastStore::Scratch::get(std::size_t n) {
  if (n > size || !data) {
    size = std::max(n, size + size / 2);
    data.reset(allocate<double>(size));
  }
  return data.get();
}

FastStore::FastStore(int nmax, int threads, int panel)
    : nmax_(nmax),
      depth_(panel > 0 ? std::min(panel, kMostEliminations) : kDefaultPanel),
      pivot_key_(z(depth_)),
      slot_(z(nmax) + 2),
      pool_(threads) {
  resize(std::min(nmax + depth_, 256));
}

// Slots are only ever needed for the front and the eliminations of one panel.
void FastStore::expect_width(int width) {
  const int want = (std::min(width, nmax_) + depth_ + 64 + 7) / 8 * 8;
  if (want > ld_) resize(want);
}

void FastStore::resize(int ld) {
  ld = (ld + 7) / 8 * 8;
  try {
    grow(ld);
  } catch (const std::bad_alloc&) {
    // The slot matrix and the four panels of `depth_` rows, each ld wide.
    const double bytes = 8.0 * static_cast<double>(ld) * (static_cast<double>(ld) + 4.0 * depth_);
    throw MemoryError("the frontal solver's front of " + std::to_string(ld) + " equations", bytes);
  }
}

void FastStore::grow(int ld) {
  const int old = ld_;
  Block M(allocate<double>(z(ld) * z(ld))), f(allocate<double>(z(depth_) * z(ld))),
      q(allocate<double>(z(depth_) * z(ld))), f_next(allocate<double>(z(depth_) * z(ld))),
      q_next(allocate<double>(z(depth_) * z(ld))), key(allocate<double>(z(ld))),
      row_from(allocate<double>(z(ld))), col_from(allocate<double>(z(ld))), work(allocate<double>(z(ld))),
      start(allocate<double>(z(ld)));
  std::unique_ptr<std::uint64_t[], Aligned> alive(allocate<std::uint64_t>(z(ld)));
  // The panel and slot tables are read over whole blocks of eight slots.
  for (Block* b : {&f, &q, &f_next, &q_next}) std::memset(b->get(), 0, sizeof(double) * z(depth_) * z(ld));
  if (old > 0) {
    for (int j = 0; j < hw_; ++j)
      std::memcpy(M.get() + z(j) * z(ld), M_.get() + z(j) * z(old), sizeof(double) * z(rows_));
    for (int s = 0; s < np_; ++s) {
      std::memcpy(f.get() + z(s) * z(ld), f_.get() + z(s) * z(old), sizeof(double) * z(old));
      std::memcpy(q.get() + z(s) * z(ld), q_.get() + z(s) * z(old), sizeof(double) * z(old));
    }
    std::memcpy(key.get(), key_.get(), sizeof(double) * z(old));
    std::memcpy(row_from.get(), row_from_.get(), sizeof(double) * z(old));
    std::memcpy(col_from.get(), col_from_.get(), sizeof(double) * z(old));
    std::memcpy(alive.get(), alive_.get(), sizeof(std::uint64_t) * z(old));
  }
  M_ = std::move(M);
  f_ = std::move(f);
  q_ = std::move(q);
  f_next_ = std::move(f_next);
  q_next_ = std::move(q_next);
  key_ = std::move(key);
  row_from_ = std::move(row_from);
  col_from_ = std::move(col_from);
  work_ = std::move(work);
  start_ = std::move(start);
  alive_ = std::move(alive);
  ld_ = ld;
  chunk_from_.resize(z(ld / 8), 0.0);
  zero_before_.resize(z(ld / 8) * z(kMarkWords), 0);
  slot_assemblies_.resize(z(ld));
  mark_.resize(z(ld), -1);
  mark_from_.resize(z(ld), 0);
  diag_.resize(z(ld));
  diag_upto_.resize(z(ld));
  diag_epoch_.resize(z(ld), -1);
}

FastStore::~FastStore() = default;

void FastStore::reset() {
  // Only the slots used so far hold anything; they are cleared as they are
  // taken again.
  for (int s = 0; s < rows_; ++s) {
    alive_[s] = 0;
    row_from_[s] = 0.0;
    col_from_[s] = 0.0;
  }
  for (const int s : touched_) slot_assemblies_[z(s)].clear();
  touched_.clear();
  assemblies_.clear();
  assembly_slots_.clear();
  freed_.clear();
  hw_ = rows_ = width_ = 0;
  free_.clear();
  np_ = 0;
  finite_ = true;
  marked_upto_ = 0;
  std::fill(chunk_from_.begin(), chunk_from_.end(), 0.0);
  std::fill(zero_before_.begin(), zero_before_.end(), 0);
  ++epoch_;
  woken_ = false;
  panel_start_ = std::chrono::steady_clock::now();
}

// Rows rows_..rows-1 join the slot matrix: zero in every column.
void FastStore::grow_to(int rows) {
  if (rows <= rows_) return;
  for (int j = 0; j < rows_; ++j) std::memset(&at(rows_, j), 0, sizeof(double) * z(rows - rows_));
  rows_ = rows;
}

void FastStore::open(int L) {
  int s;
  if (!free_.empty()) {
    // The lowest free slot; the flush after its elimination zeroed its row
    // in every column in use, and columns opened since were zeroed whole.
    std::pop_heap(free_.begin(), free_.end(), std::greater<int>());
    s = free_.back();
    free_.pop_back();
  } else {
    if (hw_ == ld_) resize(std::min(ld_ + ld_ / 2, nmax_ + depth_ + 8));
    s = hw_++;
    grow_to((hw_ + 7) / 8 * 8);
  }
  std::memset(&at(0, s), 0, sizeof(double) * z(rows_));
  key_[s] = ++next_key_;
  alive_[s] = ~std::uint64_t{0};
  row_from_[s] = np_;
  col_from_[s] = np_;
  if (np_ > 0) chunk_from_[z(s / 8)] = np_;
  // The panel's eliminations so far do not concern the new equation: its
  // multipliers and pivot-row entries are 0 (a dense panel relies on it).
  for (int t = 0; t < np_; ++t) {
    f_[z(t) * z(ld_) + z(s)] = 0.0;
    q_[z(t) * z(ld_) + z(s)] = 0.0;
  }
  slot_[z(L)] = s;
  width_ = L;
}

void FastStore::mark_assembled(int i) {
  ++stamp_;
  marked_.clear();
  for (const int a : slot_assemblies_[z(i)]) {
    const Assembly& as = assemblies_[z(a)];
    for (int c = 0; c < as.count; ++c) {
      const int j = assembly_slots_[z(as.first + c)];
      if (mark_[z(j)] != stamp_) marked_.push_back(j);
      mark_[z(j)] = stamp_;
      mark_from_[z(j)] = as.time;
    }
  }
}

double FastStore::current(int i, int j, int from) const {
  const int start = std::max({from, static_cast<int>(row_from_[i]), static_cast<int>(col_from_[j])});
  double x = M_[z(j) * z(ld_) + z(i)];
  const double ki = key_[i], kj = key_[j];
  for (int s = start; s < np_; ++s) {
    const double f = f_[z(s) * z(ld_) + z(i)];
    if (f == 0.0 && ki < pivot_key_[z(s)] && kj < pivot_key_[z(s)]) continue;
    x = x - f * q_[z(s) * z(ld_) + z(j)];
  }
  return x;
}

void FastStore::assemble(int k, const Table1<int>& LDEST, const Table2<double>& A) {
  if (np_ > 0) {
    // The entries the element adds to are brought up to date first; from
    // now on they stand from this elimination on.
    const int first = static_cast<int>(assembly_slots_.size());
    ++stamp_;
    const long unique = stamp_;
    for (int i = 1; i <= k; ++i) {
      const int s = slot_[z(LDEST(i))];
      if (mark_[z(s)] == unique) continue;
      mark_[z(s)] = unique;
      assembly_slots_.push_back(s);
    }
    const int count = static_cast<int>(assembly_slots_.size()) - first;
    const int* slots = assembly_slots_.data() + first;
    const Panel P = panel();
    if (P.dense) {
      // All at once, each entry from its last assembly in the panel.
      const int n8 = (count + 7) / 8 * 8;
      double* x = block_x_.get(z(n8) * z(n8));
      double* from = block_start_.get(z(n8) * z(n8));
      std::memset(x, 0, sizeof(double) * z(n8) * z(n8));
      std::memset(from, 0, sizeof(double) * z(n8) * z(n8));
      for (int a = 0; a < count; ++a) {
        mark_assembled(slots[a]);
        for (int b = 0; b < count; ++b) {
          x[z(b) * z(n8) + z(a)] = at(slots[a], slots[b]);
          from[z(b) * z(n8) + z(a)] = assembled_from(slots[b]);
        }
      }
      settle_block(x, from, slots, count, P, block_work_.get(2 * z(n8) * z(depth_)));
      for (int b = 0; b < count; ++b)
        for (int a = 0; a < count; ++a) at(slots[a], slots[b]) = x[z(b) * z(n8) + z(a)];
    } else {
      for (int a = 0; a < count; ++a) {
        const int i = slots[a];
        mark_assembled(i);
        for (int b = 0; b < count; ++b) {
          const int j = slots[b];
          at(i, j) = current(i, j, assembled_from(j));
        }
      }
    }
    const int index = static_cast<int>(assemblies_.size());
    assemblies_.push_back({np_, first, count});
    for (int a = 0; a < count; ++a) {
      const int s = assembly_slots_[z(first + a)];
      if (slot_assemblies_[z(s)].empty()) touched_.push_back(s);
      slot_assemblies_[z(s)].push_back(index);
    }
  }
  for (int j = 1; j <= k; ++j) {
    const int sj = slot_[z(LDEST(j))];
    for (int i = 1; i <= k; ++i) {
      double& e = at(slot_[z(LDEST(i))], sj);
      e = e + A(i, j);
    }
  }
  ++epoch_;  // the diagonals read before are out of date
}

double FastStore::diagonal(int L) {
  const int c = slot_[z(L)];
  const auto u = z(c);
  if (diag_epoch_[u] != epoch_) {
    int from = 0;
    if (!slot_assemblies_[u].empty()) from = assemblies_[z(slot_assemblies_[u].back())].time;
    diag_epoch_[u] = epoch_;
    diag_upto_[u] = std::max({from, static_cast<int>(row_from_[c]), static_cast<int>(col_from_[c])});
    diag_[u] = at(c, c);
  }
  // The eliminations not yet applied to it, in order.
  double x = diag_[u];
  const double kc = key_[c];
  for (int s = diag_upto_[u]; s < np_; ++s) {
    const double f = f_[z(s) * z(ld_) + u];
    if (f == 0.0 && kc < pivot_key_[z(s)]) continue;
    x = x - f * q_[z(s) * z(ld_) + u];
  }
  diag_[u] = x;
  diag_upto_[u] = np_;
  return x;
}

void FastStore::unit_row(int L, int nfront) {
  const int r = slot_[z(L)];
  for (int I = 1; I <= nfront; ++I) at(r, slot_[z(I)]) = 0.0;
  at(r, r) = 1.0;
  // The row stands from now on; its multipliers before do not concern it.
  row_from_[r] = np_;
  for (int t = 0; t < np_; ++t) f_[z(t) * z(ld_) + z(r)] = 0.0;
  if (np_ > 0) chunk_from_[z(r / 8)] = std::max(chunk_from_[z(r / 8)], static_cast<double>(np_));
  diag_epoch_[z(r)] = -1;
}

void FastStore::eliminate(int nfront, int p, double pivot, Table1<double>& QQ, Table1<double>& PVKOL) {
  const int sp = slot_[z(p)];
  const auto t = z(np_);
  double* f = f_.get() + t * z(ld_);
  const Panel P = panel();
  double* w = work_.get();
  // An element holding the pivot's equation holds (sp, j) and (j, sp) alike:
  // such entries stand from that element's assembly.
  mark_assembled(sp);
  double* start = start_.get();
  for (const int j : marked_) start[j] = mark_from_[z(j)];
  // The pivot column, up to date: the multipliers of this elimination.
  sync_column(M_.get(), rows_, sp, P, start, f);
  for (int L = 1; L <= nfront; ++L) PVKOL(L) = f[slot_[z(L)]];
  // The pivot row, up to date and normalised.
  std::memset(w, 0, sizeof(double) * z(rows_));
  for (int L = 1; L <= nfront; ++L) {
    const int j = slot_[z(L)];
    w[j] = at(sp, j);
  }
  sync_row(w, rows_, sp, P, start);
  for (const int j : marked_) start[j] = 0.0;
  // Every slot's entry normalised, then the front's: the slots not in the
  // front hold 0 here, and their multipliers are checked with the others
  // (one that is not finite only costs the panel its density).
  double* q = q_.get() + t * z(ld_);
  for (int j = 0; j < rows_; ++j) q[j] = w[j] / pivot;
  for (int L = 1; L <= nfront; ++L) QQ(L) = q[slot_[z(L)]];
  finite_ = finite_ && all_finite(f, rows_) && all_finite(q, rows_);
  pivot_key_[t] = key_[sp];
  ++np_;
  // Only a panel that is not dense reads the marks of the zero rule: they
  // are set once it is, for its eliminations so far, then one at a time.
  if (const Panel now = panel(); !now.dense) {
    for (; marked_upto_ < np_; ++marked_upto_)
      mark_zero_multipliers(rows_, now, marked_upto_, zero_before_.data());
  }

  // The pivot's slot leaves the front; the positions behind it move up. The
  // slot is free once the flush has cleared its row.
  alive_[sp] = 0;
  freed_.push_back(sp);
  for (int L = p; L < nfront; ++L) slot_[z(L)] = slot_[z(L) + 1];
  width_ = nfront - 1;
  if (!woken_ && np_ < depth_ && pool_.threads() > 1) {
    // The flush's threads, for a front of about this width, once the flush
    // is about kWakeLead away.
    const double elapsed =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - panel_start_).count();
    if ((depth_ - np_) * elapsed <= kWakeLead * np_ || np_ >= depth_ - kWakeAhead) {
      woken_ = true;
      const int use = flush_threads(static_cast<double>(width_) * rows_ * depth_);
      if (use > 1) pool_.wake(use);
    }
  }
  if (np_ == depth_) flush();
}

int FastStore::flush_threads(double work) const {
  if (work < kThreadedWork) return 1;
  return static_cast<int>(std::clamp(work / kWorkPerThread, 1.0, static_cast<double>(pool_.threads())));
}

Panel FastStore::panel() const {
  Panel P;
  P.np = np_;
  P.depth = depth_;
  P.ld = ld_;
  P.f = f_.get();
  P.q = q_.get();
  P.pivot_key = pivot_key_.data();
  P.key = key_.get();
  P.alive = alive_.get();
  P.row_from = row_from_.get();
  P.col_from = col_from_.get();
  P.chunk_from = chunk_from_.data();
  P.zero_before = zero_before_.data();
  P.dense = finite_ && dense_updates();
  return P;
}

void FastStore::keep_assembled() {
  block_at_.clear();
  std::size_t total = 0;
  for (const Assembly& as : assemblies_) {
    block_at_.push_back(total);
    const std::size_t n8 = (z(as.count) + 7) / 8 * 8;
    total += n8 * n8;
  }
  double* x = block_x_.get(total);
  std::memset(x, 0, sizeof(double) * total);
  for (std::size_t k = 0; k < assemblies_.size(); ++k) {
    const Assembly& as = assemblies_[k];
    const int* slots = assembly_slots_.data() + as.first;
    const std::size_t n8 = (z(as.count) + 7) / 8 * 8;
    double* xk = x + block_at_[k];
    for (int b = 0; b < as.count; ++b)
      for (int a = 0; a < as.count; ++a) xk[z(b) * n8 + z(a)] = at(slots[a], slots[b]);
  }
}

void FastStore::settle_assembled() {
  const Panel P = panel();
  double* x = block_x_.data.get();
  for (std::size_t k = 0; k < assemblies_.size(); ++k) {
    const Assembly& as = assemblies_[k];
    const std::size_t n8 = (z(as.count) + 7) / 8 * 8;
    double* from = block_start_.get(n8 * n8);
    std::fill(from, from + n8 * n8, static_cast<double>(as.time));
    settle_block(x + block_at_[k], from, assembly_slots_.data() + as.first, as.count, P,
                 block_work_.get(2 * n8 * z(depth_)));
  }
}

void FastStore::put_assembled() {
  // In the order of assembly: an entry in several elements takes its value
  // from the last.
  const double* x = block_x_.data.get();
  for (std::size_t k = 0; k < assemblies_.size(); ++k) {
    const Assembly& as = assemblies_[k];
    const int* slots = assembly_slots_.data() + as.first;
    const std::size_t n8 = (z(as.count) + 7) / 8 * 8;
    const double* xk = x + block_at_[k];
    for (int b = 0; b < as.count; ++b) {
      if (alive_[slots[b]] == 0) continue;
      for (int a = 0; a < as.count; ++a)
        if (alive_[slots[a]] != 0) at(slots[a], slots[b]) = xk[z(b) * n8 + z(a)];
    }
  }
}

void FastStore::flush() {
  if (np_ == 0) return;
  const bool dense = panel().dense;
  // The entries assembled during the panel, with the elimination they stand
  // from: the last assembly of each (row, column) pair counts.
  exceptions_.clear();
  if (dense)
    keep_assembled();
  else
    for (const int i : touched_) {
      if (alive_[i] == 0) continue;
      ++stamp_;
      const auto& list = slot_assemblies_[z(i)];
      for (auto a = list.rbegin(); a != list.rend(); ++a) {
        const Assembly& as = assemblies_[z(*a)];
        for (int c = 0; c < as.count; ++c) {
          const int j = assembly_slots_[z(as.first + c)];
          if (alive_[j] == 0 || mark_[z(j)] == stamp_) continue;
          mark_[z(j)] = stamp_;
          exceptions_.push_back({i, j, as.time, at(i, j)});
        }
      }
    }

  // The columns in the front: every slot in use.
  cols_.clear();
  for (int s = 0; s < hw_; ++s)
    if (alive_[s] != 0) cols_.push_back(s);
  qpack_.resize((z(ld_) + z(kUpdateScratch) * z(pool_.threads() * kChunksPerThread)) * z(depth_));
  const Panel P = panel();
  const int ncols = static_cast<int>(cols_.size());
  const double work = static_cast<double>(ncols) * rows_ * np_;
  const int group = update_group(P);
  const int groups = (ncols + group - 1) / group;
  const int use = flush_threads(work);
  const int chunks = std::min(use * kChunksPerThread, groups);
  // A dense panel's assembled entries are brought up to date from their
  // copies, on the caller's thread while the others start on the update.
  const std::function<void()> settle = [this] { settle_assembled(); };
  if (use <= 1 || chunks <= 1) {
    update_columns(M_.get(), rows_, cols_.data(), ncols, P, qpack_.data());
    if (dense) settle_assembled();
  } else {
    // Contiguous column blocks of whole groups.
    pool_.run(
        chunks,
        [&](int c) {
          const int g0 = static_cast<int>(static_cast<long>(groups) * c / chunks);
          const int g1 = static_cast<int>(static_cast<long>(groups) * (c + 1) / chunks);
          const int first = group * g0, last = std::min(ncols, group * g1);
          if (last > first)
            update_columns(M_.get(), rows_, cols_.data() + first, last - first, P,
                           qpack_.data() + (z(first) + z(kUpdateScratch) * z(c)) * z(depth_));
        },
        use, dense ? &settle : nullptr);
  }
  // The assembled entries again, from their own starting points.
  if (dense) put_assembled();
  for (const Exception& e : exceptions_) {
    at(e.i, e.j) = e.value;
    at(e.i, e.j) = current(e.i, e.j, e.from);
  }

  // A new, empty panel: every stored value stands from its start.
  for (const int s : touched_) slot_assemblies_[z(s)].clear();
  touched_.clear();
  assemblies_.clear();
  assembly_slots_.clear();
  for (int s = 0; s < rows_; ++s) {
    row_from_[s] = 0.0;
    col_from_[s] = 0.0;
  }
  std::fill(chunk_from_.begin(), chunk_from_.end(), 0.0);
  std::fill(zero_before_.begin(), zero_before_.end(), 0);
  for (const int s : freed_) {
    free_.push_back(s);
    std::push_heap(free_.begin(), free_.end(), std::greater<int>());
  }
  freed_.clear();
  np_ = 0;
  finite_ = true;
  marked_upto_ = 0;
  if (pool_.threads() > 1) {
    std::swap(f_, f_next_);
    std::swap(q_, q_next_);
  }
  compact();
  ++epoch_;
  woken_ = false;
  panel_start_ = std::chrono::steady_clock::now();
}

void FastStore::compact() {
  const int n = width_;
  if (hw_ - n < std::max(32, hw_ / 8)) return;
  // The equations in slots n.. move to the free slots below n.
  moved_to_.resize(z(ld_));
  std::vector<std::pair<int, int>> moves;
  for (int s = n, d = 0; s < hw_; ++s) {
    if (alive_[s] == 0) continue;
    while (alive_[d] != 0) ++d;
    moves.emplace_back(s, d++);
  }
  const int rows = (n + 7) / 8 * 8;
  for (const auto& [s, d] : moves) {
    std::memcpy(&at(0, d), &at(0, s), sizeof(double) * z(rows_));
    key_[d] = key_[s];
    alive_[d] = alive_[s];
    alive_[s] = 0;
    moved_to_[z(s)] = d;
  }
  // In every column of the front: the moved rows, and 0 in the rows past
  // the front up to a whole block.
  for (int j = 0; j < n; ++j) {
    double* col = &at(0, j);
    for (const auto& [s, d] : moves) col[d] = col[s];
    std::memset(col + n, 0, sizeof(double) * z(rows - n));
  }
  for (int L = 1; L <= n; ++L)
    if (slot_[z(L)] >= n) slot_[z(L)] = moved_to_[z(slot_[z(L)])];
  free_.clear();
  hw_ = n;
  rows_ = rows;
}

}  // namespace uvwp::frontal
