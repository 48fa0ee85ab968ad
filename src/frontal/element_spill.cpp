/*
 * Packs element systems into one stream of doubles, collected in a memory block that goes to the
 * scratch file when the next record would overfill it.
 */
#include "frontal/element_spill.hpp"

#include <stdexcept>

namespace uvwp::frontal {

namespace {
constexpr std::size_t kBlockDoubles = 1 << 19;  // 4 MB
}

ElementSpill::ElementSpill() { block_.reserve(kBlockDoubles); }

ElementSpill::~ElementSpill() = default;

// The file itself is untouched: later writes start again at offset 0, and in_file_ limits what is
// read.
void ElementSpill::clear() {
  block_.clear();
  count_ = 0;
  in_file_ = 0;
}

void ElementSpill::write_out() {
  if (block_.empty()) return;
  file_.write_at(static_cast<std::int64_t>(in_file_) * static_cast<std::int64_t>(sizeof(double)),
                 block_.data(), block_.size() * sizeof(double));
  in_file_ += static_cast<long>(block_.size());
  block_.clear();
}

void ElementSpill::put(int k, const Table2<double>& A, const Table1<double>& r) {
  // The size k, k * k matrix entries and k right-hand sides: 13 doubles for k = 3.
  const std::size_t need = 1 + static_cast<std::size_t>(k) * static_cast<std::size_t>(k + 1);
  if (block_.size() + need > kBlockDoubles) write_out();
  block_.push_back(static_cast<double>(k));
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) block_.push_back(A(i, j));
  for (int i = 1; i <= k; ++i) block_.push_back(r(i));
  ++count_;
}

void ElementSpill::read_in(std::vector<double>& into) {
  // Flushing first puts the last records in the file too.
  write_out();
  into.resize(static_cast<std::size_t>(in_file_));
  if (in_file_ == 0) return;
  file_.read_at(0, into.data(), into.size() * sizeof(double));
}

}  // namespace uvwp::frontal
