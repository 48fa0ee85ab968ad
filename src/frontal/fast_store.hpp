// The fast front store. Each equation of the front keeps one physical slot
// (row and column of the slot matrix) from its assembly to its elimination, so
// an elimination moves no data: the logical positions map to slots. The
// eliminations of one assembly step are gathered in a panel: the pivot's row
// and column are brought up to date when it is chosen, the candidates'
// diagonals as the pivot search reads them, and the rest of the front receives
// the panel as one blocked update, split over threads by columns. Every entry
// receives the products of the one-at-a-time elimination, in its order and
// with its roundings, so the bits do not depend on the blocking nor on the
// number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frontal/front_store.hpp"
#include "frontal/thread_pool.hpp"

namespace uvwp::frontal {

class FastStore final : public FrontStore {
 public:
  // nmax: the front capacity; threads >= 1.
  FastStore(int nmax, int threads);
  ~FastStore() override;

  void reset() override;
  void open(int L) override;
  void assemble(int k, const Table1<int>& LDEST, const Table2<double>& A) override;
  double diagonal(int L) override;
  void unit_row(int L, int nfront) override;
  void eliminate(int nfront, int p, double pivot, Table1<double>& QQ, Table1<double>& PVKOL) override;
  void settle() override { flush(); }

  // The largest number of slots used since the last reset.
  int slots_used() const { return hw_; }

 private:
  struct Aligned {
    void operator()(void* p) const;
  };
  using Block = std::unique_ptr<double[], Aligned>;

  double& at(int i, int j) { return M_[static_cast<std::size_t>(j) * ld_ + static_cast<std::size_t>(i)]; }
  // The entry (i, j) of the slot matrix with the panel's first `upto` eliminations applied.
  double current(int i, int j, int upto) const;
  void flush();
  void grow_to(int rows);

  int nmax_;
  int ld_;       // slots per column, a multiple of 8
  int depth_;    // eliminations a panel holds
  Block M_;      // the slot matrix, ld_ x ld_
  Block f_;      // panel multipliers, depth_ x ld_
  Block q_;      // panel pivot rows, ld_ x depth_
  Block key_;    // front-order key of each slot
  std::vector<double> pivot_key_;
  std::unique_ptr<std::uint64_t[], Aligned> alive_;

  std::vector<int> slot_;        // slot of each logical position 1..nfront
  std::vector<int> free_;        // free slots below hw_, a heap with the lowest on top
  int hw_ = 0;                   // slots in use or used: 0..hw_-1
  int rows_ = 0;                 // hw_ rounded up to a multiple of 8
  double next_key_ = 0.0;
  int np_ = 0;                   // eliminations in the panel

  // Candidates' diagonals as far as the panel has been applied to them.
  std::vector<double> diag_;
  std::vector<int> diag_upto_;
  std::vector<long> diag_epoch_;
  long epoch_ = 0;

  std::vector<int> cols_;        // the columns a flush updates
  ThreadPool pool_;
};

}  // namespace uvwp::frontal
