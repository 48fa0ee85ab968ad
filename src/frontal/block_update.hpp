// The delayed update of the front: the eliminations of a panel applied to
// whole columns of the front at once. For every entry (i, j) and every
// elimination s of the panel, in order,
//   x = x - f_s(i) * q_s(j)   (a product rounded, then a difference)
// except where the one-at-a-time elimination leaves the entry alone: f_s(i)
// is 0 and both i and j stand before the pivot of s in the front. An entry
// whose row or column holds values from elimination t on (the row or column
// joined the front then, or was set then) receives only s >= t.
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
};

// Eliminations a panel may hold: the bits of the marks.
constexpr int kMarkWords = 2;
constexpr int kMostEliminations = 64 * kMarkWords;

// Sets bit s of the marks of each block of 8 rows in 0..rows-1 where
// elimination s (its multipliers and pivot key in the panel) calls for it.
void mark_zero_multipliers(int rows, const Panel& panel, int s, std::uint64_t* zero_before);

// Updates rows 0..rows-1 (rows a multiple of 8) of the columns cols[0..ncols-1]
// of the front M (column j at M + j * ld). Rows not alive become 0. `scratch`
// holds ncols * depth reals for the pivot rows' entries of these columns.
void update_columns(double* M, int rows, const int* cols, int ncols, const Panel& panel, double* scratch);

// Column j of the front up to date, into out[0..rows-1]: each entry from the
// first elimination its row and column receive.
void sync_column(const double* M, int rows, int j, const Panel& panel, double* out);
// Row i likewise: row[0..cols-1] holds the stored entries (i, j) and
// receives them up to date.
void sync_row(double* row, int cols, int i, const Panel& panel);

// Whether the processor runs the AVX2 version (chosen once, at run time).
bool update_uses_avx2();
// Makes every update take the plain version (true) or the one chosen at run
// time (false), so that both can be checked on one machine.
void use_plain_update(bool plain);

}  // namespace uvwp::frontal
