// A 128-bit hash of an element matrix's bytes, to tell whether a step's
// element matrices equal the previous step's bit for bit without keeping the
// matrices themselves (16 bytes per element instead of 8 k^2).
#pragma once

#include <cstdint>

#include "model/table.hpp"

namespace uvwp::frontal {

struct MatrixHash {
  std::uint64_t a = 0, b = 0;
  friend bool operator==(const MatrixHash&, const MatrixHash&) = default;
};

// The hash of A(1..k, 1..k), column by column.
MatrixHash hash_matrix(const Table2<double>& A, int k);

}  // namespace uvwp::frontal
