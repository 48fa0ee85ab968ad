// The delayed update of the front: the eliminations of a panel applied to
// whole columns of the front at once. For every entry (i, j) and every
// elimination s of the panel, in order,
//   x = x - f_s(i) * q_s(j)   (a product rounded, then a difference)
// except where the one-at-a-time elimination leaves the entry alone: f_s(i)
// is 0 and both i and j stand before the pivot of s in the front. An entry
// whose row or column holds values from elimination t on (the row or column
// joined the front then, or was set then) receives only s >= t.
//
// A dense panel takes the multiply-subtract everywhere. That gives the same
// bits: no entry of the front is ever -0 (the front starts at +0, and a sum or
// difference is -0 only when its first operand is), so x - (+-0) = x; and
// where an entry is to be left alone one factor is +0 (f_s(i) = 0; the store
// sets f_s(i) = 0 for s before its row's start and q_s(j) = 0 for s before its
// column's start) and the other finite, which the store checks, so the product
// is +-0.
#pragma once

#include <cstdint>

namespace uvwp::frontal {

struct Panel {
  int np = 0;                            // eliminations held
  int depth = 0;                         // capacity: eliminations a panel holds
  int ld = 0;                            // slots per column of the front and of f
  const double* f = nullptr;             // f_s(i) at [s * ld + i]: the multipliers of elimination s
  const double* q = nullptr;             // q_s(j) at [s * ld + j]: the normalised pivot rows
  const double* pivot_key = nullptr;     // order key of the pivot of s
  const double* key = nullptr;           // order key of each slot: front order
  const std::uint64_t* alive = nullptr;  // all ones for a slot in the front, else 0
  const double* row_from = nullptr;      // first elimination each row receives
  const double* col_from = nullptr;      // first elimination each column receives
  const double* chunk_from = nullptr;    // the largest row_from of each block of 8 rows
  // Per block of 8 rows, kMarkWords words from [block * kMarkWords]: bit s
  // set when some row of the block has f_s = 0 and stands before the pivot of s.
  const std::uint64_t* zero_before = nullptr;
  // Every f and q of the panel finite, f_s = 0 and q_s = 0 before the start of
  // a row or column: the panel may be applied as a plain product.
  bool dense = false;
};

// Eliminations a panel may hold: the bits of the marks.
constexpr int kMarkWords = 2;
constexpr int kMostEliminations = 64 * kMarkWords;

// Sets bit s of the marks of each block of 8 rows in 0..rows-1 where
// elimination s (its multipliers and pivot key in the panel) calls for it.
void mark_zero_multipliers(int rows, const Panel& panel, int s, std::uint64_t* zero_before);

// Updates rows 0..rows-1 (rows a multiple of 8) of the columns cols[0..ncols-1]
// of the front M (column j at M + j * ld). Rows not alive become 0. `scratch`
// holds (ncols + kUpdateScratch) * depth reals for the pivot rows' entries of
// these columns.
constexpr int kUpdateScratch = 16;
void update_columns(double* M, int rows, const int* cols, int ncols, const Panel& panel, double* scratch);

// The columns the update takes together for the panel: a split of the
// columns over threads keeps such groups whole.
int update_group(const Panel& panel);

// Column j of the front up to date, into out[0..rows-1]: each entry (i, j)
// from the first elimination its row and column receive, and not before
// start[i] (the entries an element added to during the panel).
void sync_column(const double* M, int rows, int j, const Panel& panel, const double* start, double* out);
// Row i likewise: row[0..cols-1] holds the stored entries (i, j) and
// receives them up to date, each not before start[j].
void sync_row(double* row, int cols, int i, const Panel& panel, const double* start);

// Entries (slots[a], slots[b]) of the front, a, b < n, held in x[b * n8 + a]
// (n8: n rounded up to a multiple of 8; rows n..n8-1 hold 0 and start 0), each
// standing from elimination start[b * n8 + a], brought to the panel's end.
// For dense panels only. scratch: 2 * n8 * depth reals.
void settle_block(double* x, const double* start, const int* slots, int n, const Panel& panel,
                  double* scratch);

// The instruction sets of the update's versions.
enum class UpdateIsa { plain, avx2, avx512 };
// The best the processor runs (found once, at run time).
UpdateIsa best_update_isa();
// Makes the updates take the given instruction set (at most the best) and
// apply dense panels as such (dense) or as the others, so that every version
// can be checked on one machine.
void use_update(UpdateIsa isa, bool dense);
// The instruction set the updates take now, and whether dense panels are used.
UpdateIsa update_isa();
bool dense_updates();
const char* isa_name(UpdateIsa isa);

}  // namespace uvwp::frontal
