// The shape-function cache: one record per integration point, written by the
// flow scheme in the first step and replayed in later steps and by the stress
// recovery. A private binary scratch file in the scratch directory ($TMPDIR),
// written and read in large blocks; once written, it is read into memory when
// it takes at most an eighth of the memory available, and its passes then
// read no file.
// The records of element e are records (e-1)*points .. e*points-1, so a solver
// that takes the elements in another order can position the cache at each
// element, while the recovery reads them in element order. An element's
// records can also be read at their place into a buffer of the caller's
// (read_element), which several threads may do at once.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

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

// The records of one element as ShapeCache::read_element read them, replayed
// in order from the buffer they were read into.
class ElementRecords {
 public:
  // The next record into P, DEL, B and DVOL; false past the last record read.
  bool read(Table1<double>& P, Table2<double>& DEL, Table2<double>& B, double& DVOL);
  // The next record whole; false past the last record read.
  bool read(CacheRecord& record);

  // Forgets the records; then appends records as ShapeCache::write would
  // write them, for ShapeCache::write(records) to put at their place later
  // (a build of the first step on a thread of its own).
  void clear();
  void write(int iel, int k, int l, int m, const Table1<double>& P, const Table2<double>& DEL,
             const Table2<double>& B, double DVOL);

  // The records held, as bytes, to pass to another process; assign takes
  // such bytes as the records held, replayed from the first.
  std::span<const unsigned char> bytes() const { return {base(), count_ * record_bytes()}; }
  void assign(std::span<const unsigned char> bytes);
  static std::size_t record_bytes();

 private:
  friend class ShapeCache;
  const unsigned char* base() const { return view_ != nullptr ? view_ : bytes_.data(); }
  std::vector<unsigned char> bytes_;
  const unsigned char* view_ = nullptr;  // the records in the cache's memory, when it holds them there
  std::size_t count_ = 0;                // records read
  std::size_t next_ = 0;                 // record the next read returns
};

class ShapeCache {
 public:
  ShapeCache();  // opens an unnamed scratch file in $TMPDIR (records::FileError if it cannot)
  // The bytes of the file once it holds `points` records of each of `elements`.
  static double file_bytes(int elements, int points);
  ~ShapeCache();
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;

  // Positions the cache at record 0; a write then ends the file after the
  // record written, as a sequential file does. A file written whole and small
  // enough is read into memory here, once.
  void rewind();
  // Positions the cache at the first record of element e, of `points` records
  // each. Writes after this fill the records they address and end the file no
  // earlier than before.
  void seek_element(int e, int points);
  // Appends the record (iel, k, l, m, P, DEL, B, DVOL).
  void write(int iel, int k, int l, int m, const Table1<double>& P, const Table2<double>& DEL,
             const Table2<double>& B, double DVOL);
  // Appends the records, from the first, as write() would one by one.
  void write(const ElementRecords& records);
  bool at_end();
  // Reads the next record into P, DEL, B and DVOL; false at the end.
  bool read(Table1<double>& P, Table2<double>& DEL, Table2<double>& B, double& DVOL);
  // Reads the next record whole, element number and Gauss indices included;
  // false at the end.
  bool read(CacheRecord& record);

  // Reads the records of element e, of `points` records each, at their place
  // in the file into `records`, which then replays them from the first.
  // Records beyond the end of the file are not there to read: `records` then
  // holds fewer. The cache's own position and block are left alone, so
  // threads may read elements at once, each into its own ElementRecords,
  // while nothing writes. Records written since the last rewind() are not
  // yet all in the file: reading then is an error (std::logic_error). With
  // the file in memory `records` refers to the records there, until the next
  // write to the cache.
  void read_element(int e, int points, ElementRecords& records) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace uvwp::element
