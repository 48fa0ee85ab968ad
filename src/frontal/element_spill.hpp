// The element systems of a solve that is replaying kept factors, in a private
// scratch file: should a later element's matrix turn out to differ, the solve
// factorises from the first element again, with these systems.
#pragma once

#include <vector>

#include "model/table.hpp"
#include "records/scratch_file.hpp"

namespace uvwp::frontal {

class ElementSpill {
 public:
  ElementSpill();  // throws records::FileError when no scratch file can be opened
  ~ElementSpill();
  ElementSpill(const ElementSpill&) = delete;
  ElementSpill& operator=(const ElementSpill&) = delete;

  // Empties the spill.
  void clear();
  // Appends A(1..k, 1..k) and r(1..k).
  void put(int k, const Table2<double>& A, const Table1<double>& r);
  // Reads the systems back in the order they were put: calls
  // fn(A, r) for each, A and r filled over 1..k.
  template <class Fn>
  void replay(Table2<double>& A, Table1<double>& r, Fn fn);
  long count() const { return count_; }

 private:
  void write_out();
  void read_in(std::vector<double>& into);

  records::ScratchFile file_{"the copy of the element systems"};
  std::vector<double> block_;
  long count_ = 0;
  long in_file_ = 0;  // doubles written to the file
};

template <class Fn>
void ElementSpill::replay(Table2<double>& A, Table1<double>& r, Fn fn) {
  std::vector<double> all;
  read_in(all);
  std::size_t at = 0;
  for (long c = 0; c < count_; ++c) {
    const int k = static_cast<int>(all[at++]);
    for (int j = 1; j <= k; ++j)
      for (int i = 1; i <= k; ++i) A(i, j) = all[at++];
    for (int i = 1; i <= k; ++i) r(i) = all[at++];
    fn(A, r);
  }
}

}  // namespace uvwp::frontal
