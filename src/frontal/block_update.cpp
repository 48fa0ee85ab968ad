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

std::size_t at(int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); }

// The first marked elimination from s on, or `end`.
int next_marked(const std::uint64_t* bits, int s, int end) {
  for (int w = s >> 6; w < kMarkWords && (w << 6) < end; ++w) {
    const std::uint64_t ahead = (w == (s >> 6)) ? bits[w] >> (s & 63) : bits[w];
    if (ahead != 0) {
      const int at_bit = (w == (s >> 6) ? s : (w << 6)) + __builtin_ctzll(ahead);
      return at_bit < end ? at_bit : end;
    }
  }
  return end;
}
bool marked(const std::uint64_t* bits, int s) { return ((bits[s >> 6] >> (s & 63)) & 1) != 0; }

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
        if (f == 0.0 && P.key[i] < P.pivot_key[s] && kj < P.pivot_key[s]) continue;
        x = x - f * q[at(s, P.ld)];
      }
      col[i] = P.alive[i] != 0 ? x : 0.0;
    }
  }
}

void sync_column_plain(const double* M, int rows, int j, const Panel& P, double* out) {
  const double* col = M + at(j, P.ld);
  const double kj = P.key[j];
  for (int i = 0; i < rows; ++i) {
    double x = col[i];
    for (int s = static_cast<int>(P.col_from[j]); s < P.np; ++s) {
      if (s < P.row_from[i]) continue;
      const double f = P.f[at(s, P.ld) + static_cast<std::size_t>(i)];
      if (f == 0.0 && P.key[i] < P.pivot_key[s] && kj < P.pivot_key[s]) continue;
      x = x - f * P.q[at(s, P.ld) + static_cast<std::size_t>(j)];
    }
    out[i] = x;
  }
}

void sync_row_plain(double* row, int cols, int i, const Panel& P) {
  const double ki = P.key[i];
  for (int j = 0; j < cols; ++j) {
    double x = row[j];
    for (int s = static_cast<int>(P.row_from[i]); s < P.np; ++s) {
      if (s < P.col_from[j]) continue;
      const double f = P.f[at(s, P.ld) + static_cast<std::size_t>(i)];
      if (f == 0.0 && ki < P.pivot_key[s] && P.key[j] < P.pivot_key[s]) continue;
      x = x - f * P.q[at(s, P.ld) + static_cast<std::size_t>(j)];
    }
    row[j] = x;
  }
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
  const std::size_t depth = static_cast<std::size_t>(P.depth);
  // The pivot rows' entries of each column, by column: [c * depth + s].
  for (int c = 0; c < ncols; ++c)
    for (int s = 0; s < P.np; ++s)
      qpack[at(c, P.depth) + static_cast<std::size_t>(s)] =
          P.q[at(s, P.ld) + static_cast<std::size_t>(cols[c])];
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
        const int cc = c0 + (c < nc ? c : 0);
        const int j = cols[cc];
        col[c] = M + at(j, P.ld);
        qc[c] = qpack + at(cc, P.depth);
        kj[c] = P.key[j];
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
        const int plain = std::max(last_from, chunk_from);
        const std::uint64_t* zb = P.zero_before + at(i / 8, kMarkWords);
        const double* fp = P.f + at(first, P.ld) + static_cast<std::size_t>(i);
        int s = first;
        for (;;) {
          int stop = P.np;
          if (s >= plain) {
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
          const __m256d r0 = _mm256_cmp_pd(_mm256_load_pd(P.row_from + i), sv, _CMP_GT_OQ);
          const __m256d r1 = _mm256_cmp_pd(_mm256_load_pd(P.row_from + i + 4), sv, _CMP_GT_OQ);
#define UVWP_KEEPING_STEP(a, b, c)                                   \
  if (s >= from[c]) {                                                \
    const __m256d qs = _mm256_broadcast_sd(qc[c] + s);               \
    const __m256d n0 = _mm256_sub_pd(a, _mm256_mul_pd(f0, qs));      \
    const __m256d n1 = _mm256_sub_pd(b, _mm256_mul_pd(f1, qs));      \
    const bool before = kj[c] < P.pivot_key[s];                      \
    a = _mm256_blendv_pd(n0, a, before ? _mm256_or_pd(z0, r0) : r0); \
    b = _mm256_blendv_pd(n1, b, before ? _mm256_or_pd(z1, r1) : r1); \
  }
          UVWP_KEEPING_STEP(x00, x01, 0)
          UVWP_KEEPING_STEP(x10, x11, 1)
          UVWP_KEEPING_STEP(x20, x21, 2)
          UVWP_KEEPING_STEP(x30, x31, 3)
#undef UVWP_KEEPING_STEP
          ++s;
          fp += ld;
        }
        const __m256d a0 =
            _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(P.alive + i)));
        const __m256d a1 =
            _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(P.alive + i + 4)));
        _mm256_store_pd(col[0] + i, _mm256_and_pd(x00, a0));
        _mm256_store_pd(col[0] + i + 4, _mm256_and_pd(x01, a1));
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
                                                      double* out) {
  const double* col = M + at(j, P.ld);
  const double kj = P.key[j];
  const __m256d zero = _mm256_setzero_pd();
  const std::size_t ld = static_cast<std::size_t>(P.ld);
  const int from = static_cast<int>(P.col_from[j]);
  for (int i = 0; i < rows; i += 8) {
    __m256d x0 = _mm256_load_pd(col + i), x1 = _mm256_load_pd(col + i + 4);
    const int plain = std::max(from, static_cast<int>(P.chunk_from[i / 8]));
    const std::uint64_t* zb = P.zero_before + at(i / 8, kMarkWords);
    const double* fp = P.f + at(from, P.ld) + static_cast<std::size_t>(i);
    const double* qp = P.q + at(from, P.ld) + static_cast<std::size_t>(j);
    int s = from;
    for (;;) {
      int stop = P.np;
      if (s >= plain) {
        stop = next_marked(zb, s, P.np);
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
      __m256d k0 = _mm256_cmp_pd(_mm256_load_pd(P.row_from + i), sv, _CMP_GT_OQ);
      __m256d k1 = _mm256_cmp_pd(_mm256_load_pd(P.row_from + i + 4), sv, _CMP_GT_OQ);
      if (kj < P.pivot_key[s]) {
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
__attribute__((target("avx2"))) void sync_row_avx2(double* row, int cols, int i, const Panel& P) {
  const double ki = P.key[i];
  const std::size_t ld = static_cast<std::size_t>(P.ld);
  const int from = static_cast<int>(P.row_from[i]);
  std::uint64_t zr[kMarkWords] = {};
  for (int s = from; s < P.np; ++s)
    if (P.f[at(s, P.ld) + static_cast<std::size_t>(i)] == 0.0 && ki < P.pivot_key[s])
      zr[s >> 6] |= std::uint64_t{1} << (s & 63);
  for (int j = 0; j < cols; j += 8) {
    __m256d x0 = _mm256_load_pd(row + j), x1 = _mm256_load_pd(row + j + 4);
    // A column's values start no later than its row's.
    const int plain = std::max(from, static_cast<int>(P.chunk_from[j / 8]));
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
      __m256d k0 = _mm256_cmp_pd(_mm256_load_pd(P.col_from + j), sv, _CMP_GT_OQ);
      __m256d k1 = _mm256_cmp_pd(_mm256_load_pd(P.col_from + j + 4), sv, _CMP_GT_OQ);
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

bool have_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
bool have_avx2() { return false; }
#endif

const bool kAvx2 = have_avx2();
std::atomic<bool> plain_only{false};

}  // namespace

bool update_uses_avx2() { return kAvx2 && !plain_only.load(std::memory_order_relaxed); }

void use_plain_update(bool plain) { plain_only.store(plain, std::memory_order_relaxed); }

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

void update_columns(double* M, int rows, const int* cols, int ncols, const Panel& panel, double* scratch) {
#if defined(__x86_64__)
  if (update_uses_avx2()) {
    update_avx2(M, rows, cols, ncols, panel, scratch);
    return;
  }
#endif
  (void)scratch;
  update_plain(M, rows, cols, ncols, panel);
}

void sync_column(const double* M, int rows, int j, const Panel& panel, double* out) {
#if defined(__x86_64__)
  if (update_uses_avx2()) {
    sync_column_avx2(M, rows, j, panel, out);
    return;
  }
#endif
  sync_column_plain(M, rows, j, panel, out);
}

void sync_row(double* row, int cols, int i, const Panel& panel) {
#if defined(__x86_64__)
  if (update_uses_avx2()) {
    sync_row_avx2(row, cols, i, panel);
    return;
  }
#endif
  sync_row_plain(row, cols, i, panel);
}

}  // namespace uvwp::frontal
