#include "frontal/equation_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace uvwp::frontal {

namespace {

constexpr std::int64_t kBlockBytes = 4 << 20;
// The memory part starts this small; records beyond it take the whole
// allowance at once, whose pages the system gives only as records are written
// there: no copy as the part grows, no old and new part side by side.
constexpr std::int64_t kFirstMemory = 1 << 20;
// n, w, p and a pad before the coefficients; w and a pad at the end.
constexpr std::int64_t kHeadBytes = 16, kTailBytes = 8;

void put_int(unsigned char* at, std::int32_t v) { std::memcpy(at, &v, 4); }
std::int32_t get_int(const unsigned char* at) {
  std::int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The name of the scratch file in messages.
constexpr const char* kWhat = "the equation buffer";

[[noreturn]] void corrupt() { throw std::logic_error("the equation buffer holds a malformed record"); }

}  // namespace

EquationBuffer::EquationBuffer(int nmax, bool heads, std::int64_t memory, int transfer_threads)
    : nmax_(nmax),
      heads_(heads),
      allowance_(std::max<std::int64_t>(0, memory)),
      block_bytes_(std::max(kBlockBytes, 4 * record_bytes(nmax))),
      file_(kWhat),
      transfers_(file_, transfer_threads),
      // Moved by the caller, the file part needs one block, as a window and to fill.
      in_use_(transfer_threads > 0 ? kBlocks : 1) {
  // One block at once, so that a solver that cannot have it fails when it is
  // made; the others when the file part needs them.
  block_data(0);
}

EquationBuffer::~EquationBuffer() = default;

// Header, coefficients, headers padded to 8 bytes, tail.
std::int64_t EquationBuffer::record_bytes(int w) const {
  const std::int64_t heads = heads_ ? 4 * static_cast<std::int64_t>(w + (w & 1)) : 0;
  return kHeadBytes + 8 * static_cast<std::int64_t>(w) + heads + kTailBytes;
}

// Blocks are taken when first used.
unsigned char* EquationBuffer::block_data(int b) {
  Block& k = blocks_[static_cast<std::size_t>(b)];
  if (!k.data)
    k.data = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(block_bytes_));
  return k.data.get();
}

void EquationBuffer::flush_block() {
  if (!filling_) return;
  filling_ = false;
  if (fill_ == 0) return;
  Block& k = blocks_[static_cast<std::size_t>(cur_)];
  k.ticket = last_write_ = last_ticket_ =
      transfers_.write(start_, k.data.get(), static_cast<std::size_t>(fill_));
  k.reading = false;
  k.from = start_;
  k.to = start_ + fill_;
  start_ += fill_;
  fill_ = 0;
}

void EquationBuffer::start_fill() {
  // The block written longest ago is the first to be free again; waiting for
  // it is what bounds the memory when the file is slower than the records.
  int b = 0;
  for (int i = 1; i < in_use_; ++i)
    if (blocks_[static_cast<std::size_t>(i)].ticket < blocks_[static_cast<std::size_t>(b)].ticket) b = i;
  Block& k = blocks_[static_cast<std::size_t>(b)];
  block_data(b);
  transfers_.wait(k.ticket);
  k.reading = false;
  k.from = k.to = 0;
  cur_ = b;
  filling_ = true;
  fill_ = 0;
}

void EquationBuffer::to_read_mode() {
  if (mode_ == Mode::Read) return;
  // The last block goes to the file and stays a window.
  flush_block();
  mode_ = Mode::Read;
  cur_ = -1;
}

void EquationBuffer::forget_windows() {
  for (Block& k : blocks_) k.from = k.to = 0;
  cur_ = -1;
}

void EquationBuffer::rewind() {
  stop_read_ahead();
  to_read_mode();
  pos_ = 0;
  index_ = 0;
}

void EquationBuffer::seek_end() {
  stop_read_ahead();
  to_read_mode();
  pos_ = end_;
  index_ = count_;
}

void EquationBuffer::write(int n, int w, int p, const Table1<int>& LHED, const Table1<double>& QQ) {
  if (w < 1 || w > nmax_) throw std::logic_error("equation buffer record of impossible width");
  stop_read_ahead();
  if (mode_ == Mode::Read) {
    // Writing after a rewind or a backward read starts here and drops the
    // rest; the windows may hold what is dropped.
    mode_ = Mode::Write;
    forget_windows();
    filling_ = false;
    start_ = pos_;
    fill_ = 0;
    end_ = pos_;
    count_ = index_;
    mem_end_ = std::min(mem_end_, pos_);
  }
  const std::int64_t bytes = record_bytes(w);
  unsigned char* at = nullptr;
  // Records go to memory while every record before them is there and the
  // allowance (or the memory already taken) holds them.
  if (!filling_ && start_ == mem_end_ && mem_end_ + bytes <= std::max(allowance_, mem_cap_)) {
    if (mem_end_ + bytes > mem_cap_) {
      const std::int64_t cap =
          mem_cap_ == 0 ? std::min(allowance_, std::max(kFirstMemory, bytes)) : allowance_;
      std::unique_ptr<unsigned char[]> grown(new unsigned char[static_cast<std::size_t>(cap)]);
      if (mem_end_ > 0) std::memcpy(grown.get(), mem_.get(), static_cast<std::size_t>(mem_end_));
      mem_ = std::move(grown);
      mem_cap_ = cap;
    }
    at = mem_.get() + mem_end_;
    mem_end_ += bytes;
    start_ = mem_end_;
    pos_ = end_ = mem_end_;
  } else {
    if (filling_ && fill_ + bytes > block_bytes_) flush_block();
    if (!filling_) start_fill();
    at = blocks_[static_cast<std::size_t>(cur_)].data.get() + fill_;
    fill_ += bytes;
    pos_ = end_ = start_ + fill_;
  }

  put_int(at, n);
  put_int(at + 4, w);
  put_int(at + 8, p);
  put_int(at + 12, 0);
  unsigned char* body = at + kHeadBytes;
  std::memcpy(body, QQ.data(), 8 * static_cast<std::size_t>(w));
  body += 8 * static_cast<std::size_t>(w);
  if (heads_) {
    std::memcpy(body, LHED.data(), 4 * static_cast<std::size_t>(w));
    body += 4 * static_cast<std::size_t>(w);
    if (w & 1) {
      put_int(body, 0);
      body += 4;
    }
  }
  put_int(body, w);
  put_int(body + 4, 0);
  count_ = ++index_;
}

int EquationBuffer::holding(std::int64_t at) const {
  for (int b = 0; b < in_use_; ++b) {
    const Block& k = blocks_[static_cast<std::size_t>(b)];
    if (k.from <= at && at < k.to) return b;
  }
  return -1;
}

int EquationBuffer::spare(unsigned keep) const {
  // A block without a window first, else the one transferred longest ago.
  int best = -1;
  for (int b = 0; b < in_use_; ++b) {
    if (keep & (1u << b)) continue;
    const Block& k = blocks_[static_cast<std::size_t>(b)];
    if (k.from == k.to) return b;
    if (best < 0 || k.ticket < blocks_[static_cast<std::size_t>(best)].ticket) best = b;
  }
  return best;
}

EquationBuffer::Ticket EquationBuffer::read_into(int b, std::int64_t from, std::int64_t to) {
  Block& k = blocks_[static_cast<std::size_t>(b)];
  // A write still under way from this block is done before the read starts
  // (reads wait for the writes before them); a read into it, which could
  // overlap this one, is waited for here.
  if (k.reading) ready(b);
  k.ticket = last_ticket_ = transfers_.read(from, block_data(b), static_cast<std::size_t>(to - from));
  k.reading = true;
  k.from = from;
  k.to = to;
  return k.ticket;
}

void EquationBuffer::ready(int b) {
  Block& k = blocks_[static_cast<std::size_t>(b)];
  if (k.reading) {
    transfers_.wait(k.ticket);
    k.reading = false;
  } else if (transfers_.failed()) {
    transfers_.wait(0);  // throws the failure
  }
}

void EquationBuffer::plan_ahead(std::int64_t at, bool forward, unsigned keep) {
  for (;;) {
    if (forward ? at >= end_ : at <= mem_end_) return;
    int b = holding(forward ? at : at - 1);
    if (b < 0 || (keep & (1u << b))) {
      b = spare(keep);
      if (b < 0) return;
      if (forward)
        read_into(b, at, std::min(end_, at + block_bytes_));
      else
        read_into(b, std::max(mem_end_, at - block_bytes_), at);
    }
    keep |= 1u << b;
    const Block& k = blocks_[static_cast<std::size_t>(b)];
    at = forward ? k.to : k.from;
  }
}

void EquationBuffer::enter(int b, bool forward) {
  ready(b);
  cur_ = b;
  pass_forward_ = forward;
  const Block& k = blocks_[static_cast<std::size_t>(b)];
  plan_ahead(forward ? k.to : k.from, forward, 1u << b);
}

const unsigned char* EquationBuffer::bytes_at(std::int64_t from, std::int64_t to, bool forward) {
  if (to <= mem_end_) return mem_.get() + from;
  if (from < mem_end_) corrupt();  // records never straddle memory and file
  if (cur_ >= 0) {
    const Block& k = blocks_[static_cast<std::size_t>(cur_)];
    if (k.from <= from && to <= k.to && forward == pass_forward_) return k.data.get() + (from - k.from);
  }
  const int a = holding(from);
  if (a >= 0 && to <= blocks_[static_cast<std::size_t>(a)].to) {
    enter(a, forward);
    const Block& k = blocks_[static_cast<std::size_t>(a)];
    return k.data.get() + (from - k.from);
  }
  const int b = holding(to - 1);
  if (a >= 0 && b >= 0 &&
      blocks_[static_cast<std::size_t>(b)].from <= blocks_[static_cast<std::size_t>(a)].to) {
    // The bytes lie across two windows: put together. The pass is in the
    // window it meets first.
    ready(a);
    ready(b);
    if (!joined_)
      joined_ =
          std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(record_bytes(nmax_)));
    const Block &ka = blocks_[static_cast<std::size_t>(a)], &kb = blocks_[static_cast<std::size_t>(b)];
    const std::int64_t cut = ka.to;
    std::memcpy(joined_.get(), ka.data.get() + (from - ka.from), static_cast<std::size_t>(cut - from));
    std::memcpy(joined_.get() + (cut - from), kb.data.get() + (cut - kb.from),
                static_cast<std::size_t>(to - cut));
    enter(forward ? a : b, forward);
    return joined_.get();
  }
  // Not read ahead (a pass that starts or turns here): a window now.
  const int c = spare(0);
  if (forward)
    read_into(c, from, std::min(end_, from + block_bytes_));
  else
    read_into(c, std::max(mem_end_, to - block_bytes_), to);
  enter(c, forward);
  const Block& k = blocks_[static_cast<std::size_t>(c)];
  return k.data.get() + (from - k.from);
}

void EquationBuffer::decode(const unsigned char* at, int w, BufferRecord& r) const {
  r.n = get_int(at);
  r.w = get_int(at + 4);
  r.p = get_int(at + 8);
  if (r.w != w || r.p < 1 || r.p > w) corrupt();
  const unsigned char* body = at + kHeadBytes;
  // Records start at multiples of 8 bytes of 8-byte aligned storage.
  r.coef = reinterpret_cast<const double*>(body);
  body += 8 * static_cast<std::size_t>(w);
  r.head = nullptr;
  if (heads_) {
    r.head = reinterpret_cast<const std::int32_t*>(body);
    body += 4 * static_cast<std::size_t>(w + (w & 1));
  }
  if (get_int(body) != w) corrupt();
}

bool EquationBuffer::previous(BufferRecord& r) {
  to_read_mode();
  if (index_ == 0) return false;
  if (pos_ < record_bytes(1)) corrupt();
  const std::int32_t width = get_int(bytes_at(pos_ - kTailBytes, pos_, false));
  if (width < 1 || width > nmax_) corrupt();
  const std::int64_t from = pos_ - record_bytes(width);
  if (from < 0) corrupt();
  decode(bytes_at(from, pos_, false), width, r);
  pos_ = from;
  --index_;
  if (ahead_ && !ahead_forward_ && pos_ < ahead_from_)
    ahead_->reached(static_cast<std::size_t>(ahead_from_ - pos_));
  return true;
}

void EquationBuffer::next(BufferRecord& r) {
  to_read_mode();
  if (index_ >= count_ || pos_ + kHeadBytes > end_)
    throw std::logic_error("the equation buffer has no record left");
  const std::int32_t width = get_int(bytes_at(pos_, pos_ + kHeadBytes, true) + 4);
  if (width < 1 || width > nmax_) corrupt();
  const std::int64_t to = pos_ + record_bytes(width);
  if (to > end_) corrupt();
  decode(bytes_at(pos_, to, true), width, r);
  pos_ = to;
  ++index_;
  if (ahead_ && ahead_forward_) ahead_->reached(static_cast<std::size_t>(pos_ - ahead_from_));
}

bool EquationBuffer::read_previous(int& n, int& w, int& p, Table1<int>& IWORK, Table1<double>& RWORK) {
  BufferRecord r;
  if (!previous(r)) return false;
  if (r.w > RWORK.size() || (r.head != nullptr && r.w > IWORK.size())) corrupt();
  n = r.n;
  w = r.w;
  p = r.p;
  std::memcpy(RWORK.data(), r.coef, 8 * static_cast<std::size_t>(w));
  if (r.head != nullptr) std::memcpy(IWORK.data(), r.head, 4 * static_cast<std::size_t>(w));
  return true;
}

bool EquationBuffer::keep_in_memory(std::int64_t allowance) {
  stop_read_ahead();
  to_read_mode();
  if (mem_end_ == end_) return true;
  if (end_ > allowance) return false;
  transfers_.wait(last_ticket_);
  if (end_ > mem_cap_) {
    std::unique_ptr<unsigned char[]> all(new unsigned char[static_cast<std::size_t>(end_)]);
    if (mem_end_ > 0) std::memcpy(all.get(), mem_.get(), static_cast<std::size_t>(mem_end_));
    mem_ = std::move(all);
    mem_cap_ = end_;
  }
  // Every transfer is done: the file is read here, at once.
  file_.read_at(mem_end_, mem_.get() + mem_end_, static_cast<std::size_t>(end_ - mem_end_));
  mem_end_ = end_;
  return true;
}

void EquationBuffer::discard() {
  stop_read_ahead();
  mode_ = Mode::Write;
  forget_windows();
  filling_ = false;
  start_ = fill_ = pos_ = end_ = index_ = count_ = mem_end_ = 0;
  if (mem_cap_ > allowance_) {
    mem_.reset();
    mem_cap_ = 0;
  }
}

void EquationBuffer::finish_writes() {
  if (mode_ == Mode::Write && filling_) {
    // The records stay where they are; the ones in the block go to the file,
    // and the next record starts a new block.
    flush_block();
  }
  transfers_.wait(last_write_);
}

void EquationBuffer::read_ahead(int threads, bool forward) {
  stop_read_ahead();
  to_read_mode();
  // The pass is in no window yet: any block may be read into.
  cur_ = -1;
  if (forward)
    plan_ahead(std::max(pos_, mem_end_), true, 0);
  else if (pos_ > mem_end_)
    plan_ahead(pos_, false, 0);
  if (threads < 1) return;
  if (forward && pos_ < mem_end_) {
    ahead_from_ = pos_;
    ahead_ = std::make_unique<ReadAhead>(mem_.get() + pos_, static_cast<std::size_t>(mem_end_ - pos_), true,
                                         threads);
  } else if (!forward && pos_ > 0 && mem_end_ > 0) {
    // The memory part ends at or before the position: the pass reaches it
    // once it is through the file part.
    ahead_from_ = std::min(pos_, mem_end_);
    ahead_ = std::make_unique<ReadAhead>(mem_.get(), static_cast<std::size_t>(ahead_from_), false, threads);
  }
  ahead_forward_ = forward;
}

void EquationBuffer::stop_read_ahead() { ahead_.reset(); }

}  // namespace uvwp::frontal
