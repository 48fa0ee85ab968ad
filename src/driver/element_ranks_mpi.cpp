/*
 * Carries passes of element builds between rank 0 and the other ranks as raw bytes. On rank 0,
 * begin broadcasts the model, the order and the block bounds, next unpacks the other ranks' blocks
 * one element at a time, and end receives the blocks left over. On another rank,
 * serve_element_pass takes part in the same broadcasts, builds its block through ElementBuilders
 * and sends a header followed by three buffers. The two sides must make their broadcasts in the
 * same sequence with the same sizes, and read the buffers in the layout they were packed in. The
 * channel, the share and the worker exist only between start_element_ranks and end_element_ranks.
 */
#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/element_builders.hpp"
#include "driver/element_ranks.hpp"
#include "element/shape_cache.hpp"
#include "model/element_kind.hpp"
#include "model/model.hpp"
#include "model/stop.hpp"
#include "schemes/flow.hpp"
#include "sparse/mpi_ranks.hpp"

namespace uvwp::driver {

namespace {

// The element work's own communicator, apart from MUMPS's messages.
MPI_Comm channel = MPI_COMM_NULL;

// Two tags keep a header from being matched by a payload's receive; the pieces can share one
// because MPI keeps the order of messages between two ranks.
constexpr int kHeaderTag = 7401, kPayloadTag = 7402;
// Messages are cut into pieces of at most this many bytes (an MPI count is an int).
constexpr std::size_t kPiece = std::size_t{1} << 28;

int rank_of() {
  int rank = 0;
  MPI_Comm_rank(channel, &rank);
  return rank;
}

int ranks_of() {
  int size = 1;
  MPI_Comm_size(channel, &size);
  return size;
}

// Collective with rank 0 as the root: the ranks must call it with the same byte count, since the
// pieces are cut from that count alone. 600,000,000 bytes go as two pieces of 268,435,456 and one
// of 63,129,088; zero bytes make no MPI call at all.
void broadcast(void* data, std::size_t bytes) {
  auto* p = static_cast<unsigned char*>(data);
  for (std::size_t at = 0; at < bytes; at += kPiece)
    MPI_Bcast(p + at, static_cast<int>(std::min(kPiece, bytes - at)), MPI_BYTE, 0, channel);
}

// The entries travel as their bytes in memory, so T must be trivially copyable, and a receiving
// table must already have the sender's size.
template <class T>
void broadcast(Table1<T>& t) {
  broadcast(t.data(), static_cast<std::size_t>(t.size()) * sizeof(T));
}

template <class T>
void broadcast(Table2<T>& t) {
  broadcast(t.data(), static_cast<std::size_t>(t.lead()) * static_cast<std::size_t>(t.cols()) * sizeof(T));
}

// What a pass sends every rank first: the counts and the controls.
struct PassHeader {
  // mesh_included tells a receiver whether CORD and NODE follow the header; if the two sides
  // disagreed, the later broadcasts would be read into the wrong tables.
  std::int32_t mesh_included = 0, threads = 1;
  std::int32_t nnp = 0, nel = 0, ncn = 0, ngaus = 0, nmat = 0, ndf = 0, neq = 0, icoord = 0;
  // The shapes from which a receiver sizes its tables before their contents arrive.
  std::int32_t cord_lead = 0, cord_cols = 0, node_lead = 0, node_cols = 0, sinv_lead = 0, sinv_cols = 0;
  std::int32_t vel_size = 0, press_size = 0, material_size = 0, ncod_size = 0;
  std::int64_t order_size = 0, istep = 0, first_step = 1;
  double grav1 = 0, grav2 = 0, grav3 = 0, dt = 0, alpha = 0, scheme = 0;
};

// What a rank sends rank 0 before its block's systems.
struct BlockHeader {
  // Sent ahead so that rank 0 can size its buffers; a count of zero means that no payload message
  // follows for that buffer.
  std::int64_t systems_bytes = 0, records_bytes = 0, words_bytes = 0;
  std::int32_t taken = 0;    // elements built and taken, in the order
  std::int32_t failed = 0;   // the build of the next element stopped: 1 a RunStop, 2 another error
  std::int32_t how = 0;      // the RunStop's Reported
  std::int32_t changed = 0;  // the rank's entries for MUMPS changed
};

void send_bytes(const std::vector<unsigned char>& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kPiece)
    MPI_Send(bytes.data() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, 0,
             kPayloadTag, channel);
}

// `bytes` must already have the sender's size, because the pieces are cut from it just as
// send_bytes cuts them.
void receive_bytes(int from, std::vector<unsigned char>& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kPiece)
    MPI_Recv(bytes.data() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, from,
             kPayloadTag, channel, MPI_STATUS_IGNORE);
}

// Adds the bare bytes, with no type, length or padding, so the reader has to know the layout.
template <class T>
void append(std::vector<unsigned char>& to, const T* data, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  to.insert(to.end(), p, p + n * sizeof(T));
}

// Copies with memcpy because a value may lie at an unaligned place: five bytes of words after one
// system put the next element's number at an odd offset. Moves `at` past the value.
template <class T>
T take_value(const unsigned char*& at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  at += sizeof v;
  return v;
}

// ---- rank 0 ----

class RanksShare final : public ElementShare {
 public:
  std::size_t begin(const schemes::FlowInputs& in, const std::vector<int>& order, int threads) override;
  const Built& next() override;
  void end() override;

 private:
  void receive_block(int from);

  // CORD and NODE go out with the first pass only, so they must stay as they are for the passes
  // after it.
  bool mesh_sent_ = false;
  int ranks_ = 1;
  int next_rank_ = 1;  // the rank whose block is received next
  int nvel_ = 0;
  bool first_step_ = false;
  // The block received last, and where its reading stands.
  BlockHeader block_;
  // at_ and records_at_ point into these buffers, and receive_block sets them anew after resizing.
  std::vector<unsigned char> systems_, records_, words_;
  const unsigned char* at_ = nullptr;
  const unsigned char* records_at_ = nullptr;
  int given_ = 0;          // elements of the block given
  bool in_block_ = false;  // a block is being given
  // What next() returns points at AA_, RR_ and records_of_, which its next call overwrites.
  Table2<double> AA_;
  Table1<double> RR_;
  element::ElementRecords records_of_;
  Built built_;
};

std::size_t RanksShare::begin(const schemes::FlowInputs& in, const std::vector<int>& order, int threads) {
  ranks_ = ranks_of();
  if (ranks_ == 1) return order.size();
  // Comes before the broadcasts, which the other ranks join only once they have entered
  // serve_element_pass.
  sparse::announce(kElementPassJob);
  const MeshData& mesh = in.mesh;
  // The passes are the time step's, whose inputs are the parts of the run's
  // model: its prescribed equations go with them (the ranks' entries for
  // MUMPS leave them out).
  const Table1<int>& fixed = static_cast<const Model&>(mesh).NCOD;
  const Solution& previous = in.previous;
  const Controls& c = in.controls;
  PassHeader h;
  h.mesh_included = mesh_sent_ ? 0 : 1;
  h.threads = threads;
  h.nnp = mesh.nnp;
  h.nel = mesh.nel;
  h.ncn = mesh.ncn;
  h.ngaus = mesh.ngaus;
  h.nmat = mesh.nmat;
  h.ndf = c.ndf;
  h.neq = c.neq;
  h.icoord = c.icoord;
  h.cord_lead = mesh.CORD.lead();
  h.cord_cols = mesh.CORD.cols();
  h.node_lead = mesh.NODE.lead();
  h.node_cols = mesh.NODE.cols();
  h.sinv_lead = previous.SINV.lead();
  h.sinv_cols = previous.SINV.cols();
  h.vel_size = previous.VEL.size();
  h.press_size = previous.PRESS.size();
  h.material_size = mesh.MATERIAL.size();
  h.ncod_size = fixed.size();
  h.order_size = static_cast<std::int64_t>(order.size());
  h.istep = c.istep;
  h.first_step = c.first_step;
  h.grav1 = c.grav1;
  h.grav2 = c.grav2;
  h.grav3 = c.grav3;
  h.dt = c.dt;
  h.alpha = c.alpha;
  h.scheme = c.scheme;
  broadcast(&h, sizeof h);
  // The tables are sent from rank 0's own, which the broadcast only reads.
  if (!mesh_sent_) {
    broadcast(const_cast<Table2<double>&>(mesh.CORD));
    broadcast(const_cast<Table2<int>&>(mesh.NODE));
    mesh_sent_ = true;
  }
  broadcast(const_cast<Table1<Material>&>(mesh.MATERIAL));
  broadcast(const_cast<Table1<double>&>(previous.VEL));
  broadcast(const_cast<Table1<double>&>(previous.PRESS));
  broadcast(const_cast<Table2<double>&>(previous.SINV));
  broadcast(const_cast<Table1<int>&>(fixed));
  broadcast(const_cast<int*>(order.data()), order.size() * sizeof(int));
  // Cut on rank 0 alone and sent, so that the ranks agree on the blocks. Bounds of 0, 40, 70 and
  // 100 give rank 1 the positions 40 to 69 of the order, and begin returns 40, the length of rank
  // 0's own block.
  std::vector<std::size_t> bounds = sparse::pass_bounds(order, ranks_);
  broadcast(bounds.data(), bounds.size() * sizeof(std::size_t));

  // The number of rows of an element's system: ndf 3 with ncn 8 gives 24. The tables are made
  // again only when it changes.
  nvel_ = c.ndf * mesh.ncn;
  if (AA_.lead() != nvel_) {
    AA_ = Table2<double>(nvel_, nvel_);
    RR_ = Table1<double>(nvel_);
  }
  // The 8-node brick's first step sends its geometry records for the cache.
  first_step_ = c.istep == c.first_step && !taylor_hood(mesh);
  next_rank_ = 1;
  in_block_ = false;
  return bounds[1];
}

// Waits for the header, then takes the payloads in the order in which serve_element_pass sends
// them.
void RanksShare::receive_block(int from) {
  MPI_Recv(&block_, sizeof block_, MPI_BYTE, from, kHeaderTag, channel, MPI_STATUS_IGNORE);
  systems_.resize(static_cast<std::size_t>(block_.systems_bytes));
  records_.resize(static_cast<std::size_t>(block_.records_bytes));
  words_.resize(static_cast<std::size_t>(block_.words_bytes));
  receive_bytes(from, systems_);
  receive_bytes(from, records_);
  receive_bytes(from, words_);
  // Noted on receipt, so it also counts for a block whose elements are never given.
  if (block_.changed != 0) sparse::note_changed_elsewhere();
  at_ = systems_.data();
  records_at_ = records_.data();
  given_ = 0;
}

// Loops because a block may hold nothing: with no element taken and no failure it is left and the
// next rank's block is received.
const ElementShare::Built& RanksShare::next() {
  for (;;) {
    if (!in_block_) {
      if (next_rank_ >= ranks_)
        throw std::logic_error("a shared pass was asked for more elements than it has");
      receive_block(next_rank_++);
      in_block_ = true;
    }
    // The systems come before the failure: with taken 3 and failed 1, three calls give systems and
    // the fourth gives the stop.
    if (given_ < block_.taken) break;
    if (block_.failed != 0) {
      // The element whose build stopped: its words, then its stop.
      const std::string what(words_.begin(), words_.end());
      // The first zero byte parts the element's words from the message: "ab", a zero byte and
      // "stop" give the words "ab" and the message "stop".
      const auto at = what.find('\0');
      built_ = Built{};
      built_.res = what.substr(0, at);
      const std::string message = at == std::string::npos ? std::string() : what.substr(at + 1);
      built_.failure =
          block_.failed == 1
              ? std::make_exception_ptr(RunStop(static_cast<RunStop::Reported>(block_.how), message))
              : std::make_exception_ptr(std::runtime_error(message));
      in_block_ = false;
      return built_;
    }
    in_block_ = false;
  }
  ++given_;
  built_ = Built{};
  built_.e = take_value<std::int32_t>(at_);
  // The length has to be read here, since the words themselves come after the matrix and the
  // right-hand side.
  const auto words = static_cast<std::size_t>(take_value<std::int32_t>(at_));
  for (int j = 1; j <= nvel_; ++j) {
    std::memcpy(AA_.column(j), at_, static_cast<std::size_t>(nvel_) * sizeof(double));
    at_ += static_cast<std::size_t>(nvel_) * sizeof(double);
  }
  std::memcpy(RR_.data(), at_, static_cast<std::size_t>(nvel_) * sizeof(double));
  at_ += static_cast<std::size_t>(nvel_) * sizeof(double);
  built_.res.assign(reinterpret_cast<const char*>(at_), words);
  at_ += words;
  built_.AA = &AA_;
  built_.RR = &RR_;
  // The condition must agree with the one under which serve_element_pass packs records. They lie
  // in the order of the systems, each behind its length as a 64-bit integer.
  if (first_step_) {
    const auto bytes = static_cast<std::size_t>(take_value<std::int64_t>(records_at_));
    records_of_.assign(std::span<const unsigned char>(records_at_, bytes));
    records_at_ += bytes;
    built_.records = &records_of_;
  }
  return built_;
}

// The blocks not yet received are received (and left), and the buffers of
// the last freed.
void RanksShare::end() {
  // With one rank begin announced nothing, so nothing is waiting. Otherwise the remaining blocks
  // must be received even if unwanted, because a rank's MPI_Send may not return before its message
  // is taken.
  if (ranks_ == 1) return;
  while (next_rank_ < ranks_) receive_block(next_rank_++);
  in_block_ = false;
  // Swapping with an empty vector gives up the capacity, which clear() would keep.
  std::vector<unsigned char>().swap(systems_);
  std::vector<unsigned char>().swap(records_);
  std::vector<unsigned char>().swap(words_);
}

RanksShare* the_share = nullptr;

// ---- the other ranks ----

// A rank's copy of what the builds read, its cache and its builders.
struct Worker {
  Model model;
  std::vector<int> order;
  std::vector<std::size_t> bounds;  // of the ranks' blocks in the order
  std::unique_ptr<element::ShapeCache> cache;
  std::unique_ptr<ElementBuilders> builders;
  const schemes::SchemeConstants* constants = nullptr;
  int threads = 0;
};

Worker* the_worker = nullptr;

// Keeps the storage when the size is unchanged; the broadcast that follows overwrites the
// contents.
template <class T>
void resize(Table1<T>& t, int n) {
  if (t.size() != n) t = Table1<T>(n);
}

template <class T>
void resize(Table2<T>& t, int lead, int cols) {
  if (t.lead() != lead || t.cols() != cols) t = Table2<T>(lead, cols);
}

// The pass's model as rank 0 sends it.
PassHeader receive_model(Worker& w) {
  PassHeader h;
  broadcast(&h, sizeof h);
  Model& m = w.model;
  // On later passes the tables received with the first one stay in use.
  if (h.mesh_included != 0) {
    resize(m.CORD, h.cord_lead, h.cord_cols);
    resize(m.NODE, h.node_lead, h.node_cols);
    broadcast(m.CORD);
    broadcast(m.NODE);
  }
  resize(m.MATERIAL, h.material_size);
  resize(m.VEL, h.vel_size);
  resize(m.PRESS, h.press_size);
  resize(m.SINV, h.sinv_lead, h.sinv_cols);
  resize(m.NCOD, h.ncod_size);
  // The same sequence as in RanksShare::begin; a change to one side needs the same change in the
  // other.
  broadcast(m.MATERIAL);
  broadcast(m.VEL);
  broadcast(m.PRESS);
  broadcast(m.SINV);
  broadcast(m.NCOD);
  w.order.resize(static_cast<std::size_t>(h.order_size));
  broadcast(w.order.data(), w.order.size() * sizeof(int));
  w.bounds.resize(static_cast<std::size_t>(ranks_of()) + 1);
  broadcast(w.bounds.data(), w.bounds.size() * sizeof(std::size_t));
  m.nnp = h.nnp;
  m.nel = h.nel;
  m.ncn = h.ncn;
  m.ngaus = h.ngaus;
  m.nmat = h.nmat;
  m.ndf = h.ndf;
  m.neq = h.neq;
  m.icoord = h.icoord;
  m.istep = h.istep;
  m.first_step = h.first_step;
  m.grav1 = h.grav1;
  m.grav2 = h.grav2;
  m.grav3 = h.grav3;
  m.dt = h.dt;
  m.alpha = h.alpha;
  m.scheme = h.scheme;
  return h;
}

}  // namespace

// MPI_Comm_dup is collective, and rank_of needs the channel it makes.
void start_element_ranks() {
  MPI_Comm_dup(MPI_COMM_WORLD, &channel);
  if (rank_of() == 0) {
    the_share = new RanksShare;
    share_element_builds(the_share);
  } else {
    the_worker = new Worker;
  }
}

void end_element_ranks() {
  // The share is withdrawn before it is deleted, so the builders are not left with a pointer to a
  // dead object.
  share_element_builds(nullptr);
  delete the_share;
  the_share = nullptr;
  delete the_worker;
  the_worker = nullptr;
  if (channel != MPI_COMM_NULL) MPI_Comm_free(&channel);
}

void serve_element_pass() {
  Worker& w = *the_worker;
  const PassHeader h = receive_model(w);
  const auto r = static_cast<std::size_t>(rank_of());
  // bounds has one entry more than there are ranks, so r + 1 is valid for the last rank too; equal
  // bounds give an empty block.
  const std::vector<int> mine(w.order.begin() + static_cast<std::ptrdiff_t>(w.bounds[r]),
                              w.order.begin() + static_cast<std::ptrdiff_t>(w.bounds[r + 1]));

  BlockHeader out;
  std::vector<unsigned char> systems, records, words;
  const int nvel = h.ndf * h.ncn;
  std::ostringstream res;
  std::vector<int> taken;
  // A failure is caught and reported in the header, because rank 0 waits for this rank's block
  // whatever happened here.
  try {
    const auto scheme = schemes::scheme_from_answer(h.scheme);
    if (!scheme) throw std::runtime_error("invalid scheme");
    const schemes::SchemeConstants* constants = &schemes::constants_of(*scheme);
    if (!w.cache) w.cache = std::make_unique<element::ShapeCache>();
    // The builders live on between passes, and with them the systems they keep from the step
    // before; only another scheme or thread count replaces them.
    if (!w.builders || w.constants != constants || w.threads != h.threads) {
      w.builders = std::make_unique<ElementBuilders>(*constants, h.threads);
      w.constants = constants;
      w.threads = h.threads;
    }
    w.cache->rewind();
    if (sparse::gives_entries()) sparse::start_entries();
    // Two 32-bit integers, the matrix and the right-hand side per element: for nvel 24 that is 8 +
    // 24 * 25 * 8 = 4808 bytes. The words are not counted, so the buffer may still grow.
    systems.reserve(mine.size() * (2 * sizeof(std::int32_t) +
                                   static_cast<std::size_t>(nvel) * (nvel + 1) * sizeof(double)));
    w.builders->build(schemes::FlowInputs{w.model, w.model, w.model}, mine, *w.cache,
                      schemes::SchemeOutputs{res},
                      [&](int e, const Table2<double>& AA, const Table1<double>& RR) {
                        // Emptying res at each take leaves only the current element's words in it,
                        // so after a stop it holds those of the element that failed.
                        const std::string text = res.str();
                        res.str("");
                        const std::int32_t head[2] = {e, static_cast<std::int32_t>(text.size())};
                        append(systems, head, 2);
                        for (int j = 1; j <= nvel; ++j)
                          append(systems, AA.column(j), static_cast<std::size_t>(nvel));
                        append(systems, RR.data(), static_cast<std::size_t>(nvel));
                        append(systems, text.data(), text.size());
                        if (sparse::gives_entries()) sparse::add_entries(e, AA, w.model.NCOD);
                        taken.push_back(e);
                        // Never asks for the elements again, so the block is packed just once per
                        // pass.
                        return true;
                      });
  } catch (const RunStop& stop) {
    out.failed = 1;
    out.how = static_cast<std::int32_t>(stop.how());
    const std::string text = res.str() + '\0' + stop.what();
    append(words, text.data(), text.size());
  } catch (const std::exception& error) {
    out.failed = 2;
    const std::string text = res.str() + '\0' + error.what();
    append(words, text.data(), text.size());
  }
  // The first step's records of the elements taken, from this rank's cache;
  // a failure to read them stops the run at the first element without them.
  if (h.istep == h.first_step && h.ncn != kTaylorHoodNodes && !taken.empty()) {
    std::size_t with_records = 0;
    try {
      w.cache->rewind();
      element::ElementRecords element_records;
      const int points = h.ngaus * h.ngaus * h.ngaus;
      for (const int e : taken) {
        w.cache->read_element(e, points, element_records);
        const std::span<const unsigned char> bytes = element_records.bytes();
        const auto n = static_cast<std::int64_t>(bytes.size());
        append(records, &n, 1);
        append(records, bytes.data(), bytes.size());
        ++with_records;
      }
    } catch (const std::exception& error) {
      // If the third of five elements cannot be read, taken shrinks to two. The systems of the
      // others stay in the buffer, but rank 0 stops reading at the new count.
      taken.resize(with_records);
      out.failed = 2;
      // This failure comes at an earlier element than a stop of the build, so it replaces that
      // stop's words; the leading zero byte means no words for "res.txt".
      words.clear();
      const std::string text = std::string(1, '\0') + error.what();
      append(words, text.data(), text.size());
    }
  }
  // This rank's entries for MUMPS, summed from its block (and given as they
  // are even when a build stopped: the run ends then).
  if (sparse::gives_entries()) out.changed = sparse::finish_entries() ? 1 : 0;
  out.taken = static_cast<std::int32_t>(taken.size());
  out.systems_bytes = static_cast<std::int64_t>(systems.size());
  out.records_bytes = static_cast<std::int64_t>(records.size());
  out.words_bytes = static_cast<std::int64_t>(words.size());
  // The header goes first, since the receives after it depend on its byte counts.
  MPI_Send(&out, sizeof out, MPI_BYTE, 0, kHeaderTag, channel);
  send_bytes(systems);
  send_bytes(records);
  send_bytes(words);
}

}  // namespace uvwp::driver
