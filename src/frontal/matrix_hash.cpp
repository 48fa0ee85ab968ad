#include "frontal/matrix_hash.hpp"

#include <cstring>

namespace uvwp::frontal {

namespace {

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// The final mix of a 64-bit lane: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

}  // namespace

MatrixHash hash_matrix(const Table2<double>& A, int k) {
  // Two lanes, each word multiplied, rotated and folded into both lanes
  // (the 128-bit variant of a multiply-rotate hash).
  constexpr std::uint64_t c1 = 0x87c37b91114253d5ULL, c2 = 0x4cf5ad432745937fULL;
  std::uint64_t h1 = 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(k), h2 = 0xc2b2ae3d27d4eb4fULL;
  for (int j = 1; j <= k; ++j) {
    const double* col = A.column(j);
    for (int i = 0; i < k; ++i) {
      std::uint64_t v;
      std::memcpy(&v, col + i, sizeof v);
      std::uint64_t k1 = v * c1;
      k1 = rotl(k1, 31) * c2;
      h1 ^= k1;
      h1 = rotl(h1, 27) + h2;
      h1 = h1 * 5 + 0x52dce729;
      std::uint64_t k2 = v * c2;
      k2 = rotl(k2, 33) * c1;
      h2 ^= k2;
      h2 = rotl(h2, 31) + h1;
      h2 = h2 * 5 + 0x38495ab5;
    }
  }
  h1 += h2;
  h2 += h1;
  h1 = mix(h1);
  h2 = mix(h2);
  h1 += h2;
  h2 += h1;
  return {h1, h2};
}

}  // namespace uvwp::frontal
