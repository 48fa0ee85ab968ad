// Fixed-capacity tables addressed the way the formulas and record layouts are
// written: indices start at 1 and two-dimensional tables are stored column by
// column, so T(i, j) and T(i + 1, j) are adjacent and the leading extent is the
// capacity, not the count in use.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

#if defined(UVWP_CHECK_BOUNDS)
#include <cstdio>
#include <cstdlib>
#define UVWP_BOUNDS(cond)                                                                         \
  do {                                                                                            \
    if (!(cond)) {                                                                                \
      std::fprintf(stderr, "table index out of bounds: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                               \
    }                                                                                             \
  } while (0)
#else
#define UVWP_BOUNDS(cond) ((void)0)
#endif

namespace uvwp {

// One-dimensional table T(1..n).
template <class T>
class Table1 {
 public:
  Table1() = default;
  explicit Table1(int n) : data_(static_cast<std::size_t>(n), T{}) {}

  T& operator()(int i) {
    UVWP_BOUNDS(i >= 1 && i <= size());
    return data_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    UVWP_BOUNDS(i >= 1 && i <= size());
    return data_[static_cast<std::size_t>(i - 1)];
  }

  int size() const { return static_cast<int>(data_.size()); }
  void zero() { std::fill(data_.begin(), data_.end(), T{}); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  std::vector<T> data_;
};

// Two-dimensional table T(1..lead, 1..cols), first index fastest.
template <class T>
class Table2 {
 public:
  Table2() = default;
  Table2(int lead, int cols)
      : lead_(lead),
        cols_(cols),
        data_(static_cast<std::size_t>(lead) * static_cast<std::size_t>(cols), T{}) {}

  T& operator()(int i, int j) {
    UVWP_BOUNDS(i >= 1 && i <= lead_ && j >= 1 && j <= cols_);
    return data_[static_cast<std::size_t>(i - 1) +
                 static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(lead_)];
  }
  const T& operator()(int i, int j) const {
    UVWP_BOUNDS(i >= 1 && i <= lead_ && j >= 1 && j <= cols_);
    return data_[static_cast<std::size_t>(i - 1) +
                 static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(lead_)];
  }

  // The leading extent (the capacity of the first index).
  int lead() const { return lead_; }
  int cols() const { return cols_; }
  void zero() { std::fill(data_.begin(), data_.end(), T{}); }
  // Start of column j: cols(j)[i - 1] is T(i, j).
  T* column(int j) {
    return data_.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(lead_);
  }
  const T* column(int j) const {
    return data_.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(lead_);
  }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  int lead_ = 0;
  int cols_ = 0;
  std::vector<T> data_;
};

}  // namespace uvwp
