#include "frontal/equation_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace uvwp::frontal {

namespace {

constexpr std::int64_t kBlockBytes = 4 << 20;

// Bytes of a record of width w: n, w, p, the headers and coefficients, the trailing copy of w.
constexpr std::int64_t record_bytes(int w) { return 16 + 12 * static_cast<std::int64_t>(w); }

void put_int(unsigned char*& at, std::int32_t v) {
  std::memcpy(at, &v, 4);
  at += 4;
}
std::int32_t get_int(const unsigned char*& at) {
  std::int32_t v;
  std::memcpy(&v, at, 4);
  at += 4;
  return v;
}

// The name of the scratch file in messages.
constexpr const char* kWhat = "the equation buffer";

[[noreturn]] void corrupt() { throw std::logic_error("the equation buffer holds a malformed record"); }

}  // namespace

EquationBuffer::EquationBuffer(int nmax)
    : nmax_(nmax),
      file_(kWhat),
      block_(static_cast<std::size_t>(std::max(kBlockBytes, 4 * record_bytes(nmax)))) {}

EquationBuffer::~EquationBuffer() = default;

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
  to_read_mode();
  pos_ = 0;
  index_ = 0;
}

void EquationBuffer::seek_end() {
  to_read_mode();
  pos_ = end_;
  index_ = count_;
}

void EquationBuffer::write(int n, int w, int p, const Table1<int>& LHED, const Table1<double>& QQ) {
  if (w < 1 || w > nmax_) throw std::logic_error("equation buffer record of impossible width");
  if (mode_ == Mode::Read) {
    // Writing after a rewind or a backward read starts here and drops the rest.
    mode_ = Mode::Write;
    start_ = pos_;
    fill_ = 0;
    end_ = pos_;
    count_ = index_;
  }
  const std::int64_t bytes = record_bytes(w);
  if (fill_ + bytes > capacity()) flush_block();

  unsigned char* at = block_.data() + fill_;
  put_int(at, n);
  put_int(at, w);
  put_int(at, p);
  std::memcpy(at, LHED.data(), 4 * static_cast<std::size_t>(w));
  at += 4 * static_cast<std::size_t>(w);
  std::memcpy(at, QQ.data(), 8 * static_cast<std::size_t>(w));
  at += 8 * static_cast<std::size_t>(w);
  put_int(at, w);

  fill_ += bytes;
  pos_ = end_ = start_ + fill_;
  count_ = ++index_;
}

void EquationBuffer::load_window(std::int64_t from, std::int64_t to, bool forward) {
  if (from >= start_ && to <= start_ + fill_) return;
  if (forward) {
    // A new window from `from`, as long as the block and the records allow.
    const std::int64_t last = std::min(end_, from + capacity());
    const std::size_t bytes = static_cast<std::size_t>(last - from);
    file_.read_at(from, block_.data(), bytes);
    start_ = from;
    fill_ = last - from;
    return;
  }
  // A new window ending at `to`, as long as the block allows: reading runs
  // backwards, so the bytes before `to` are the ones needed next.
  const std::int64_t first = std::max<std::int64_t>(0, to - capacity());
  std::int64_t read_to = to;
  if (start_ > first && start_ < to && start_ + fill_ >= to) {
    // The old window's head is the new window's tail: keep it, read the rest.
    std::memmove(block_.data() + (start_ - first), block_.data(), static_cast<std::size_t>(to - start_));
    read_to = start_;
  }
  const std::size_t bytes = static_cast<std::size_t>(read_to - first);
  file_.read_at(first, block_.data(), bytes);
  start_ = first;
  fill_ = to - first;
}

bool EquationBuffer::read_previous(int& n, int& w, int& p, Table1<int>& IWORK, Table1<double>& RWORK) {
  to_read_mode();
  if (index_ == 0) return false;
  if (pos_ < record_bytes(1)) corrupt();

  load_window(pos_ - 4, pos_);
  const unsigned char* tail = block_.data() + (pos_ - 4 - start_);
  const std::int32_t width = get_int(tail);
  if (width < 1 || width > nmax_ || width > IWORK.size() || width > RWORK.size()) corrupt();
  const std::int64_t from = pos_ - record_bytes(width);
  if (from < 0) corrupt();

  load_window(from, pos_);
  const unsigned char* at = block_.data() + (from - start_);
  n = get_int(at);
  w = get_int(at);
  p = get_int(at);
  if (w != width) corrupt();
  std::memcpy(IWORK.data(), at, 4 * static_cast<std::size_t>(w));
  at += 4 * static_cast<std::size_t>(w);
  std::memcpy(RWORK.data(), at, 8 * static_cast<std::size_t>(w));

  pos_ = from;
  --index_;
  return true;
}

void EquationBuffer::read_next(int& n, int& w, int& p, Table1<int>& IWORK, Table1<double>& RWORK) {
  to_read_mode();
  if (index_ >= count_ || pos_ + 12 > end_) throw std::logic_error("the equation buffer has no record left");
  load_window(pos_, pos_ + 12, true);
  const unsigned char* head = block_.data() + (pos_ - start_);
  n = get_int(head);
  w = get_int(head);
  p = get_int(head);
  if (w < 1 || w > nmax_ || w > IWORK.size() || w > RWORK.size()) corrupt();
  const std::int64_t to = pos_ + record_bytes(w);
  if (to > end_) corrupt();
  load_window(pos_, to, true);
  const unsigned char* at = block_.data() + (pos_ - start_) + 12;
  std::memcpy(IWORK.data(), at, 4 * static_cast<std::size_t>(w));
  at += 4 * static_cast<std::size_t>(w);
  std::memcpy(RWORK.data(), at, 8 * static_cast<std::size_t>(w));
  at += 8 * static_cast<std::size_t>(w);
  if (get_int(at) != w) corrupt();
  pos_ = to;
  ++index_;
}

}  // namespace uvwp::frontal
