// The shape-function cache: a sequential binary scratch file of fixed-size
// records, one per integration point. Records go to and come from the file
// through one in-memory block of BLOCK_RECORDS records, so that a pass over
// the cache costs one fwrite or fread per block.
//
// Record layout (native byte order, no framing): iel, k, l, m as 32-bit
// integers; P(1..20); DEL(1..3, 1..20) first index fastest; B(1..3, 1..20)
// first index fastest; DVOL.
#include "element/shape_cache.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/capacities.hpp"
#include "platform/available_memory.hpp"
#include "records/fields.hpp"
#include "records/scratch_file.hpp"

namespace uvwp::element {

void missing_cache_record(int e, int g) {
  throw records::ReadError("read error: the shape-function cache has no record for element " +
                           std::to_string(e) + ", point " + std::to_string(g));
}

namespace {

constexpr std::size_t NINT = 4;                                // iel, k, l, m
constexpr std::size_t NREAL = MXNE + 3 * MXNE + 3 * MXNE + 1;  // P, DEL, B, DVOL
constexpr std::size_t RECORD = NINT * sizeof(std::int32_t) + NREAL * sizeof(double);
constexpr std::size_t BLOCK_RECORDS = 4096;  // about 4.7 MB per block

// Reported on the console by the driver with the scratch directory and the
// reason, like any other file that cannot be written.
constexpr const char* kWhat = "the shape-function cache";

// The P, DEL, B and DVOL of the record at `in`.
void decode(const unsigned char* in, Table1<double>& P, Table2<double>& DEL, Table2<double>& B,
            double& DVOL) {
  double reals[NREAL];
  std::memcpy(reals, in + NINT * sizeof(std::int32_t), sizeof reals);
  std::size_t q = 0;
  for (int i = 1; i <= MXNE; ++i) P(i) = reals[q++];
  for (int kk = 1; kk <= MXNE; ++kk)
    for (int i = 1; i <= 3; ++i) DEL(i, kk) = reals[q++];
  for (int kk = 1; kk <= MXNE; ++kk)
    for (int i = 1; i <= 3; ++i) B(i, kk) = reals[q++];
  DVOL = reals[q++];
}

// The whole record at `in`.
void decode(const unsigned char* in, CacheRecord& record) {
  std::int32_t ints[NINT];
  std::memcpy(ints, in, sizeof ints);
  record.iel = ints[0];
  record.k = ints[1];
  record.l = ints[2];
  record.m = ints[3];
  in += sizeof ints;
  std::memcpy(record.P, in, sizeof record.P);
  in += sizeof record.P;
  std::memcpy(record.DEL, in, sizeof record.DEL);
  in += sizeof record.DEL;
  std::memcpy(record.B, in, sizeof record.B);
  in += sizeof record.B;
  std::memcpy(&record.DVOL, in, sizeof record.DVOL);
}

// The record (iel, k, l, m, P, DEL, B, DVOL) into `out`.
void encode(unsigned char* out, int iel, int k, int l, int m, const Table1<double>& P,
            const Table2<double>& DEL, const Table2<double>& B, double DVOL) {
  const std::int32_t ints[NINT] = {iel, k, l, m};
  std::memcpy(out, ints, sizeof ints);
  double reals[NREAL];
  std::size_t q = 0;
  for (int i = 1; i <= MXNE; ++i) reals[q++] = P(i);
  for (int kk = 1; kk <= MXNE; ++kk)
    for (int i = 1; i <= 3; ++i) reals[q++] = DEL(i, kk);
  for (int kk = 1; kk <= MXNE; ++kk)
    for (int i = 1; i <= 3; ++i) reals[q++] = B(i, kk);
  reals[q++] = DVOL;
  std::memcpy(out + sizeof ints, reals, sizeof reals);
}

}  // namespace

struct ShapeCache::Impl {
  records::ScratchFile file{kWhat};
  std::vector<unsigned char> block;
  long long nrec = 0;                                     // records in the file: its logical end
  long long rec = 0;                                      // record that the next read or write addresses
  long long blk_first = 0;                                // record held in the first slot of the block
  long long blk_count = 0;                                // records held in the block
  bool writing = false;                                   // the block holds records not yet in the file
  bool addressed = false;                                 // positioned by element: writes do not end the file
  long long small = 1;                                    // records read after a jump: one element's
  long long run = static_cast<long long>(BLOCK_RECORDS);  // records the next onward read takes
  // The whole file in memory, once written, when it fits the limit.
  std::vector<unsigned char> memory;
  bool in_memory = false;
  double memory_limit = platform::available_memory().value_or(0.0) / 8.0;

  // Reads the file whole into memory when it fits (and is not there already).
  void take_into_memory() {
    const double bytes = static_cast<double>(nrec) * static_cast<double>(RECORD);
    if (in_memory || nrec == 0 || bytes > memory_limit) return;
    memory.resize(static_cast<std::size_t>(nrec) * RECORD);
    file.read_at(0, memory.data(), memory.size());
    in_memory = true;
  }
  // A write: the memory copy is gone.
  void leave_memory() {
    if (!in_memory) return;
    in_memory = false;
    memory = {};
  }

  unsigned char* slot(long long r) { return block.data() + static_cast<std::size_t>(r - blk_first) * RECORD; }

  static std::int64_t offset(long long r) {
    return static_cast<std::int64_t>(r) * static_cast<std::int64_t>(RECORD);
  }

  // Puts the pending records of the block into the file; the block then
  // mirrors those records of the file.
  void flush() {
    if (!writing) return;
    file.write_at(offset(blk_first), block.data(), static_cast<std::size_t>(blk_count) * RECORD);
    writing = false;
  }

  // Fills the block with the records from r on: one element's after a jump,
  // twice as many at each read that goes on from the block, up to a block.
  void load(long long r) {
    const bool onward = r == blk_first + blk_count;
    run = onward ? run * 2 : small;
    if (run > static_cast<long long>(BLOCK_RECORDS)) run = static_cast<long long>(BLOCK_RECORDS);
    long long n = nrec - r;
    if (n > run) n = run;
    if (in_memory)
      std::memcpy(block.data(), memory.data() + static_cast<std::size_t>(r) * RECORD,
                  static_cast<std::size_t>(n) * RECORD);
    else
      file.read_at(offset(r), block.data(), static_cast<std::size_t>(n) * RECORD);
    blk_first = r;
    blk_count = n;
  }

  // The slot of the record written next, which then counts as written.
  unsigned char* next_slot() {
    leave_memory();
    if (writing && (blk_count == static_cast<long long>(BLOCK_RECORDS) || rec != blk_first + blk_count))
      flush();
    if (!writing) {
      // A sequential write ends the file after the record written.
      if (!addressed) nrec = rec;
      blk_first = rec;
      blk_count = 0;
      writing = true;
    }
    unsigned char* out = slot(rec);
    ++blk_count;
    ++rec;
    if (!addressed || rec > nrec) nrec = rec;
    return out;
  }

  // The bytes of the next record, or null at the end of the file.
  const unsigned char* next() {
    flush();
    if (rec >= nrec) return nullptr;
    if (rec < blk_first || rec >= blk_first + blk_count) load(rec);
    return slot(rec++);
  }
};

ShapeCache::ShapeCache() : impl_(std::make_unique<Impl>()) { impl_->block.resize(BLOCK_RECORDS * RECORD); }

double ShapeCache::file_bytes(int elements, int points) {
  return static_cast<double>(elements) * static_cast<double>(points) * static_cast<double>(RECORD);
}

ShapeCache::~ShapeCache() = default;

void ShapeCache::rewind() {
  impl_->flush();
  impl_->take_into_memory();
  impl_->rec = 0;
  impl_->addressed = false;
}

void ShapeCache::seek_element(int e, int points) {
  Impl& c = *impl_;
  const long long r = static_cast<long long>(e - 1) * points;
  if (r == c.rec) return;
  // Pending records are written before the position moves.
  c.flush();
  c.rec = r;
  c.addressed = true;
  c.small = points < 1 ? 1 : points;
}

void ShapeCache::write(int iel, int k, int l, int m, const Table1<double>& P, const Table2<double>& DEL,
                       const Table2<double>& B, double DVOL) {
  encode(impl_->next_slot(), iel, k, l, m, P, DEL, B, DVOL);
}

void ShapeCache::write(const ElementRecords& records) {
  for (std::size_t r = 0; r < records.count_; ++r)
    std::memcpy(impl_->next_slot(), records.base() + r * RECORD, RECORD);
}

bool ShapeCache::at_end() { return impl_->rec >= impl_->nrec; }

bool ShapeCache::read(Table1<double>& P, Table2<double>& DEL, Table2<double>& B, double& DVOL) {
  const unsigned char* in = impl_->next();
  if (in == nullptr) return false;
  decode(in, P, DEL, B, DVOL);
  return true;
}

bool ShapeCache::read(CacheRecord& record) {
  const unsigned char* in = impl_->next();
  if (in == nullptr) return false;
  decode(in, record);
  return true;
}

void ShapeCache::read_element(int e, int points, ElementRecords& records) const {
  const Impl& c = *impl_;
  if (c.writing)
    throw std::logic_error("the shape-function cache is read by element with records not yet written");
  const long long first = static_cast<long long>(e - 1) * points;
  long long n = c.nrec - first;
  if (n > points) n = points;
  if (n < 0) n = 0;
  const std::size_t bytes = static_cast<std::size_t>(n) * RECORD;
  records.count_ = static_cast<std::size_t>(n);
  records.next_ = 0;
  if (c.in_memory) {
    records.view_ = n > 0 ? c.memory.data() + static_cast<std::size_t>(first) * RECORD : nullptr;
    return;
  }
  records.view_ = nullptr;
  if (records.bytes_.size() < bytes) records.bytes_.resize(bytes);
  if (n > 0) c.file.read_at(Impl::offset(first), records.bytes_.data(), bytes);
}

bool ElementRecords::read(Table1<double>& P, Table2<double>& DEL, Table2<double>& B, double& DVOL) {
  if (next_ >= count_) return false;
  decode(base() + next_++ * RECORD, P, DEL, B, DVOL);
  return true;
}

bool ElementRecords::read(CacheRecord& record) {
  if (next_ >= count_) return false;
  decode(base() + next_++ * RECORD, record);
  return true;
}

void ElementRecords::clear() {
  count_ = next_ = 0;
  view_ = nullptr;
}

std::size_t ElementRecords::record_bytes() { return RECORD; }

void ElementRecords::assign(std::span<const unsigned char> bytes) {
  if (bytes.size() % RECORD != 0)
    throw std::invalid_argument("element records of " + std::to_string(bytes.size()) +
                                " bytes are not whole records");
  bytes_.assign(bytes.begin(), bytes.end());
  view_ = nullptr;
  count_ = bytes.size() / RECORD;
  next_ = 0;
}

void ElementRecords::write(int iel, int k, int l, int m, const Table1<double>& P, const Table2<double>& DEL,
                           const Table2<double>& B, double DVOL) {
  if (view_ != nullptr) {  // the records viewed become the records' own
    bytes_.assign(view_, view_ + count_ * RECORD);
    view_ = nullptr;
  }
  if (bytes_.size() < (count_ + 1) * RECORD) bytes_.resize((count_ + 1) * RECORD);
  encode(bytes_.data() + count_++ * RECORD, iel, k, l, m, P, DEL, B, DVOL);
}

}  // namespace uvwp::element
