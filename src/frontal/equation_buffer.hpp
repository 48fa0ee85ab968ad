// The equation buffer: one record per eliminated equation, written in
// elimination order and read back from the last record to the first, or
// forward, in the order written.
//
// Record content: n, w, p (32-bit integers), the w coefficients (64-bit
// reals) and, unless the buffer keeps none, the w header entries (32-bit
// integers). Each record ends with a copy of w, so that the record before any
// position can be found. Records are padded to 8 bytes, so that a reader sees
// the coefficients in place.
//
// The first records live in memory, up to the buffer's memory allowance; the
// rest in a private scratch file in the scratch directory ($TMPDIR) that the
// system deletes however the process ends, moved in large blocks through a
// few block buffers by transfer threads of the buffer's own: full blocks are
// written behind the writer's back while it fills the next, and a pass over
// the file part finds the blocks ahead of it already read. A failed transfer
// (a full disk) is reported by the next call that waits for the transfers:
// a write that needs a free block, a read, finish_writes(). A buffer read
// again and again (kept factors) can take its file part into memory as well.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "frontal/read_ahead.hpp"
#include "model/table.hpp"
#include "records/scratch_file.hpp"
#include "records/scratch_transfers.hpp"

namespace uvwp::frontal {

// A record as the buffer holds it. The pointers stay valid until the next
// call on the buffer.
struct BufferRecord {
  int n = 0, w = 0, p = 0;
  const double* coef = nullptr;        // coef[0..w-1]
  const std::int32_t* head = nullptr;  // head[0..w-1]; null in a buffer that keeps no headers
};

class EquationBuffer {
 public:
  // The memory allowance of a buffer unless told otherwise.
  static constexpr std::int64_t kDefaultMemory = 64 << 20;
  // Block buffers between the records and the file: one filled or read while
  // the others are written or read ahead (one alone without transfer threads).
  static constexpr int kBlocks = 3;

  // Records may hold up to nmax pairs; `heads`: whether records keep their
  // headers; `memory`: the bytes of records kept in memory before the scratch
  // file takes the rest; `transfer_threads`: the threads that move the file
  // part (0: the caller moves it, when it is needed). Throws
  // records::FileError when no scratch file can be opened.
  explicit EquationBuffer(int nmax, bool heads = true, std::int64_t memory = kDefaultMemory,
                          int transfer_threads = 2);
  ~EquationBuffer();
  EquationBuffer(const EquationBuffer&) = delete;
  EquationBuffer& operator=(const EquationBuffer&) = delete;

  // Positions the buffer at its start; the next record written is the first.
  void rewind();

  // Writes the record (n, w, p, (LHED(L), QQ(L)) for L = 1..w) at the current
  // position; whatever followed that position is gone.
  void write(int n, int w, int p, const Table1<int>& LHED, const Table1<double>& QQ);

  // The record that ends at the current position; the position moves to its
  // start, so that the next call gives the record before it. False at the start.
  bool previous(BufferRecord& record);
  // The record that starts at the current position; the position moves past
  // it. Throws std::logic_error past the last record.
  void next(BufferRecord& record);

  // previous(), copied into n, w, p and IWORK(1..w), RWORK(1..w) (IWORK is
  // left alone by a buffer without headers).
  bool read_previous(int& n, int& w, int& p, Table1<int>& IWORK, Table1<double>& RWORK);

  // Positions the buffer after the last record written.
  void seek_end();

  // Takes every record into memory when they fit in `allowance` bytes, so
  // that reading them again moves no byte; true when they are all in memory.
  bool keep_in_memory(std::int64_t allowance);
  // Forgets every record and gives back the memory beyond the allowance.
  // Writes under way go on (and their failure is still reported).
  void discard();
  // Hands the records not yet in the file to it and waits until every write
  // is done: throws the FileError of a write that failed.
  void finish_writes();

  // Starts `threads` readers ahead of the pass that follows, forward or
  // backward from the current position, over the records in memory; they
  // stop at the next rewind, seek, write or stop_read_ahead(). The first
  // blocks of the file part the pass meets are read at once, whatever the
  // threads.
  void read_ahead(int threads, bool forward);
  void stop_read_ahead();

  // Holds the file transfers not yet started (a slow disk, for tests), or
  // lets them go. Held, the writer has kBlocks blocks to fill before it waits.
  void hold_transfers(bool held) { transfers_.hold(held); }

  // Records before the current position, and records written in all.
  std::int64_t position() const { return index_; }
  std::int64_t records() const { return count_; }
  // Bytes of all the records, and of those in memory.
  std::int64_t bytes() const { return end_; }
  std::int64_t bytes_in_memory() const { return mem_end_; }

 private:
  enum class Mode { Write, Read };
  using Ticket = records::ScratchTransfers::Ticket;

  // A block buffer. As a window it holds the stream bytes [from, to) as the
  // file holds them (from == to: none), once its last transfer is done.
  struct Block {
    std::unique_ptr<unsigned char[]> data;
    std::int64_t from = 0, to = 0;
    Ticket ticket = 0;     // its last transfer
    bool reading = false;  // that transfer is a read into it, not yet waited for
  };

  std::int64_t record_bytes(int w) const;
  unsigned char* block_data(int b);
  // Write mode: hands the block being filled to the file (it is a window from
  // then on); takes the block whose last transfer is the oldest to fill next.
  void flush_block();
  void start_fill();
  void to_read_mode();
  void forget_windows();
  // The block whose window holds stream byte `at`, or -1.
  int holding(std::int64_t at) const;
  // A block to read into, none of those in `keep` (a bit per block), or -1.
  int spare(unsigned keep) const;
  Ticket read_into(int b, std::int64_t from, std::int64_t to);
  // Waits for a read into block b; reports a failed transfer.
  void ready(int b);
  // Reads ahead the windows a pass in the direction meets from stream byte
  // `at` on, as far as the blocks not in `keep` allow.
  void plan_ahead(std::int64_t at, bool forward, unsigned keep);
  // The pass moves into block b's window.
  void enter(int b, bool forward);
  // The bytes [from, to) of the stream, all in memory or all in the file:
  // where they can be read now. A new window of the file starts at `from`
  // (forward) or ends at `to`.
  const unsigned char* bytes_at(std::int64_t from, std::int64_t to, bool forward);
  void decode(const unsigned char* at, int w, BufferRecord& record) const;

  int nmax_;
  bool heads_;
  std::int64_t allowance_;
  std::int64_t block_bytes_;
  records::ScratchFile file_;
  std::array<Block, kBlocks> blocks_;
  // A record that lies across two windows, put together.
  std::unique_ptr<unsigned char[]> joined_;
  // Stopped before the blocks and the file go.
  records::ScratchTransfers transfers_;
  int in_use_;  // blocks_[0, in_use_) are used
  Ticket last_ticket_ = 0, last_write_ = 0;

  // Stream bytes [0, mem_end_) are in memory (capacity mem_cap_); the ones
  // after it in the file, at the same offsets.
  std::unique_ptr<unsigned char[]> mem_;
  std::int64_t mem_cap_ = 0;
  std::int64_t mem_end_ = 0;

  // Readers ahead of a pass, and where the pass started.
  std::unique_ptr<ReadAhead> ahead_;
  std::int64_t ahead_from_ = 0;
  bool ahead_forward_ = true;

  Mode mode_ = Mode::Write;
  // Write mode: while filling_, block cur_ holds stream bytes
  // [start_, start_ + fill_), not yet in the file; everything before start_
  // is in the file (or on its way there) or in memory.
  // Read mode: every byte is in the file (or on its way) or in memory; cur_
  // is the window the pass is in (-1: none yet), pass_forward_ its direction.
  int cur_ = 0;
  bool filling_ = false;
  bool pass_forward_ = true;
  std::int64_t start_ = 0;
  std::int64_t fill_ = 0;
  std::int64_t pos_ = 0;    // current position in bytes
  std::int64_t end_ = 0;    // end of the last record written
  std::int64_t index_ = 0;  // records before pos_
  std::int64_t count_ = 0;  // records before end_
};

}  // namespace uvwp::frontal
