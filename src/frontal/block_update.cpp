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
    const double* q = P.q + at(j, P.depth);
    const double kj = P.key[j];
    for (int i = 0; i < rows; ++i) {
      double x = col[i];
      for (int s = 0; s < P.np; ++s) {
        const double f = P.f[at(s, P.ld) + static_cast<std::size_t>(i)];
        if (f == 0.0 && P.key[i] < P.pivot_key[s] && kj < P.pivot_key[s]) continue;
        x = x - f * q[s];
      }
      col[i] = P.alive[i] != 0 ? x : 0.0;
    }
  }
}

#if defined(__x86_64__)
// Eight rows by up to four columns at a time. The leave-alone test costs a
// blend only for the eliminations where some of the eight rows has f = 0
// before the pivot.
__attribute__((target("avx2"))) void update_avx2(double* M, int rows, const int* cols, int ncols,
                                                  const Panel& P) {
  const __m256d zero = _mm256_setzero_pd();
  for (int c0 = 0; c0 < ncols; c0 += 4) {
    const int nc = ncols - c0 < 4 ? ncols - c0 : 4;
    double* col[4];
    const double* q[4];
    double kj[4];
    for (int c = 0; c < 4; ++c) {
      const int j = cols[c0 + (c < nc ? c : 0)];
      col[c] = M + at(j, P.ld);
      q[c] = P.q + at(j, P.depth);
      kj[c] = P.key[j];
    }
    for (int i = 0; i < rows; i += 8) {
      __m256d x[4][2];
      for (int c = 0; c < 4; ++c) {
        x[c][0] = _mm256_load_pd(col[c] + i);
        x[c][1] = _mm256_load_pd(col[c] + i + 4);
      }
      const __m256d ki0 = _mm256_load_pd(P.key + i), ki1 = _mm256_load_pd(P.key + i + 4);
      for (int s = 0; s < P.np; ++s) {
        const double* fs = P.f + at(s, P.ld) + static_cast<std::size_t>(i);
        const __m256d f0 = _mm256_load_pd(fs), f1 = _mm256_load_pd(fs + 4);
        const __m256d kp = _mm256_broadcast_sd(P.pivot_key + s);
        const __m256d z0 = _mm256_and_pd(_mm256_cmp_pd(f0, zero, _CMP_EQ_OQ), _mm256_cmp_pd(ki0, kp, _CMP_LT_OQ));
        const __m256d z1 = _mm256_and_pd(_mm256_cmp_pd(f1, zero, _CMP_EQ_OQ), _mm256_cmp_pd(ki1, kp, _CMP_LT_OQ));
        const bool some = _mm256_movemask_pd(_mm256_or_pd(z0, z1)) != 0;
        for (int c = 0; c < 4; ++c) {
          const __m256d qs = _mm256_broadcast_sd(q[c] + s);
          const __m256d n0 = _mm256_sub_pd(x[c][0], _mm256_mul_pd(f0, qs));
          const __m256d n1 = _mm256_sub_pd(x[c][1], _mm256_mul_pd(f1, qs));
          if (some && kj[c] < P.pivot_key[s]) {
            x[c][0] = _mm256_blendv_pd(n0, x[c][0], z0);
            x[c][1] = _mm256_blendv_pd(n1, x[c][1], z1);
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

}  // namespace uvwp::frontal
