// The shape-function cache: one record per integration point, written by the
// flow scheme in the first step and replayed in later steps and by the stress
// recovery. A private binary scratch file in the scratch directory ($TMPDIR),
// written and read in large blocks.
// The records of element e are records (e-1)*points .. e*points-1, so a solver
// that takes the elements in another order can position the cache at each
// element, while the recovery reads them in element order.
#pragma once

#include <cstdio>
#include <memory>

#include "model/table.hpp"

namespace uvwp::element {

struct CacheRecord {
  int iel = 0, k = 0, l = 0, m = 0;
  double P[20] = {};
  double DEL[60] = {};  // DEL(i, k) at [(i - 1) + 3 (k - 1)]
  double B[60] = {};    // B(i, k) at [(i - 1) + 3 (k - 1)]
  double DVOL = 0.0;
};

// Every reader of the cache stops this way when the record of point g of
// element e is missing: a read error naming the element and the point.
[[noreturn]] void missing_cache_record(int e, int g);

class ShapeCache {
 public:
  ShapeCache();  // opens an unnamed scratch file in $TMPDIR (records::FileError if it cannot)
  ~ShapeCache();
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;

  // Positions the cache at record 0; a write then ends the file after the
  // record written, as a sequential file does.
  void rewind();
  // Positions the cache at the first record of element e, of `points` records
  // each. Writes after this fill the records they address and end the file no
  // earlier than before.
  void seek_element(int e, int points);
  // Appends the record (iel, k, l, m, P, DEL, B, DVOL).
  void write(int iel, int k, int l, int m, const Table1<double>& P, const Table2<double>& DEL,
             const Table2<double>& B, double DVOL);
  bool at_end();
  // Reads the next record into P, DEL, B and DVOL; false at the end.
  bool read(Table1<double>& P, Table2<double>& DEL, Table2<double>& B, double& DVOL);
  // Reads the next record whole, element number and Gauss indices included;
  // false at the end.
  bool read(CacheRecord& record);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace uvwp::element
