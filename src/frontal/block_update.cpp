/*
 * Subtracts the stored eliminations of a Panel, each a column of multipliers f and a pivot row q,
 * from parts of a column-major matrix: whole columns (update_columns), one column copied out
 * (sync_column), one row in place (sync_row), or a small gathered block (settle_block). These
 * entry points choose plain C++, AVX2 or AVX-512 kernels from one process-wide setting and from
 * panel.dense. Eliminations are applied in rising order s, each product subtracted on its own, so
 * the order of rounding matches the scalar loops. Non-dense kernels also honour the starts of rows
 * and columns and the zero-multiplier rule, for which mark_zero_multipliers must have recorded its
 * bits beforehand.
 */
#include "frontal/block_update.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace uvwp::frontal {

namespace {

// Both factors are widened before the product, so an offset such as column times leading dimension
// cannot overflow int.
std::size_t at(int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); }

// The first marked elimination from s on, or `end`.
int next_marked(const std::uint64_t* bits, int s, int end) {
  // Scans 64 marks per word. In the first word the bits below s are shifted out, so the count of
  // trailing zeros is a distance from s: with s = 70 and bit 75 set, word 1 is shifted by 6, the
  // lowest set bit is then 5, and 70 + 5 = 75.
  for (int w = s >> 6; w < kMarkWords && (w << 6) < end; ++w) {
    const std::uint64_t ahead = (w == (s >> 6)) ? bits[w] >> (s & 63) : bits[w];
    if (ahead != 0) {
      const int at_bit = (w == (s >> 6) ? s : (w << 6)) + __builtin_ctzll(ahead);
      // A word may hold marks at or beyond end; they count as none found.
      return at_bit < end ? at_bit : end;
    }
  }
  return end;
}
bool marked(const std::uint64_t* bits, int s) { return ((bits[s >> 6] >> (s & 63)) & 1) != 0; }

// The scalar form of the update, which spells out the rules the vector kernels follow. Entry (i,
// j) lies at M[j * ld + i], the multiplier of row i in elimination s at f[s * ld + i], and the
// pivot-row entry of column j at q[s * ld + j]. An entry takes part from the later of its row's
// and its column's start.
void update_plain(double* M, int rows, const int* cols, int ncols, const Panel& P) {
  for (int c = 0; c < ncols; ++c) {
    const int j = cols[c];
    double* col = M + at(j, P.ld);
    const double* q = P.q + j;
    const double kj = P.key[j];
    const int from = static_cast<int>(P.col_from[j]);
    for (int i = 0; i < rows; ++i) {
      double x = col[i];
      for (int s = from; s < P.np; ++s) {
        if (s < P.row_from[i]) continue;
        const double f = P.f[at(s, P.ld) + static_cast<std::size_t>(i)];
        // A zero multiplier is skipped when both row and column come before the pivot by key. The
        // subtraction is not quite neutral: -0.0 minus a product of -0.0 gives +0.0, and 0 times
        // an infinite q gives NaN, so skipping keeps the entry's bits.
        if (f == 0.0 && P.key[i] < P.pivot_key[s] && kj < P.pivot_key[s]) continue;
        x = x - f * q[at(s, P.ld)];
      }
      // Rows that are no longer alive are cleared whatever the loop computed for them.
      col[i] = P.alive[i] != 0 ? x : 0.0;
    }
  }
}

// Brings column j up to elimination np without changing M: the result goes to out. start[i] is the
// first elimination not yet contained in entry i, so entries already partly updated are not
// updated twice. Unlike update_plain, it does not consult alive.
void sync_column_plain(const double* M, int rows, int j, const Panel& P, const double* start, double* out) {
  const double* col = M + at(j, P.ld);
  const double kj = P.key[j];
  for (int i = 0; i < rows; ++i) {
    double x = col[i];
    for (int s = static_cast<int>(P.col_from[j]); s < P.np; ++s) {
      if (s < P.row_from[i] || s < start[i]) continue;
      const double f = P.f[at(s, P.ld) + static_cast<std::size_t>(i)];
      if (f == 0.0 && P.key[i] < P.pivot_key[s] && kj < P.pivot_key[s]) continue;
      x = x - f * P.q[at(s, P.ld) + static_cast<std::size_t>(j)];
    }
    out[i] = x;
  }
}

// The row counterpart of sync_column_plain. The row is held contiguously, indexed by column, and
// is overwritten; start[j] belongs to column j here.
void sync_row_plain(double* row, int cols, int i, const Panel& P, const double* start) {
  const double ki = P.key[i];
  for (int j = 0; j < cols; ++j) {
    double x = row[j];
    for (int s = static_cast<int>(P.row_from[i]); s < P.np; ++s) {
      if (s < P.col_from[j] || s < start[j]) continue;
      const double f = P.f[at(s, P.ld) + static_cast<std::size_t>(i)];
      if (f == 0.0 && ki < P.pivot_key[s] && P.key[j] < P.pivot_key[s]) continue;
      x = x - f * P.q[at(s, P.ld) + static_cast<std::size_t>(j)];
    }
    row[j] = x;
  }
}

// The latest start of 8 entries.
int latest_of_8(const double* start) {
  double m = start[0];
  // The starts are kept as doubles so that they can be compared in the same vector lanes as the
  // reals; the maximum converts back to an elimination index.
  for (int k = 1; k < 8; ++k) m = std::max(m, start[k]);
  return static_cast<int>(m);
}

#if defined(__x86_64__)
// Blocks of 32 rows, whose multipliers stay in the first-level cache, by groups
// of four columns, whose pivot-row entries are packed side by side; eight rows
// by four columns at a time, the 32 entries held in registers. An elimination
// takes the plain multiply-subtract unless some of the eight rows has f = 0
// before the pivot, or values that start later, or a column starts later: then
// the entries that must keep their values are blended back.
__attribute__((target("avx2"))) void update_avx2(double* M, int rows, const int* cols, int ncols,
                                                 const Panel& P, double* qpack) {
  const __m256d zero = _mm256_setzero_pd();
  const std::size_t ld = static_cast<std::size_t>(P.ld);
  // Spacing by depth gives a column's pivot-row entries consecutive addresses, where in q they are
  // ld apart. The scratch must hold ncols * depth reals, and np may not exceed depth.
  const std::size_t depth = static_cast<std::size_t>(P.depth);
  // The pivot rows' entries of each column, by column: [c * depth + s].
  for (int c = 0; c < ncols; ++c)
    for (int s = 0; s < P.np; ++s)
      qpack[at(c, P.depth) + static_cast<std::size_t>(s)] =
          P.q[at(s, P.ld) + static_cast<std::size_t>(cols[c])];
  // Rows are processed in whole groups of 8 with aligned loads, so rows must be a multiple of 8
  // and the columns of M, f, key, row_from and alive must be 32-byte aligned at such rows.
  constexpr int kRowBlock = 32;
  for (int i0 = 0; i0 < rows; i0 += kRowBlock) {
    const int i1 = i0 + kRowBlock < rows ? i0 + kRowBlock : rows;
    for (int c0 = 0; c0 < ncols; c0 += 4) {
      const int nc = ncols - c0 < 4 ? ncols - c0 : 4;
      int from[4];
      double kj[4];
      double* col[4];
      const double* qc[4];
      int first = P.np, last_from = 0;
      for (int c = 0; c < 4; ++c) {
        // A last group of fewer than four columns fills the free places with its first column, so
        // that the loads stay valid. With ncols = 6 the second group has nc = 2, and places 2 and
        // 3 repeat column c0; their registers are not stored.
        const int cc = c0 + (c < nc ? c : 0);
        const int j = cols[cc];
        col[c] = M + at(j, P.ld);
        qc[c] = qpack + at(cc, P.depth);
        kj[c] = P.key[j];
        // A filler place starts at np, so the keeping step passes it by. This also raises
        // last_from to np, which sends a short group through the keeping step for its whole range
        // instead of the plain loop.
        from[c] = c < nc ? static_cast<int>(P.col_from[j]) : P.np;
        if (from[c] < first) first = from[c];
        if (from[c] > last_from) last_from = from[c];
      }
      for (int i = i0; i < i1; i += 8) {
        __m256d x00 = _mm256_load_pd(col[0] + i), x01 = _mm256_load_pd(col[0] + i + 4);
        __m256d x10 = _mm256_load_pd(col[1] + i), x11 = _mm256_load_pd(col[1] + i + 4);
        __m256d x20 = _mm256_load_pd(col[2] + i), x21 = _mm256_load_pd(col[2] + i + 4);
        __m256d x30 = _mm256_load_pd(col[3] + i), x31 = _mm256_load_pd(col[3] + i + 4);
        // Up to `plain` some eliminations may need blends; from there on only
        // those whose bit is set in zb.
        const int chunk_from = static_cast<int>(P.chunk_from[i / 8]);
        // The plain loop looks at neither row_from nor from[c], so it may begin only once the four
        // columns and the eight rows have started. chunk_from must therefore be no smaller than
        // the largest row_from of its eight rows.
        const int plain = std::max(last_from, chunk_from);
        const std::uint64_t* zb = P.zero_before + at(i / 8, kMarkWords);
        const double* fp = P.f + at(first, P.ld) + static_cast<std::size_t>(i);
        int s = first;
        // Alternates between a run of plain eliminations and a single keeping one. With first = 0,
        // plain = 3, np = 32 and a mark at 10, eliminations 0 to 2 keep, 3 to 9 run plain, 10
        // keeps, and 11 to 31 run plain.
        for (;;) {
          int stop = P.np;
          if (s >= plain) {
            // The marks are searched again after each keeping step, so a run stops right before
            // the next elimination that needs care.
            stop = next_marked(zb, s, P.np);
            for (; s < stop; ++s, fp += ld) {
              const __m256d f0 = _mm256_load_pd(fp), f1 = _mm256_load_pd(fp + 4);
              const __m256d q0 = _mm256_broadcast_sd(qc[0] + s);
              x00 = _mm256_sub_pd(x00, _mm256_mul_pd(f0, q0));
              x01 = _mm256_sub_pd(x01, _mm256_mul_pd(f1, q0));
              const __m256d q1 = _mm256_broadcast_sd(qc[1] + s);
              x10 = _mm256_sub_pd(x10, _mm256_mul_pd(f0, q1));
              x11 = _mm256_sub_pd(x11, _mm256_mul_pd(f1, q1));
              const __m256d q2 = _mm256_broadcast_sd(qc[2] + s);
              x20 = _mm256_sub_pd(x20, _mm256_mul_pd(f0, q2));
              x21 = _mm256_sub_pd(x21, _mm256_mul_pd(f1, q2));
              const __m256d q3 = _mm256_broadcast_sd(qc[3] + s);
              x30 = _mm256_sub_pd(x30, _mm256_mul_pd(f0, q3));
              x31 = _mm256_sub_pd(x31, _mm256_mul_pd(f1, q3));
            }
          }
          // fp has moved along with s, so past this test it points at the multipliers of
          // elimination s.
          if (s >= P.np) break;
          // Rows that stand before the pivot with f = 0, rows whose values
          // start after s: they keep their entries.
          const __m256d f0 = _mm256_load_pd(fp), f1 = _mm256_load_pd(fp + 4);
          const __m256d kp = _mm256_broadcast_sd(P.pivot_key + s);
          const __m256d ki0 = _mm256_load_pd(P.key + i), ki1 = _mm256_load_pd(P.key + i + 4);
          const __m256d z0 =
              _mm256_and_pd(_mm256_cmp_pd(f0, zero, _CMP_EQ_OQ), _mm256_cmp_pd(ki0, kp, _CMP_LT_OQ));
          const __m256d z1 =
              _mm256_and_pd(_mm256_cmp_pd(f1, zero, _CMP_EQ_OQ), _mm256_cmp_pd(ki1, kp, _CMP_LT_OQ));
          const __m256d sv = _mm256_set1_pd(static_cast<double>(s));
          // Set where the row starts after s. This holds whatever the column, while the zero masks
          // above count only for columns before the pivot.
          const __m256d r0 = _mm256_cmp_pd(_mm256_load_pd(P.row_from + i), sv, _CMP_GT_OQ);
          const __m256d r1 = _mm256_cmp_pd(_mm256_load_pd(P.row_from + i + 4), sv, _CMP_GT_OQ);
// Computes the updated values for all four lanes, then blendv takes the old value back where the
// mask is set. The zero mask joins in only if the column's key is also before the pivot, which
// completes the three-part test of update_plain.
#define UVWP_KEEPING_STEP(a, b, c)                                     \
  if (s >= from[c]) {                                                  \
    const __m256d qs = _mm256_broadcast_sd(qc[c] + s);                 \
    const __m256d n0 = _mm256_sub_pd(a, _mm256_mul_pd(f0, qs));        \
    const __m256d n1 = _mm256_sub_pd(b, _mm256_mul_pd(f1, qs));        \
    const bool before = kj[c] < P.pivot_key[s];                        \
    (a) = _mm256_blendv_pd(n0, a, before ? _mm256_or_pd(z0, r0) : r0); \
    (b) = _mm256_blendv_pd(n1, b, before ? _mm256_or_pd(z1, r1) : r1); \
  }
          UVWP_KEEPING_STEP(x00, x01, 0)
          UVWP_KEEPING_STEP(x10, x11, 1)
          UVWP_KEEPING_STEP(x20, x21, 2)
          UVWP_KEEPING_STEP(x30, x31, 3)
#undef UVWP_KEEPING_STEP
          ++s;
          fp += ld;
        }
        // The stored values are ANDed with alive, so an alive row needs all 64 bits set and a dead
        // one needs 0. update_plain merely tests for nonzero, so another nonzero value would work
        // there and corrupt the reals here.
        const __m256d a0 =
            _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(P.alive + i)));
        const __m256d a1 =
            _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(P.alive + i + 4)));
        _mm256_store_pd(col[0] + i, _mm256_and_pd(x00, a0));
        _mm256_store_pd(col[0] + i + 4, _mm256_and_pd(x01, a1));
        // Only real columns are written. A filler holds the first column's values without their
        // updates, and storing it would undo the store above.
        if (nc > 1) {
          _mm256_store_pd(col[1] + i, _mm256_and_pd(x10, a0));
          _mm256_store_pd(col[1] + i + 4, _mm256_and_pd(x11, a1));
        }
        if (nc > 2) {
          _mm256_store_pd(col[2] + i, _mm256_and_pd(x20, a0));
          _mm256_store_pd(col[2] + i + 4, _mm256_and_pd(x21, a1));
        }
        if (nc > 3) {
          _mm256_store_pd(col[3] + i, _mm256_and_pd(x30, a0));
          _mm256_store_pd(col[3] + i + 4, _mm256_and_pd(x31, a1));
        }
      }
    }
  }
  (void)depth;
}

// The pivot's column: eight rows at a time, plain where the bits allow.
__attribute__((target("avx2"))) void sync_column_avx2(const double* M, int rows, int j, const Panel& P,
                                                      const double* start, double* out) {
  // Same result as sync_column_plain, in groups of 8 rows; rows must be a multiple of 8, and start
  // and out need the same 32-byte alignment as the column.
  const double* col = M + at(j, P.ld);
  const double kj = P.key[j];
  const __m256d zero = _mm256_setzero_pd();
  const std::size_t ld = static_cast<std::size_t>(P.ld);
  const int from = static_cast<int>(P.col_from[j]);
  for (int i = 0; i < rows; i += 8) {
    __m256d x0 = _mm256_load_pd(col + i), x1 = _mm256_load_pd(col + i + 4);
    // A dense panel's multipliers are 0 before their row's start.
    const bool dense = P.dense;
    // In the plain loop neither the rows' own starts nor those in start are tested, so it waits
    // for the latest of them. A dense panel may ignore the rows' starts, because products with its
    // zero multipliers subtract nothing.
    const int plain =
        std::max({from, dense ? 0 : static_cast<int>(P.chunk_from[i / 8]), latest_of_8(start + i)});
    const std::uint64_t* zb = P.zero_before + at(i / 8, kMarkWords);
    const double* fp = P.f + at(from, P.ld) + static_cast<std::size_t>(i);
    const double* qp = P.q + at(from, P.ld) + static_cast<std::size_t>(j);
    int s = from;
    for (;;) {
      int stop = P.np;
      if (s >= plain) {
        // Dense panels do not use the zero rule, so their marks are not read and the run goes
        // straight to np.
        if (!dense) stop = next_marked(zb, s, P.np);
        for (; s < stop; ++s, fp += ld, qp += ld) {
          const __m256d qs = _mm256_broadcast_sd(qp);
          x0 = _mm256_sub_pd(x0, _mm256_mul_pd(_mm256_load_pd(fp), qs));
          x1 = _mm256_sub_pd(x1, _mm256_mul_pd(_mm256_load_pd(fp + 4), qs));
        }
      }
      if (s >= P.np) break;
      const __m256d f0 = _mm256_load_pd(fp), f1 = _mm256_load_pd(fp + 4);
      const __m256d qs = _mm256_broadcast_sd(qp);
      const __m256d sv = _mm256_set1_pd(static_cast<double>(s));
      // A lane keeps its value while its row has not started or while the entry already contains
      // elimination s.
      __m256d k0 = _mm256_or_pd(_mm256_cmp_pd(_mm256_load_pd(P.row_from + i), sv, _CMP_GT_OQ),
                                _mm256_cmp_pd(_mm256_load_pd(start + i), sv, _CMP_GT_OQ));
      __m256d k1 = _mm256_or_pd(_mm256_cmp_pd(_mm256_load_pd(P.row_from + i + 4), sv, _CMP_GT_OQ),
                                _mm256_cmp_pd(_mm256_load_pd(start + i + 4), sv, _CMP_GT_OQ));
      // The column's key is one value for all lanes, so it is tested once as a scalar before the
      // row masks are built.
      if (!dense && kj < P.pivot_key[s]) {
        const __m256d kp = _mm256_broadcast_sd(P.pivot_key + s);
        k0 = _mm256_or_pd(k0, _mm256_and_pd(_mm256_cmp_pd(f0, zero, _CMP_EQ_OQ),
                                            _mm256_cmp_pd(_mm256_load_pd(P.key + i), kp, _CMP_LT_OQ)));
        k1 = _mm256_or_pd(k1, _mm256_and_pd(_mm256_cmp_pd(f1, zero, _CMP_EQ_OQ),
                                            _mm256_cmp_pd(_mm256_load_pd(P.key + i + 4), kp, _CMP_LT_OQ)));
      }
      x0 = _mm256_blendv_pd(_mm256_sub_pd(x0, _mm256_mul_pd(f0, qs)), x0, k0);
      x1 = _mm256_blendv_pd(_mm256_sub_pd(x1, _mm256_mul_pd(f1, qs)), x1, k1);
      ++s;
      fp += ld;
      qp += ld;
    }
    _mm256_store_pd(out + i, x0);
    _mm256_store_pd(out + i + 4, x1);
  }
}

// The pivot's row: eight columns at a time; the eliminations where the row
// has f = 0 before the pivot are marked once.
__attribute__((target("avx2"))) void sync_row_avx2(double* row, int cols, int i, const Panel& P,
                                                   const double* start) {
  const double ki = P.key[i];
  const std::size_t ld = static_cast<std::size_t>(P.ld);
  const int from = static_cast<int>(P.row_from[i]);
  // zero_before is arranged by groups of rows and says only that some row of a group has a zero,
  // so the single row i gets its own exact marks. For a dense panel they stay empty and
  // next_marked returns np.
  std::uint64_t zr[kMarkWords] = {};
  if (!P.dense)
    for (int s = from; s < P.np; ++s)
      if (P.f[at(s, P.ld) + static_cast<std::size_t>(i)] == 0.0 && ki < P.pivot_key[s])
        zr[s >> 6] |= std::uint64_t{1} << (s & 63);
  for (int j = 0; j < cols; j += 8) {
    __m256d x0 = _mm256_load_pd(row + j), x1 = _mm256_load_pd(row + j + 4);
    // A column's values start no later than its row's; a dense panel's
    // pivot-row entries are 0 before their column's start.
    const int plain =
        std::max({from, P.dense ? 0 : static_cast<int>(P.chunk_from[j / 8]), latest_of_8(start + j)});
    // The pointer into f steps down one row, one multiplier per elimination, while qp reads eight
    // neighbouring columns of the pivot row.
    const double* fp = P.f + at(from, P.ld) + static_cast<std::size_t>(i);
    const double* qp = P.q + at(from, P.ld) + static_cast<std::size_t>(j);
    int s = from;
    for (;;) {
      int stop = P.np;
      if (s >= plain) {
        stop = next_marked(zr, s, P.np);
        for (; s < stop; ++s, fp += ld, qp += ld) {
          const __m256d f = _mm256_broadcast_sd(fp);
          x0 = _mm256_sub_pd(x0, _mm256_mul_pd(f, _mm256_load_pd(qp)));
          x1 = _mm256_sub_pd(x1, _mm256_mul_pd(f, _mm256_load_pd(qp + 4)));
        }
      }
      if (s >= P.np) break;
      const __m256d f = _mm256_broadcast_sd(fp);
      const __m256d q0 = _mm256_load_pd(qp), q1 = _mm256_load_pd(qp + 4);
      const __m256d sv = _mm256_set1_pd(static_cast<double>(s));
      __m256d k0 = _mm256_or_pd(_mm256_cmp_pd(_mm256_load_pd(P.col_from + j), sv, _CMP_GT_OQ),
                                _mm256_cmp_pd(_mm256_load_pd(start + j), sv, _CMP_GT_OQ));
      __m256d k1 = _mm256_or_pd(_mm256_cmp_pd(_mm256_load_pd(P.col_from + j + 4), sv, _CMP_GT_OQ),
                                _mm256_cmp_pd(_mm256_load_pd(start + j + 4), sv, _CMP_GT_OQ));
      // The mark already covers f = 0 and the row standing before the pivot; what remains to
      // compare is the column's key.
      if (marked(zr, s)) {
        const __m256d kp = _mm256_broadcast_sd(P.pivot_key + s);
        k0 = _mm256_or_pd(k0, _mm256_cmp_pd(_mm256_load_pd(P.key + j), kp, _CMP_LT_OQ));
        k1 = _mm256_or_pd(k1, _mm256_cmp_pd(_mm256_load_pd(P.key + j + 4), kp, _CMP_LT_OQ));
      }
      x0 = _mm256_blendv_pd(_mm256_sub_pd(x0, _mm256_mul_pd(f, q0)), x0, k0);
      x1 = _mm256_blendv_pd(_mm256_sub_pd(x1, _mm256_mul_pd(f, q1)), x1, k1);
      ++s;
      fp += ld;
      qp += ld;
    }
    _mm256_store_pd(row + j, x0);
    _mm256_store_pd(row + j + 4, x1);
  }
}

// Dense panels: every elimination applied to every entry as a plain product,
// in registers, a tile of rows by a group of columns at a time; the group's
// pivot-row entries packed by elimination, [s * NR + c].

// Vectors of 4 (AVX2) or 8 (AVX-512) reals for the dense tiles, in the
// compiler's vector notation: the functions that inline the tiles choose the
// instruction set.
typedef double Vec4 __attribute__((vector_size(32), __may_alias__));
typedef double Vec8 __attribute__((vector_size(64), __may_alias__));
// Integer vectors of the same widths, in which results are masked with alive bit by bit.
typedef std::uint64_t Bits4 __attribute__((vector_size(32), __may_alias__));
typedef std::uint64_t Bits8 __attribute__((vector_size(64), __may_alias__));
// The traits that let one template serve both widths: V holds reals, B the same lanes as bits, W
// the number of lanes.
struct Avx2 {
  using V = Vec4;
  using B = Bits4;
  static constexpr int W = 4;
};
struct Avx512 {
  using V = Vec8;
  using B = Bits8;
  static constexpr int W = 8;
};

// n eliminations applied to a tile of R vectors of rows (from row i) by NR
// columns, in registers: x = x - f * q in order (the product rounded, then the
// difference); rows not alive become 0. fp: the first elimination's
// multipliers of row i, qp: the packed entries.
template <class S, int R, int NR>
__attribute__((always_inline)) inline void tile(double* const* col, std::size_t i, const double* fp,
                                                std::size_t ld, const double* qp, int n,
                                                const std::uint64_t* alive) {
  using V = typename S::V;
  using B = typename S::B;
  constexpr int W = S::W;
  // The running values of the tile stay in this array for the whole depth, so memory is read once
  // before and written once after the n eliminations. NR * R must leave registers free for the R
  // multiplier vectors and the broadcast q.
  V x[NR][R];
#pragma GCC unroll 16
  for (int c = 0; c < NR; ++c)
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) x[c][r] = *reinterpret_cast<const V*>(col[c] + i + W * r);
  // fp moves a full leading dimension to the same rows of the next elimination; qp moves NR, as
  // the entries of the group's columns are packed side by side.
  for (int s = 0; s < n; ++s, fp += ld, qp += NR) {
    V f[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) f[r] = *reinterpret_cast<const V*>(fp + W * r);
#pragma GCC unroll 16
    for (int c = 0; c < NR; ++c) {
      const double q = qp[c];
#pragma GCC unroll 4
      for (int r = 0; r < R; ++r) x[c][r] = x[c][r] - f[r] * q;
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < R; ++r) {
    // As in update_avx2, this needs alive to be all ones or all zeros.
    const B a = *reinterpret_cast<const B*>(alive + i + W * r);
#pragma GCC unroll 16
    for (int c = 0; c < NR; ++c)
      *reinterpret_cast<V*>(col[c] + i + W * r) = reinterpret_cast<V>(reinterpret_cast<B>(x[c][r]) & a);
  }
}

// One group of NR columns: its pivot-row entries packed, [s * NR + c], then
// every tile of rows. A column's entries are 0 before its start, so the group
// may start at the earliest of its columns.
template <class S, int NR>
__attribute__((always_inline)) inline void dense_group(double* M, int rows, const int* cols, const Panel& P,
                                                       double* qpack) {
  double* col[NR];
  // One start serves the whole group, so col_from is not tested inside the tiles. With starts 4, 0
  // and 7 the group begins at 0, and the zeros in q make the extra eliminations subtract zero
  // products.
  int first = P.np;
  for (int c = 0; c < NR; ++c) {
    col[c] = M + at(cols[c], P.ld);
    first = std::min(first, static_cast<int>(P.col_from[cols[c]]));
  }
  // The offsets use s itself, not s - first, so the scratch must have room for np * NR reals even
  // when the group starts late. Each group overwrites the packing of the one before.
  for (int s = first; s < P.np; ++s)
    for (int c = 0; c < NR; ++c)
      qpack[at(s, NR) + static_cast<std::size_t>(c)] = P.q[at(s, P.ld) + static_cast<std::size_t>(cols[c])];
  const std::size_t ld = static_cast<std::size_t>(P.ld);
  const double* qp = qpack + at(first, NR);
  const int n = P.np - first;
  const double* f = P.f + at(first, P.ld);
  // Rows come in multiples of 8: tiles of 16 (AVX-512) or 8 (AVX2) rows.
  constexpr int kTile = 2 * S::W;
  int i = 0;
  // With AVX-512 and 40 rows this makes two tiles of 16 and leaves 8 for the single-vector tile
  // below. With AVX2 the tile is 8 rows, so nothing is left when rows is a multiple of 8.
  for (; i + kTile <= rows; i += kTile)
    tile<S, 2, NR>(col, static_cast<std::size_t>(i), f + i, ld, qp, n, P.alive);
  if (i < rows) tile<S, 1, NR>(col, static_cast<std::size_t>(i), f + i, ld, qp, n, P.alive);
}

template <int NR>
__attribute__((target("avx2"))) void group256(double* M, int rows, const int* cols, const Panel& P,
                                              double* qpack) {
  dense_group<Avx2, NR>(M, rows, cols, P, qpack);
}
template <int NR>
__attribute__((target("avx512f"))) void group512(double* M, int rows, const int* cols, const Panel& P,
                                                 double* qpack) {
  dense_group<Avx512, NR>(M, rows, cols, P, qpack);
}

// Groups of 6 columns (AVX2: 12 accumulators of the 16 registers) or 12
// (AVX-512: 24 of 32); the last group takes what is left.
void update_dense_avx2(double* M, int rows, const int* cols, int ncols, const Panel& P, double* qpack) {
  constexpr int kGroup = 6;
  using Fn = void (*)(double*, int, const int*, const Panel&, double*);
  // The number of columns is a template argument, so each width has its own function, found by
  // index. Entry 0 is a placeholder: inside the loop at least one column is left. With ncols = 14
  // the groups are 6, 6 and 2.
  static constexpr Fn fns[kGroup + 1] = {nullptr,     group256<1>, group256<2>, group256<3>,
                                         group256<4>, group256<5>, group256<6>};
  for (int c0 = 0; c0 < ncols; c0 += kGroup) fns[std::min(kGroup, ncols - c0)](M, rows, cols + c0, P, qpack);
}

void update_dense_avx512(double* M, int rows, const int* cols, int ncols, const Panel& P, double* qpack) {
  constexpr int kGroup = 12;
  using Fn = void (*)(double*, int, const int*, const Panel&, double*);
  // Indexed the same way: 30 columns run as 12, 12 and 6.
  static constexpr Fn fns[kGroup + 1] = {nullptr,      group512<1>,  group512<2>, group512<3>, group512<4>,
                                         group512<5>,  group512<6>,  group512<7>, group512<8>, group512<9>,
                                         group512<10>, group512<11>, group512<12>};
  for (int c0 = 0; c0 < ncols; c0 += kGroup) fns[std::min(kGroup, ncols - c0)](M, rows, cols + c0, P, qpack);
}

// The pivot's column of a dense panel, 32 rows at a time: entries that start
// later than the column keep their values until then.
__attribute__((target("avx512f"))) void sync_column_dense512(const double* M, int rows, int j, const Panel& P,
                                                             const double* start, double* out) {
  // Neither row_from, key nor the zero marks are consulted: in a dense panel the multipliers
  // before a row's start are 0. The starts in start still matter, since those entries already
  // contain earlier eliminations and would take them twice.
  const double* col = M + at(j, P.ld);
  const std::size_t ld = static_cast<std::size_t>(P.ld);
  const int from = static_cast<int>(P.col_from[j]);
  const double* q = P.q + at(from, P.ld) + static_cast<std::size_t>(j);
  const double* f = P.f + at(from, P.ld);
  for (int i = 0; i < rows; i += 32) {
    // Vectors of 8 rows in this step: 40 rows give 4 and then 1.
    const int nv = std::min(4, (rows - i) / 8);
    __m512d x[4], st[4];
    // Entries that start later than the rest are few: their starts are
    // looked at only where there are some.
    const __m512d from_v = _mm512_set1_pd(static_cast<double>(from));
    __mmask8 later = 0;
    for (int v = 0; v < nv; ++v) {
      x[v] = _mm512_load_pd(col + i + 8 * v);
      st[v] = _mm512_load_pd(start + i + 8 * v);
      later = static_cast<__mmask8>(later | _mm512_cmp_pd_mask(st[v], from_v, _CMP_GT_OQ));
    }
    // late ends the masked loop, so no start may exceed np; a larger one would read past the
    // panel's last elimination.
    int late = from;
    if (later != 0)
      for (int v = 0; v < nv; ++v) late = std::max(late, latest_of_8(start + i + 8 * v));
    const double* fp = f + i;
    const double* qp = q;
    int s = from;
    // Lanes whose start is at most s take the difference, the others pass through. With from = 2
    // and one entry starting at 5, eliminations 2 to 4 are masked and the rest run without a mask.
    for (; s < late; ++s, fp += ld, qp += ld) {
      const __m512d qs = _mm512_set1_pd(*qp);
      const __m512d sv = _mm512_set1_pd(static_cast<double>(s));
      for (int v = 0; v < nv; ++v)
        x[v] = _mm512_mask_sub_pd(x[v], _mm512_cmp_pd_mask(st[v], sv, _CMP_LE_OQ), x[v],
                                  _mm512_mul_pd(_mm512_load_pd(fp + 8 * v), qs));
    }
    // The full step has fixed offsets and named variables, which lets the values stay in
    // registers; the shorter last step loops over its vectors.
    if (nv == 4) {
      __m512d x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
      for (; s < P.np; ++s, fp += ld, qp += ld) {
        const __m512d qs = _mm512_set1_pd(*qp);
        x0 = _mm512_sub_pd(x0, _mm512_mul_pd(_mm512_load_pd(fp), qs));
        x1 = _mm512_sub_pd(x1, _mm512_mul_pd(_mm512_load_pd(fp + 8), qs));
        x2 = _mm512_sub_pd(x2, _mm512_mul_pd(_mm512_load_pd(fp + 16), qs));
        x3 = _mm512_sub_pd(x3, _mm512_mul_pd(_mm512_load_pd(fp + 24), qs));
      }
      x[0] = x0, x[1] = x1, x[2] = x2, x[3] = x3;
    } else {
      for (; s < P.np; ++s, fp += ld, qp += ld) {
        const __m512d qs = _mm512_set1_pd(*qp);
        for (int v = 0; v < nv; ++v)
          x[v] = _mm512_sub_pd(x[v], _mm512_mul_pd(_mm512_load_pd(fp + 8 * v), qs));
      }
    }
    for (int v = 0; v < nv; ++v) _mm512_store_pd(out + i + 8 * v, x[v]);
  }
}

// The pivot's row of a dense panel likewise, 32 columns at a time.
__attribute__((target("avx512f"))) void sync_row_dense512(double* row, int cols, int i, const Panel& P,
                                                          const double* start) {
  const std::size_t ld = static_cast<std::size_t>(P.ld);
  const int from = static_cast<int>(P.row_from[i]);
  // The row's multipliers lie ld apart in f, so they are gathered once and reused for each step of
  // 32 columns. Indexed by s itself, the array limits np to kMostEliminations.
  double fs[kMostEliminations];
  for (int s = from; s < P.np; ++s) fs[s] = P.f[at(s, P.ld) + static_cast<std::size_t>(i)];
  const double* q = P.q + at(from, P.ld);
  for (int j = 0; j < cols; j += 32) {
    const int nv = std::min(4, (cols - j) / 8);
    __m512d x[4], st[4];
    // Entries that start later than the rest are few: their starts are
    // looked at only where there are some.
    const __m512d from_v = _mm512_set1_pd(static_cast<double>(from));
    __mmask8 later = 0;
    for (int v = 0; v < nv; ++v) {
      x[v] = _mm512_load_pd(row + j + 8 * v);
      st[v] = _mm512_load_pd(start + j + 8 * v);
      later = static_cast<__mmask8>(later | _mm512_cmp_pd_mask(st[v], from_v, _CMP_GT_OQ));
    }
    int late = from;
    if (later != 0)
      for (int v = 0; v < nv; ++v) late = std::max(late, latest_of_8(start + j + 8 * v));
    const double* qp = q + j;
    int s = from;
    // fs replaces the pointer into f, so only qp moves with s. As in the column version, starts
    // beyond np are not allowed.
    for (; s < late; ++s, qp += ld) {
      const __m512d f = _mm512_set1_pd(fs[s]);
      const __m512d sv = _mm512_set1_pd(static_cast<double>(s));
      for (int v = 0; v < nv; ++v)
        x[v] = _mm512_mask_sub_pd(x[v], _mm512_cmp_pd_mask(st[v], sv, _CMP_LE_OQ), x[v],
                                  _mm512_mul_pd(f, _mm512_load_pd(qp + 8 * v)));
    }
    if (nv == 4) {
      __m512d x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
      for (; s < P.np; ++s, qp += ld) {
        const __m512d f = _mm512_set1_pd(fs[s]);
        x0 = _mm512_sub_pd(x0, _mm512_mul_pd(f, _mm512_load_pd(qp)));
        x1 = _mm512_sub_pd(x1, _mm512_mul_pd(f, _mm512_load_pd(qp + 8)));
        x2 = _mm512_sub_pd(x2, _mm512_mul_pd(f, _mm512_load_pd(qp + 16)));
        x3 = _mm512_sub_pd(x3, _mm512_mul_pd(f, _mm512_load_pd(qp + 24)));
      }
      x[0] = x0, x[1] = x1, x[2] = x2, x[3] = x3;
    } else {
      for (; s < P.np; ++s, qp += ld) {
        const __m512d f = _mm512_set1_pd(fs[s]);
        for (int v = 0; v < nv; ++v) x[v] = _mm512_sub_pd(x[v], _mm512_mul_pd(f, _mm512_load_pd(qp + 8 * v)));
      }
    }
    for (int v = 0; v < nv; ++v) _mm512_store_pd(row + j + 8 * v, x[v]);
  }
}

// Entries of the front in a block, each from its own start: columns of the
// block by vectors of rows, masked until the latest start of a vector.
template <class S>
__attribute__((always_inline)) inline void settle_columns(double* x, const double* start, int n, int n8,
                                                          int np, int first, const double* fe,
                                                          const double* qe) {
  using V = typename S::V;
  constexpr int W = S::W;
  // Block column b lies at x + b * n8. Rows take their multipliers from fe and the column its
  // single factor from qe, both stored from elimination first on, hence the s - first in the
  // offsets.
  for (int b = 0; b < n; ++b)
    for (int a = 0; a < n8; a += W) {
      V xv = *reinterpret_cast<const V*>(x + b * n8 + a);
      const V st = *reinterpret_cast<const V*>(start + b * n8 + a);
      int late = first;
      // Padding rows are in these lanes as well, so their starts too must be valid numbers no
      // larger than np; otherwise the masked loop would run past the gathered entries.
      for (int k = 0; k < W; ++k) late = std::max(late, static_cast<int>(st[k]));
      int s = first;
      for (; s < late; ++s) {
        const V f = *reinterpret_cast<const V*>(fe + (s - first) * n8 + a);
        const V y = xv - f * qe[(s - first) * n8 + b];
        // The comparison gives a mask per lane, and the conditional chooses lane by lane: y where
        // the entry has started, the old value elsewhere.
        xv = st <= static_cast<double>(s) ? y : xv;
      }
      for (; s < np; ++s)
        xv = xv - *reinterpret_cast<const V*>(fe + (s - first) * n8 + a) * qe[(s - first) * n8 + b];
      *reinterpret_cast<V*>(x + b * n8 + a) = xv;
    }
}

__attribute__((target("avx2"))) void settle_columns256(double* x, const double* start, int n, int n8, int np,
                                                       int first, const double* fe, const double* qe) {
  settle_columns<Avx2>(x, start, n, n8, np, first, fe, qe);
}
__attribute__((target("avx512f"))) void settle_columns512(double* x, const double* start, int n, int n8,
                                                          int np, int first, const double* fe,
                                                          const double* qe) {
  settle_columns<Avx512>(x, start, n, n8, np, first, fe, qe);
}

// Tests the widest set first. The result becomes kBest during static initialisation, so the
// processor data is initialised explicitly before it is queried.
UpdateIsa find_best_isa() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return UpdateIsa::avx512;
  if (__builtin_cpu_supports("avx2")) return UpdateIsa::avx2;
  return UpdateIsa::plain;
}
#else
// Other architectures have just the scalar loops.
UpdateIsa find_best_isa() { return UpdateIsa::plain; }
#endif

// Must stay above chosen_isa: variables of one source file are initialised in order, and
// chosen_isa starts from this value.
const UpdateIsa kBest = find_best_isa();
std::atomic<UpdateIsa> chosen_isa{kBest};
std::atomic<bool> dense_allowed{true};

}  // namespace

UpdateIsa best_update_isa() { return kBest; }

void use_update(UpdateIsa isa, bool dense) {
  // The request is capped at what the processor has, so asking for AVX-512 on an AVX2 machine
  // selects AVX2. This relies on the enumerators rising from plain to avx2 to avx512. The two
  // stores are separate and relaxed, so a thread reading at the same moment may see one new value
  // and one old.
  chosen_isa.store(std::min(isa, kBest), std::memory_order_relaxed);
  dense_allowed.store(dense, std::memory_order_relaxed);
}

UpdateIsa update_isa() { return chosen_isa.load(std::memory_order_relaxed); }

// The kernels here go by panel.dense and do not read this flag; it has effect only through code
// that asks for it when setting up a panel.
bool dense_updates() { return dense_allowed.load(std::memory_order_relaxed); }

const char* isa_name(UpdateIsa isa) {
  switch (isa) {
    case UpdateIsa::avx512:
      return "AVX-512";
    case UpdateIsa::avx2:
      return "AVX2";
    case UpdateIsa::plain:
      break;
  }
  return "plain";
}

// Records, per group of 8 rows, whether elimination s has a zero multiplier in a row before the
// pivot. For a zero in row 13 at s = 70 the group is 1, the word is kMarkWords + 1 and the bit is
// 6. The column's key is unknown here, so a mark means a closer look, not a skip. Bits are set but
// not cleared, so the array must start at zero.
void mark_zero_multipliers(int rows, const Panel& P, int s, std::uint64_t* zero_before) {
  const double* f = P.f + at(s, P.ld);
  const double kp = P.pivot_key[s];
  for (int b = 0; b < rows / 8; ++b) {
    bool any = false;
    for (int r = 8 * b; r < 8 * b + 8; ++r) any = any || (f[r] == 0.0 && P.key[r] < kp);
    if (any)
      zero_before[at(b, kMarkWords) + static_cast<std::size_t>(s >> 6)] |= std::uint64_t{1} << (s & 63);
  }
}

// AVX-512 is used for dense panels alone; other panels run the AVX2 kernel even when AVX-512 is
// chosen. What scratch must hold depends on the kernel: np reals for each column of a group when
// dense, depth reals for each of the ncols columns otherwise, nothing for the scalar loop.
void update_columns(double* M, int rows, const int* cols, int ncols, const Panel& panel, double* scratch) {
#if defined(__x86_64__)
  const UpdateIsa isa = update_isa();
  if (panel.dense && isa == UpdateIsa::avx512) {
    update_dense_avx512(M, rows, cols, ncols, panel, scratch);
    return;
  }
  if (panel.dense && isa == UpdateIsa::avx2) {
    update_dense_avx2(M, rows, cols, ncols, panel, scratch);
    return;
  }
  if (isa != UpdateIsa::plain) {
    update_avx2(M, rows, cols, ncols, panel, scratch);
    return;
  }
#endif
  (void)scratch;
  update_plain(M, rows, cols, ncols, panel);
}

// The number of columns the chosen kernel takes together; it has to follow kGroup in the dense
// kernels and the four of update_avx2. Splitting columns into multiples of it avoids short groups,
// which in update_avx2 lose the plain loop. A different split changes the speed, not which
// eliminations are applied.
int update_group(const Panel& panel) {
  if (!panel.dense) return 4;
  switch (update_isa()) {
    case UpdateIsa::avx512:
      return 12;
    case UpdateIsa::avx2:
      return 6;
    case UpdateIsa::plain:
      break;
  }
  return 4;
}

// out receives the column and M is left alone. The dense AVX-512 kernel is tried first; the AVX2
// kernel handles both kinds of panel.
void sync_column(const double* M, int rows, int j, const Panel& panel, const double* start, double* out) {
#if defined(__x86_64__)
  const UpdateIsa isa = update_isa();
  if (panel.dense && isa == UpdateIsa::avx512) {
    sync_column_dense512(M, rows, j, panel, start, out);
    return;
  }
  if (isa != UpdateIsa::plain) {
    sync_column_avx2(M, rows, j, panel, start, out);
    return;
  }
#endif
  sync_column_plain(M, rows, j, panel, start, out);
}

// Chooses as sync_column does, but the row is both input and result.
void sync_row(double* row, int cols, int i, const Panel& panel, const double* start) {
#if defined(__x86_64__)
  const UpdateIsa isa = update_isa();
  if (panel.dense && isa == UpdateIsa::avx512) {
    sync_row_dense512(row, cols, i, panel, start);
    return;
  }
  if (isa != UpdateIsa::plain) {
    sync_row_avx2(row, cols, i, panel, start);
    return;
  }
#endif
  sync_row_plain(row, cols, i, panel, start);
}

void settle_block(double* x, const double* start, const int* slots, int n, const Panel& P, double* scratch) {
  // Rounds up to whole vectors of 8: n = 13 gives 20 / 8 = 2, so 16. This is also the distance
  // between block columns in x and start.
  const int n8 = (n + 7) / 8 * 8;
  double earliest = P.np;
  for (int b = 0; b < n; ++b)
    for (int a = 0; a < n; ++a) earliest = std::min(earliest, start[at(b, n8) + static_cast<std::size_t>(a)]);
  const int first = static_cast<int>(earliest);
  // Nothing is left to apply when the block is empty or each entry already contains the panel's
  // eliminations.
  if (first >= P.np) return;
  // The block's multipliers and pivot-row entries, by elimination.
  double* fe = scratch;
  // The scratch holds two tables of (np - first) * n8 reals. With np = 32, first = 20 and n8 = 16,
  // qe begins at 192 and 384 reals are needed.
  double* qe = scratch + at(P.np - first, n8);
  for (int s = first; s < P.np; ++s) {
    const double* f = P.f + at(s, P.ld);
    const double* q = P.q + at(s, P.ld);
    double* fs = fe + at(s - first, n8);
    double* qs = qe + at(s - first, n8);
    // slots maps a block position to its index in the panel. The same list serves rows and
    // columns, so the block is square and its entry (a, b) belongs to row slots[a] and column
    // slots[b].
    for (int a = 0; a < n; ++a) {
      fs[a] = f[slots[a]];
      qs[a] = q[slots[a]];
    }
    // The vector kernels run over n8 rows, so the padding gets zero factors instead of whatever
    // the scratch held before.
    for (int a = n; a < n8; ++a) fs[a] = qs[a] = 0.0;
  }
#if defined(__x86_64__)
  // Here panel.dense plays no part: the start of an entry is the sole condition, so both vector
  // widths suit either kind of panel.
  const UpdateIsa isa = update_isa();
  if (isa == UpdateIsa::avx512) {
    settle_columns512(x, start, n, n8, P.np, first, fe, qe);
    return;
  }
  if (isa == UpdateIsa::avx2) {
    settle_columns256(x, start, n, n8, P.np, first, fe, qe);
    return;
  }
#endif
  for (int b = 0; b < n; ++b)
    for (int a = 0; a < n; ++a) {
      double& e = x[at(b, n8) + static_cast<std::size_t>(a)];
      // Each entry begins at its own start, which is at least first, so the offset s - first
      // cannot be negative.
      for (int s = static_cast<int>(start[at(b, n8) + static_cast<std::size_t>(a)]); s < P.np; ++s)
        e = e - fe[at(s - first, n8) + static_cast<std::size_t>(a)] *
                    qe[at(s - first, n8) + static_cast<std::size_t>(b)];
    }
}

}  // namespace uvwp::frontal
