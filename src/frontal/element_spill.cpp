#include "frontal/element_spill.hpp"

#include <stdexcept>

namespace uvwp::frontal {

namespace {
constexpr std::size_t kBlockDoubles = 1 << 19;  // 4 MB
}

ElementSpill::ElementSpill() {
  file_ = std::tmpfile();
  if (file_ == nullptr) throw std::runtime_error("the element spill file cannot be opened");
  block_.reserve(kBlockDoubles);
}

ElementSpill::~ElementSpill() {
  if (file_ != nullptr) std::fclose(file_);
}

void ElementSpill::clear() {
  block_.clear();
  count_ = 0;
  in_file_ = 0;
}

void ElementSpill::write_out() {
  if (block_.empty()) return;
  if (std::fseek(file_, static_cast<long>(in_file_ * static_cast<long>(sizeof(double))), SEEK_SET) != 0 ||
      std::fwrite(block_.data(), sizeof(double), block_.size(), file_) != block_.size())
    throw std::runtime_error("the element spill file cannot be written");
  in_file_ += static_cast<long>(block_.size());
  block_.clear();
}

void ElementSpill::put(int k, const Table2<double>& A, const Table1<double>& r) {
  const std::size_t need = 1 + static_cast<std::size_t>(k) * static_cast<std::size_t>(k + 1);
  if (block_.size() + need > kBlockDoubles) write_out();
  block_.push_back(static_cast<double>(k));
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) block_.push_back(A(i, j));
  for (int i = 1; i <= k; ++i) block_.push_back(r(i));
  ++count_;
}

void ElementSpill::read_in(std::vector<double>& into) {
  write_out();
  into.resize(static_cast<std::size_t>(in_file_));
  if (in_file_ == 0) return;
  if (std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fread(into.data(), sizeof(double), into.size(), file_) != into.size())
    throw std::runtime_error("the element spill file cannot be read");
}

}  // namespace uvwp::frontal
