// The equation buffer: one record per eliminated equation, written in
// elimination order and read back from the last record to the first.
//
// Record content: n, w, p (32-bit integers), then the w header entries
// (32-bit integers) and the w coefficients (64-bit reals). Each record is
// followed by a copy of w, so that the record before any position can be
// found; records can also be read forward, in the order they were written.
//
// The bytes live in a private scratch file in the scratch directory ($TMPDIR)
// that the system deletes however the process ends; they are moved in large
// blocks through one memory buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "model/table.hpp"
#include "records/scratch_file.hpp"

namespace uvwp::frontal {

class EquationBuffer {
 public:
  // Records may hold up to nmax pairs. Throws std::runtime_error when no
  // scratch file can be opened.
  explicit EquationBuffer(int nmax);
  ~EquationBuffer();
  EquationBuffer(const EquationBuffer&) = delete;
  EquationBuffer& operator=(const EquationBuffer&) = delete;

  // Positions the buffer at its start; the next record written is the first.
  void rewind();

  // Writes the record (n, w, p, (LHED(L), QQ(L)) for L = 1..w) at the current
  // position; whatever followed that position is gone.
  void write(int n, int w, int p, const Table1<int>& LHED, const Table1<double>& QQ);

  // Reads the record that ends at the current position into n, w, p and
  // IWORK(1..w), RWORK(1..w), and leaves the position at its start, so that
  // the next call returns the record before it. False at the start.
  bool read_previous(int& n, int& w, int& p, Table1<int>& IWORK, Table1<double>& RWORK);

  // Reads the record that starts at the current position into n, w, p and
  // IWORK(1..w), RWORK(1..w), and leaves the position after it. Throws
  // std::logic_error past the last record.
  void read_next(int& n, int& w, int& p, Table1<int>& IWORK, Table1<double>& RWORK);

  // Positions the buffer after the last record written.
  void seek_end();

  // Records before the current position, and records written in all.
  std::int64_t position() const { return index_; }
  std::int64_t records() const { return count_; }

 private:
  enum class Mode { Write, Read };

  void flush_block();
  void to_read_mode();
  // Makes the bytes [from, to) of the stream available in the block.
  // Reading forward, the window starts at `from`; else it ends at `to`.
  void load_window(std::int64_t from, std::int64_t to, bool forward = false);

  std::int64_t capacity() const { return static_cast<std::int64_t>(block_.size()); }

  int nmax_;
  records::ScratchFile file_;
  std::vector<unsigned char> block_;

  Mode mode_ = Mode::Write;
  // Write mode: the block holds stream bytes [start_, start_ + fill_), not yet
  // in the file; everything before start_ is in the file.
  // Read mode: every byte is in the file and the block holds a copy of
  // [start_, start_ + fill_).
  std::int64_t start_ = 0;
  std::int64_t fill_ = 0;
  std::int64_t pos_ = 0;    // current position in bytes
  std::int64_t end_ = 0;    // end of the last record written
  std::int64_t index_ = 0;  // records before pos_
  std::int64_t count_ = 0;  // records before end_
};

}  // namespace uvwp::frontal
