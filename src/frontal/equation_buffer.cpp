#include "frontal/equation_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace uvwp::frontal {

namespace {

constexpr std::int64_t kBlockBytes = 4 << 20;
// The memory part starts this small and doubles as records come, up to the allowance.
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

EquationBuffer::EquationBuffer(int nmax, bool heads, std::int64_t memory)
    : nmax_(nmax), heads_(heads), allowance_(std::max<std::int64_t>(0, memory)), file_(kWhat) {
  block_.resize(static_cast<std::size_t>(std::max(kBlockBytes, 4 * record_bytes(nmax))));
}

EquationBuffer::~EquationBuffer() = default;

// Header, coefficients, headers padded to 8 bytes, tail.
std::int64_t EquationBuffer::record_bytes(int w) const {
  const std::int64_t heads = heads_ ? 4 * static_cast<std::int64_t>(w + (w & 1)) : 0;
  return kHeadBytes + 8 * static_cast<std::int64_t>(w) + heads + kTailBytes;
}

void EquationBuffer::flush_block() {
  if (fill_ == 0) return;
  file_.write_at(start_, block_.data(), static_cast<std::size_t>(fill_));
  start_ += fill_;
  fill_ = 0;
}

void EquationBuffer::to_read_mode() {
  if (mode_ == Mode::Read) return;
  // The block's bytes go to the file and stay in the block as the window.
  const std::int64_t start = start_, fill = fill_;
  flush_block();
  start_ = start;
  fill_ = fill;
  mode_ = Mode::Read;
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
    // Writing after a rewind or a backward read starts here and drops the rest.
    mode_ = Mode::Write;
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
  if (fill_ == 0 && start_ == mem_end_ && mem_end_ + bytes <= std::max(allowance_, mem_cap_)) {
    if (mem_end_ + bytes > mem_cap_) {
      const std::int64_t cap = std::min(allowance_, std::max({2 * mem_cap_, kFirstMemory, mem_end_ + bytes}));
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
    if (fill_ + bytes > static_cast<std::int64_t>(block_.size())) flush_block();
    at = block_.data() + fill_;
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

const unsigned char* EquationBuffer::bytes_at(std::int64_t from, std::int64_t to, bool forward) {
  if (to <= mem_end_) return mem_.get() + from;
  if (from < mem_end_) corrupt();  // records never straddle memory and file
  if (from >= start_ && to <= start_ + fill_) return block_.data() + (from - start_);
  const std::int64_t capacity = static_cast<std::int64_t>(block_.size());
  if (forward) {
    // A new window from `from`, as long as the block and the records allow.
    const std::int64_t last = std::min(end_, from + capacity);
    file_.read_at(from, block_.data(), static_cast<std::size_t>(last - from));
    start_ = from;
    fill_ = last - from;
    return block_.data();
  }
  // A new window ending at `to`, as long as the block allows: reading runs
  // backwards, so the bytes before `to` are the ones needed next.
  const std::int64_t first = std::max(mem_end_, to - capacity);
  std::int64_t read_to = to;
  if (start_ > first && start_ < to && start_ + fill_ >= to) {
    // The old window's head is the new window's tail: keep it, read the rest.
    std::memmove(block_.data() + (start_ - first), block_.data(), static_cast<std::size_t>(to - start_));
    read_to = start_;
  }
  file_.read_at(first, block_.data(), static_cast<std::size_t>(read_to - first));
  start_ = first;
  fill_ = to - first;
  return block_.data() + (from - first);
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
  if (end_ > mem_cap_) {
    std::unique_ptr<unsigned char[]> all(new unsigned char[static_cast<std::size_t>(end_)]);
    if (mem_end_ > 0) std::memcpy(all.get(), mem_.get(), static_cast<std::size_t>(mem_end_));
    mem_ = std::move(all);
    mem_cap_ = end_;
  }
  file_.read_at(mem_end_, mem_.get() + mem_end_, static_cast<std::size_t>(end_ - mem_end_));
  mem_end_ = end_;
  start_ = end_;
  fill_ = 0;
  return true;
}

void EquationBuffer::discard() {
  stop_read_ahead();
  mode_ = Mode::Write;
  start_ = fill_ = pos_ = end_ = index_ = count_ = mem_end_ = 0;
  if (mem_cap_ > allowance_) {
    mem_.reset();
    mem_cap_ = 0;
  }
}

void EquationBuffer::read_ahead(int threads, bool forward) {
  stop_read_ahead();
  to_read_mode();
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
