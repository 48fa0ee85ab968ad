#include "frontal/fast_store.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "frontal/block_update.hpp"

namespace uvwp::frontal {

namespace {

constexpr int kPanelDepth = 64;
// Below this many multiply-subtract pairs a flush stays on one thread.
constexpr double kThreadedWork = 4.0e5;

template <class T>
T* allocate(std::size_t n) {
  const std::size_t bytes = ((n * sizeof(T) + 63) / 64) * 64;
  void* p = std::aligned_alloc(64, bytes == 0 ? 64 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

void FastStore::Aligned::operator()(void* p) const { std::free(p); }

FastStore::FastStore(int nmax, int threads)
    : nmax_(nmax),
      ld_((nmax + 7) / 8 * 8),
      depth_(kPanelDepth),
      M_(allocate<double>(static_cast<std::size_t>(ld_) * static_cast<std::size_t>(ld_))),
      f_(allocate<double>(static_cast<std::size_t>(depth_) * static_cast<std::size_t>(ld_))),
      q_(allocate<double>(static_cast<std::size_t>(depth_) * static_cast<std::size_t>(ld_))),
      key_(allocate<double>(static_cast<std::size_t>(ld_))),
      pivot_key_(static_cast<std::size_t>(depth_)),
      alive_(allocate<std::uint64_t>(static_cast<std::size_t>(ld_))),
      slot_(static_cast<std::size_t>(nmax) + 2),
      diag_(static_cast<std::size_t>(ld_)),
      diag_upto_(static_cast<std::size_t>(ld_)),
      diag_epoch_(static_cast<std::size_t>(ld_), -1),
      pool_(threads) {
  // The panel and slot tables are read over whole blocks of eight slots.
  std::memset(f_.get(), 0, sizeof(double) * static_cast<std::size_t>(depth_) * static_cast<std::size_t>(ld_));
  std::memset(q_.get(), 0, sizeof(double) * static_cast<std::size_t>(depth_) * static_cast<std::size_t>(ld_));
  std::memset(key_.get(), 0, sizeof(double) * static_cast<std::size_t>(ld_));
  std::memset(alive_.get(), 0, sizeof(std::uint64_t) * static_cast<std::size_t>(ld_));
}

FastStore::~FastStore() = default;

void FastStore::reset() {
  // Only the slots used so far hold anything; they are cleared as they are
  // taken again.
  for (int s = 0; s < rows_; ++s) alive_[s] = 0;
  hw_ = rows_ = 0;
  free_.clear();
  np_ = 0;
  ++epoch_;
}

// Rows hw_..rows-1 join the slot matrix: zero in every column in use.
void FastStore::grow_to(int rows) {
  if (rows <= rows_) return;
  for (int j = 0; j < rows_; ++j)
    std::memset(&at(rows_, j), 0, sizeof(double) * static_cast<std::size_t>(rows - rows_));
  rows_ = rows;
}

void FastStore::open(int L) {
  if (np_ > 0) flush();
  int s;
  if (!free_.empty()) {
    // The lowest free slot; the flush after its elimination zeroed its row
    // in every column in use.
    std::pop_heap(free_.begin(), free_.end(), std::greater<int>());
    s = free_.back();
    free_.pop_back();
  } else {
    s = hw_++;
    grow_to((hw_ + 7) / 8 * 8);
  }
  std::memset(&at(0, s), 0, sizeof(double) * static_cast<std::size_t>(rows_));
  key_[s] = ++next_key_;
  alive_[s] = ~std::uint64_t{0};
  slot_[static_cast<std::size_t>(L)] = s;
}

void FastStore::assemble(int k, const Table1<int>& LDEST, const Table2<double>& A) {
  if (np_ > 0) flush();
  for (int j = 1; j <= k; ++j) {
    const int sj = slot_[static_cast<std::size_t>(LDEST(j))];
    for (int i = 1; i <= k; ++i) {
      double& e = at(slot_[static_cast<std::size_t>(LDEST(i))], sj);
      e = e + A(i, j);
    }
  }
  ++epoch_;  // the diagonals read before are out of date
}

double FastStore::current(int i, int j, int upto) const {
  double x = M_[static_cast<std::size_t>(j) * ld_ + static_cast<std::size_t>(i)];
  const double ki = key_[i], kj = key_[j];
  for (int s = 0; s < upto; ++s) {
    const double f = f_[static_cast<std::size_t>(s) * ld_ + static_cast<std::size_t>(i)];
    if (f == 0.0 && ki < pivot_key_[static_cast<std::size_t>(s)] && kj < pivot_key_[static_cast<std::size_t>(s)])
      continue;
    x = x - f * q_[static_cast<std::size_t>(j) * depth_ + static_cast<std::size_t>(s)];
  }
  return x;
}

double FastStore::diagonal(int L) {
  const int c = slot_[static_cast<std::size_t>(L)];
  const auto u = static_cast<std::size_t>(c);
  if (diag_epoch_[u] != epoch_) {
    diag_epoch_[u] = epoch_;
    diag_upto_[u] = 0;
    diag_[u] = at(c, c);
  }
  // The eliminations not yet applied to it, in order.
  double x = diag_[u];
  const double kc = key_[c];
  for (int s = diag_upto_[u]; s < np_; ++s) {
    const double f = f_[static_cast<std::size_t>(s) * ld_ + u];
    if (f == 0.0 && kc < pivot_key_[static_cast<std::size_t>(s)]) continue;
    x = x - f * q_[u * depth_ + static_cast<std::size_t>(s)];
  }
  diag_[u] = x;
  diag_upto_[u] = np_;
  return x;
}

void FastStore::unit_row(int L, int nfront) {
  if (np_ > 0) flush();
  const int r = slot_[static_cast<std::size_t>(L)];
  for (int I = 1; I <= nfront; ++I) at(r, slot_[static_cast<std::size_t>(I)]) = 0.0;
  at(r, r) = 1.0;
  diag_epoch_[static_cast<std::size_t>(r)] = -1;
}

void FastStore::eliminate(int nfront, int p, double pivot, Table1<double>& QQ, Table1<double>& PVKOL) {
  const int sp = slot_[static_cast<std::size_t>(p)];
  const auto t = static_cast<std::size_t>(np_);
  double* f = f_.get() + t * ld_;
  // The pivot column, up to date: the multipliers of this elimination.
  for (int L = 1; L <= nfront; ++L) {
    const int i = slot_[static_cast<std::size_t>(L)];
    const double x = current(i, sp, np_);
    PVKOL(L) = x;
    f[i] = x;
  }
  // The pivot row, up to date and normalised.
  for (int L = 1; L <= nfront; ++L) {
    const int j = slot_[static_cast<std::size_t>(L)];
    const double x = current(sp, j, np_) / pivot;
    QQ(L) = x;
    q_[static_cast<std::size_t>(j) * depth_ + t] = x;
  }
  pivot_key_[t] = key_[sp];
  ++np_;

  // The pivot's slot leaves the front; the positions behind it move up.
  alive_[sp] = 0;
  free_.push_back(sp);
  std::push_heap(free_.begin(), free_.end(), std::greater<int>());
  for (int L = p; L < nfront; ++L) slot_[static_cast<std::size_t>(L)] = slot_[static_cast<std::size_t>(L) + 1];
  if (np_ == depth_) flush();
}

void FastStore::flush() {
  if (np_ == 0) return;
  // The columns in the front: every slot in use.
  cols_.clear();
  for (int s = 0; s < hw_; ++s)
    if (alive_[s] != 0) cols_.push_back(s);
  Panel P;
  P.np = np_;
  P.depth = depth_;
  P.ld = ld_;
  P.f = f_.get();
  P.q = q_.get();
  P.pivot_key = pivot_key_.data();
  P.key = key_.get();
  P.alive = alive_.get();
  const int ncols = static_cast<int>(cols_.size());
  const double work = static_cast<double>(ncols) * rows_ * np_;
  int chunks = 1;
  if (work >= kThreadedWork) chunks = std::min(pool_.threads() * 4, (ncols + 3) / 4);
  if (chunks <= 1) {
    update_columns(M_.get(), rows_, cols_.data(), ncols, P);
  } else {
    // Contiguous column blocks of whole groups of four.
    const int groups = (ncols + 3) / 4;
    pool_.run(chunks, [&](int c) {
      const int g0 = static_cast<int>(static_cast<long>(groups) * c / chunks);
      const int g1 = static_cast<int>(static_cast<long>(groups) * (c + 1) / chunks);
      const int first = 4 * g0, last = std::min(ncols, 4 * g1);
      if (last > first) update_columns(M_.get(), rows_, cols_.data() + first, last - first, P);
    });
  }
  np_ = 0;
  ++epoch_;
}

}  // namespace uvwp::frontal
