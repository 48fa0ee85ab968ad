// The fast front store. Each equation of the front keeps one physical slot
// (row and column of the slot matrix) from its assembly to its elimination, so
// an elimination moves no data: the logical positions map to slots.
//
// Eliminations are gathered in a panel that spans several elements: the
// pivot's row and column are brought up to date when it is chosen, the
// candidates' diagonals as the pivot search reads them, the entries an element
// adds to as it is assembled, and the rest of the front receives the whole
// panel at once, as a blocked update split over threads by columns. Each entry
// remembers from which elimination of the panel on its stored value stands
// (by its row, its column or its last assembly) and receives the products of
// the one-at-a-time elimination from there, in order and with the same
// roundings, so the bits depend neither on the blocking nor on the threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "frontal/block_update.hpp"
#include "frontal/front_store.hpp"
#include "frontal/thread_pool.hpp"

namespace uvwp::frontal {

class FastStore final : public FrontStore {
 public:
  // nmax: the front capacity; threads >= 1; panel: the eliminations a panel
  // holds, at most 128 (0: the default, 32).
  FastStore(int nmax, int threads, int panel = 0);
  ~FastStore() override;

  void reset() override;
  void open(int L) override;
  void assemble(int k, const Table1<int>& LDEST, const Table2<double>& A) override;
  double diagonal(int L) override;
  void unit_row(int L, int nfront) override;
  void eliminate(int nfront, int p, double pivot, Table1<double>& QQ, Table1<double>& PVKOL) override;
  void settle() override {}
  void expect_width(int width) override;

 private:
  struct Aligned {
    void operator()(void* p) const;
  };
  using Block = std::unique_ptr<double[], Aligned>;
  // A 64-byte aligned scratch area that grows as needed.
  struct Scratch {
    Block data;
    std::size_t size = 0;
    double* get(std::size_t n);
  };

  // The elements assembled while the panel is open: when, and their slots.
  struct Assembly {
    int time;
    int first, count;  // in assembly_slots_
  };
  struct Exception {
    int i, j, from;
    double value;
  };

  double& at(int i, int j) { return M_[static_cast<std::size_t>(j) * ld_ + static_cast<std::size_t>(i)]; }
  // Marks, for row i, the elimination from which each entry (i, j) stands
  // because of an assembly: from_of(j) after this call.
  // The slots marked are listed in marked_.
  void mark_assembled(int i);
  int assembled_from(int j) const {
    return mark_[static_cast<std::size_t>(j)] == stamp_ ? mark_from_[static_cast<std::size_t>(j)] : 0;
  }
  // The entry (i, j) brought from elimination `from` up to the panel's end.
  double current(int i, int j, int from) const;
  void flush();
  // With the panel empty: when many slots below the high-water mark are free,
  // the front's equations move to the lowest slots.
  void compact();
  // The entries of the assemblies of a dense panel: copied before the blocked
  // update (keep), brought up to date from their assembly in the copies,
  // which the update does not touch (settle), put back after it (put).
  void keep_assembled();
  void settle_assembled();
  void put_assembled();
  void grow_to(int rows);
  // Room for `ld` slots; the slots in use keep their values.
  // Grows the tables to the leading dimension ld; a MemoryError names the
  // front when they cannot be had.
  void resize(int ld);
  void grow(int ld);
  Panel panel() const;
  // The threads a flush of `work` multiply-subtract pairs takes.
  int flush_threads(double work) const;

  int nmax_;
  int ld_ = 0;  // slots per column, a multiple of 8
  int depth_;   // eliminations a panel holds
  Block M_;     // the slot matrix, ld_ x ld_
  Block f_;     // panel multipliers f_s(i) at [s * ld_ + i]
  Block q_;     // panel pivot rows q_s(j) at [s * ld_ + j]
  // The next panel's, with threads: the threads of a flush read f_ and q_,
  // so the next panel writes where they did not read last.
  Block f_next_, q_next_;
  Block key_;       // front-order key of each slot
  Block row_from_;  // first elimination of the panel each row's values receive
  Block col_from_;  // the same for each column
  Block work_;      // the pivot's row or column being brought up to date
  Block start_;     // per slot: where an entry of the pivot's row or column starts, else 0
  std::vector<double> chunk_from_;
  std::vector<std::uint64_t> zero_before_;
  std::vector<double> qpack_;  // pivot-row entries packed by column for a flush
  std::vector<double> pivot_key_;
  std::unique_ptr<std::uint64_t[], Aligned> alive_;

  std::vector<int> slot_;   // slot of each logical position 1..nfront
  std::vector<int> free_;   // free slots below hw_, a heap with the lowest on top
  std::vector<int> freed_;  // slots eliminated in the open panel: free after its flush
  int hw_ = 0;              // slots in use or used: 0..hw_-1
  int width_ = 0;           // equations in the front
  std::vector<int> moved_to_;
  int rows_ = 0;  // hw_ rounded up to a multiple of 8
  double next_key_ = 0.0;
  int np_ = 0;           // eliminations in the panel
  bool finite_ = true;   // every multiplier and pivot-row entry of the panel finite
  int marked_upto_ = 0;  // eliminations whose zero-rule marks are set: all once the panel is not dense

  std::vector<Assembly> assemblies_;
  std::vector<int> assembly_slots_;
  std::vector<std::vector<int>> slot_assemblies_;  // per slot: its assemblies in the panel, in order
  std::vector<int> touched_;                       // slots with assemblies in the panel
  std::vector<long> mark_;
  std::vector<int> mark_from_;
  std::vector<int> marked_;
  long stamp_ = 0;
  std::vector<Exception> exceptions_;
  // A dense panel's assembled entries, by element: their values and starts.
  Scratch block_x_, block_start_, block_work_;
  std::vector<std::size_t> block_at_;  // where each assembly's copy starts in block_x_

  // Candidates' diagonals as far as the panel has been applied to them.
  std::vector<double> diag_;
  std::vector<int> diag_upto_;
  std::vector<long> diag_epoch_;
  long epoch_ = 0;

  std::vector<int> cols_;  // the columns a flush updates
  // The panel's threads woken; when the panel began.
  bool woken_ = false;
  std::chrono::steady_clock::time_point panel_start_{};
  ThreadPool pool_;
};

}  // namespace uvwp::frontal
