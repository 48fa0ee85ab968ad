#include "frontal/block_update.hpp"

#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace uvwp::frontal {

namespace {

std::size_t at(int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); }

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
// Eight rows by up to four columns at a time. The leave-alone test and the
// rows' first eliminations cost a blend only where some of the eight rows
// needs one.
__attribute__((target("avx2"))) void update_avx2(double* M, int rows, const int* cols, int ncols,
                                                  const Panel& P) {
  const __m256d zero = _mm256_setzero_pd();
  for (int c0 = 0; c0 < ncols; c0 += 4) {
    const int nc = ncols - c0 < 4 ? ncols - c0 : 4;
    double* col[4];
    const double* q[4];
    double kj[4];
    int from[4];
    int first = P.np;
    for (int c = 0; c < 4; ++c) {
      const int j = cols[c0 + (c < nc ? c : 0)];
      col[c] = M + at(j, P.ld);
      q[c] = P.q + j;
      kj[c] = P.key[j];
      from[c] = c < nc ? static_cast<int>(P.col_from[j]) : P.np;
      if (from[c] < first) first = from[c];
    }
    for (int i = 0; i < rows; i += 8) {
      __m256d x[4][2];
      for (int c = 0; c < 4; ++c) {
        x[c][0] = _mm256_load_pd(col[c] + i);
        x[c][1] = _mm256_load_pd(col[c] + i + 4);
      }
      const __m256d ki0 = _mm256_load_pd(P.key + i), ki1 = _mm256_load_pd(P.key + i + 4);
      const __m256d rf0 = _mm256_load_pd(P.row_from + i), rf1 = _mm256_load_pd(P.row_from + i + 4);
      const double chunk_from = P.chunk_from[i / 8];
      for (int s = first; s < P.np; ++s) {
        const double* fs = P.f + at(s, P.ld) + static_cast<std::size_t>(i);
        const __m256d f0 = _mm256_load_pd(fs), f1 = _mm256_load_pd(fs + 4);
        const __m256d kp = _mm256_broadcast_sd(P.pivot_key + s);
        const __m256d z0 = _mm256_and_pd(_mm256_cmp_pd(f0, zero, _CMP_EQ_OQ), _mm256_cmp_pd(ki0, kp, _CMP_LT_OQ));
        const __m256d z1 = _mm256_and_pd(_mm256_cmp_pd(f1, zero, _CMP_EQ_OQ), _mm256_cmp_pd(ki1, kp, _CMP_LT_OQ));
        const bool some = _mm256_movemask_pd(_mm256_or_pd(z0, z1)) != 0;
        // Rows whose values start after s keep theirs.
        const bool late = static_cast<double>(s) < chunk_from;
        __m256d r0 = zero, r1 = zero;
        if (late) {
          const __m256d sv = _mm256_set1_pd(static_cast<double>(s));
          r0 = _mm256_cmp_pd(rf0, sv, _CMP_GT_OQ);
          r1 = _mm256_cmp_pd(rf1, sv, _CMP_GT_OQ);
        }
        for (int c = 0; c < 4; ++c) {
          if (s < from[c]) continue;
          const __m256d qs = _mm256_broadcast_sd(q[c] + at(s, P.ld));
          const __m256d n0 = _mm256_sub_pd(x[c][0], _mm256_mul_pd(f0, qs));
          const __m256d n1 = _mm256_sub_pd(x[c][1], _mm256_mul_pd(f1, qs));
          if (some && kj[c] < P.pivot_key[s]) {
            x[c][0] = _mm256_blendv_pd(n0, x[c][0], _mm256_or_pd(z0, r0));
            x[c][1] = _mm256_blendv_pd(n1, x[c][1], _mm256_or_pd(z1, r1));
          } else if (late) {
            x[c][0] = _mm256_blendv_pd(n0, x[c][0], r0);
            x[c][1] = _mm256_blendv_pd(n1, x[c][1], r1);
          } else {
            x[c][0] = n0;
            x[c][1] = n1;
          }
        }
      }
      const __m256d a0 = _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(P.alive + i)));
      const __m256d a1 =
          _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(P.alive + i + 4)));
      for (int c = 0; c < nc; ++c) {
        _mm256_store_pd(col[c] + i, _mm256_and_pd(x[c][0], a0));
        _mm256_store_pd(col[c] + i + 4, _mm256_and_pd(x[c][1], a1));
      }
    }
  }
}

__attribute__((target("avx2"))) void sync_column_avx2(const double* M, int rows, int j, const Panel& P,
                                                       double* out) {
  const double* col = M + at(j, P.ld);
  const double kj = P.key[j];
  const __m256d zero = _mm256_setzero_pd();
  const int from = static_cast<int>(P.col_from[j]);
  for (int i = 0; i < rows; i += 4) {
    __m256d x = _mm256_load_pd(col + i);
    const __m256d ki = _mm256_load_pd(P.key + i), rf = _mm256_load_pd(P.row_from + i);
    for (int s = from; s < P.np; ++s) {
      const __m256d f = _mm256_load_pd(P.f + at(s, P.ld) + static_cast<std::size_t>(i));
      const __m256d qs = _mm256_broadcast_sd(P.q + at(s, P.ld) + static_cast<std::size_t>(j));
      const __m256d kp = _mm256_broadcast_sd(P.pivot_key + s);
      __m256d keep = _mm256_cmp_pd(rf, _mm256_set1_pd(static_cast<double>(s)), _CMP_GT_OQ);
      if (kj < P.pivot_key[s])
        keep = _mm256_or_pd(keep, _mm256_and_pd(_mm256_cmp_pd(f, zero, _CMP_EQ_OQ), _mm256_cmp_pd(ki, kp, _CMP_LT_OQ)));
      x = _mm256_blendv_pd(_mm256_sub_pd(x, _mm256_mul_pd(f, qs)), x, keep);
    }
    _mm256_store_pd(out + i, x);
  }
}

__attribute__((target("avx2"))) void sync_row_avx2(double* row, int cols, int i, const Panel& P) {
  const double ki = P.key[i];
  for (int j = 0; j < cols; j += 4) {
    __m256d x = _mm256_load_pd(row + j);
    const __m256d kj = _mm256_load_pd(P.key + j), cf = _mm256_load_pd(P.col_from + j);
    for (int s = static_cast<int>(P.row_from[i]); s < P.np; ++s) {
      const double fs = P.f[at(s, P.ld) + static_cast<std::size_t>(i)];
      const __m256d f = _mm256_set1_pd(fs);
      const __m256d qs = _mm256_load_pd(P.q + at(s, P.ld) + static_cast<std::size_t>(j));
      __m256d keep = _mm256_cmp_pd(cf, _mm256_set1_pd(static_cast<double>(s)), _CMP_GT_OQ);
      if (fs == 0.0 && ki < P.pivot_key[s])
        keep = _mm256_or_pd(keep, _mm256_cmp_pd(kj, _mm256_broadcast_sd(P.pivot_key + s), _CMP_LT_OQ));
      x = _mm256_blendv_pd(_mm256_sub_pd(x, _mm256_mul_pd(f, qs)), x, keep);
    }
    _mm256_store_pd(row + j, x);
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

void update_columns(double* M, int rows, const int* cols, int ncols, const Panel& panel) {
#if defined(__x86_64__)
  if (update_uses_avx2()) {
    update_avx2(M, rows, cols, ncols, panel);
    return;
  }
#endif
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
