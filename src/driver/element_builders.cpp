#include "driver/element_builders.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "model/element_kind.hpp"
#include "platform/available_memory.hpp"
#include "schemes/taylor_hood_step.hpp"

namespace uvwp::driver {

namespace {

// Elements a thread builds between two looks at the others: enough to make
// the look cheap, few enough that every thread has batches on a small mesh.
constexpr int kMostPerBatch = 32;

ElementShare* the_share = nullptr;

// The kept element systems take at most an eighth of the memory available.
double kept_systems_budget() { return platform::available_memory().value_or(0.0) / 8.0; }

}  // namespace

void share_element_builds(ElementShare* share) { the_share = share; }

// One thread's element routine, with the scratch it keeps from one element to
// the next, and the text its builds write for the files.
struct ElementBuilders::Builder {
  Builder(const schemes::SchemeConstants& sc, schemes::KeptSystems& kept) : element(sc) {
    element.keep_systems(&kept);
  }
  // Element e's matrix and right-hand side: the 8-node brick's with its
  // geometry from `given` records when there are some, else from `cache`; the 27-node
  // brick's, which keeps no geometry.
  std::pair<const Table2<double>*, const Table1<double>*> build(const schemes::FlowInputs& in, int e,
                                                                element::ShapeCache* cache,
                                                                element::ElementRecords* given,
                                                                schemes::SchemeOutputs out) {
    if (taylor_hood(in.mesh)) {
      const schemes::TaylorHoodStepSystem& s = hex27.build(in, e, out);
      return {&s.AA, &s.RR};
    }
    const schemes::ElementSystem& es =
        given != nullptr ? element.build(in, e, *given, out) : element.build(in, e, *cache, out);
    return {&es.AA, &es.RR};
  }
  schemes::FlowElement element;
  schemes::TaylorHoodStep hex27;
  element::ElementRecords records;
  std::ostringstream res;
};

// One element's system as a builder left it for the solver.
struct ElementBuilders::Built {
  int e = 0;
  Table2<double> AA;
  Table1<double> RR;
  element::ElementRecords records;  // the run's first step: its records for the cache
  std::string res;                  // what its build wrote for "res.txt"
  std::exception_ptr failure;       // how its build stopped, when it did
};

// The batches of one step: batch b is the elements order[b·size ..] of at
// most `size`, built into the slots of ring place b % ring. A batch is built
// once the solver has taken the batch that held its place before.
struct ElementBuilders::Batches {
  Batches(const schemes::FlowInputs& inputs, const std::vector<int>& elements,
          const element::ShapeCache& shape_cache)
      : in(inputs), order(elements), cache(shape_cache) {}
  const schemes::FlowInputs& in;
  const std::vector<int>& order;
  const element::ShapeCache& cache;
  int size = 1;   // elements of a batch
  int count = 0;  // batches of the step
  int ring = 1;   // batches in the slots at once

  std::mutex mutex;
  std::condition_variable space;  // a builder waits for a ring place to be taken
  std::condition_variable ready;  // the solver's thread waits for its next batch
  int claimed = 0;                // batches begun (they are begun in order)
  int taken = 0;                  // batches the solver has taken
  std::vector<int> built;         // per ring place: the batch built there, -1 before any
  bool stop = false;              // the step is over: builders end
};

ElementBuilders::ElementBuilders(const schemes::SchemeConstants& sc, int threads)
    : sc_(sc), threads_(std::max(threads, 1)), kept_(kept_systems_budget()) {
  builders_.push_back(std::make_unique<Builder>(sc_, kept_));
}

ElementBuilders::~ElementBuilders() = default;

void ElementBuilders::build(const schemes::FlowInputs& in, const std::vector<int>& order,
                            element::ShapeCache& cache, schemes::SchemeOutputs out, const Take& take) {
  const bool in_turn = threads_ == 1;
  std::size_t written = 0;
  kept_.begin_step(in);
  if (the_share != nullptr) {
    while (!build_shared(*the_share, in, order, cache, out, take, written)) {
    }
  } else {
    while (!(in_turn ? build_in_turn(in, order, cache, out, take, written)
                     : build_ahead(in, order, cache, out, take, written))) {
    }
  }
  kept_.end_step(in);
}

// One pass shared with other processes: this process builds the order's
// first part as it would build the whole, then takes the rest in order from
// the others, with their words for the files and (in the first step) their
// records for the cache at each element's turn, as build_ahead does. However
// the pass ends, by a stop or by the solver, it is ended with the others, so
// that they are ready for the next.
bool ElementBuilders::build_shared(ElementShare& share, const schemes::FlowInputs& in,
                                   const std::vector<int>& order, element::ShapeCache& cache,
                                   schemes::SchemeOutputs out, const Take& take, std::size_t& written) {
  const std::size_t own = std::min(share.begin(in, order, threads_), order.size());
  struct End {
    ElementShare& share;
    ~End() { share.end(); }
  } end{share};
  const std::vector<int> mine(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(own));
  if (!(threads_ == 1 ? build_in_turn(in, mine, cache, out, take, written)
                      : build_ahead(in, mine, cache, out, take, written)))
    return false;
  // The 8-node brick's first step keeps its geometry in the cache.
  const bool first_step = in.controls.istep == in.controls.first_step && !taylor_hood(in.mesh);
  const int points = in.mesh.ngaus * in.mesh.ngaus * in.mesh.ngaus;
  for (std::size_t i = own; i < order.size(); ++i) {
    const ElementShare::Built& s = share.next();
    if (i >= written) {
      if (!s.res.empty()) out.res << s.res;
      written = i + 1;
      if (s.failure) std::rethrow_exception(s.failure);
      if (first_step && s.records != nullptr) {
        cache.seek_element(s.e, points);
        cache.write(*s.records);
      }
    }
    if (s.failure) std::rethrow_exception(s.failure);
    if (!take(s.e, *s.AA, *s.RR)) return false;
  }
  return true;
}

// Each element built at its turn, on this thread.
bool ElementBuilders::build_in_turn(const schemes::FlowInputs& in, const std::vector<int>& order,
                                    element::ShapeCache& cache, schemes::SchemeOutputs out, const Take& take,
                                    std::size_t& written) {
  Builder& builder = *builders_[0];
  const bool cached = !taylor_hood(in.mesh);
  const int points = in.mesh.ngaus * in.mesh.ngaus * in.mesh.ngaus;
  std::ostringstream again;  // what builds write a second time
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int e = order[i];
    // The cache holds each element's records at their own place, whatever the order.
    if (cached) cache.seek_element(e, points);
    const auto [AA, RR] =
        builder.build(in, e, &cache, nullptr, i < written ? schemes::SchemeOutputs{again} : out);
    written = std::max(written, i + 1);
    again.str("");
    if (!take(e, *AA, *RR)) return false;
  }
  return true;
}

// Builders on threads of their own build the batches in order, as far ahead
// of the solver as the ring reaches; this thread takes them in order and
// builds a batch itself when no builder has begun it yet.
bool ElementBuilders::build_ahead(const schemes::FlowInputs& in, const std::vector<int>& order,
                                  element::ShapeCache& cache, schemes::SchemeOutputs out, const Take& take,
                                  std::size_t& written) {
  // The 8-node brick's first step keeps its geometry in the cache.
  const bool first_step = in.controls.istep == in.controls.first_step && !taylor_hood(in.mesh);
  const int points = in.mesh.ngaus * in.mesh.ngaus * in.mesh.ngaus;
  Batches batches(in, order, cache);
  const int n = static_cast<int>(order.size());
  batches.size = std::clamp(n / (4 * threads_), 1, kMostPerBatch);
  batches.count = (n + batches.size - 1) / batches.size;
  // No more builders than batches beside this thread's first.
  const int helpers_wanted = std::min(threads_ - 1, batches.count - 1);
  batches.ring = std::min(2 * (helpers_wanted + 1), batches.count);
  batches.built.assign(static_cast<std::size_t>(batches.ring), -1);
  while (static_cast<int>(builders_.size()) <= helpers_wanted)
    builders_.push_back(std::make_unique<Builder>(sc_, kept_));

  const int nvel = in.controls.ndf * in.mesh.ncn;
  const std::size_t nslots = static_cast<std::size_t>(batches.ring) * static_cast<std::size_t>(batches.size);
  if (slots_.size() < nslots) slots_.resize(nslots);
  for (std::size_t s = 0; s < nslots; ++s)
    if (slots_[s].AA.lead() != nvel) {
      slots_[s].AA = Table2<double>(nvel, nvel);
      slots_[s].RR = Table1<double>(nvel);
    }

  // However the step ends, the builders stop and are joined before the
  // batches go.
  std::vector<std::thread> helpers;
  struct Join {
    Batches& batches;
    std::vector<std::thread>& helpers;
    ~Join() {
      {
        std::lock_guard<std::mutex> lock(batches.mutex);
        batches.stop = true;
      }
      batches.space.notify_all();
      for (std::thread& t : helpers) t.join();
    }
  } join{batches, helpers};
  for (int t = 1; t <= helpers_wanted; ++t) {
    try {
      helpers.emplace_back(
          [this, &batches, t] { keep_building(batches, *builders_[static_cast<std::size_t>(t)]); });
    } catch (const std::system_error&) {
      break;  // fewer builders: this thread builds what they do not
    }
  }

  for (int b = 0; b < batches.count; ++b) {
    const std::size_t place = static_cast<std::size_t>(b % batches.ring);
    {
      std::unique_lock<std::mutex> lock(batches.mutex);
      while (batches.built[place] != b) {
        if (batches.claimed == b) {
          ++batches.claimed;
          lock.unlock();
          build_batch(batches, b, *builders_[0]);
          lock.lock();
          batches.built[place] = b;
        } else {
          batches.ready.wait(lock);
        }
      }
    }
    // The solver takes the batch: the same calls, in its order, as in turn.
    const int first = b * batches.size, last = std::min(first + batches.size, n);
    for (int i = first; i < last; ++i) {
      const Built& s =
          slots_[place * static_cast<std::size_t>(batches.size) + static_cast<std::size_t>(i - first)];
      if (static_cast<std::size_t>(i) >= written) {
        if (!s.res.empty()) out.res << s.res;
        written = static_cast<std::size_t>(i) + 1;
        if (s.failure) std::rethrow_exception(s.failure);
        // The first step's records go to the cache at the element's turn, at its place.
        if (first_step) {
          cache.seek_element(s.e, points);
          cache.write(s.records);
        }
      }
      if (s.failure) std::rethrow_exception(s.failure);
      if (!take(s.e, s.AA, s.RR)) return false;
    }
    {
      std::lock_guard<std::mutex> lock(batches.mutex);
      batches.taken = b + 1;
    }
    batches.space.notify_one();
  }
  return true;
}

// A builder's thread: the next batch not yet begun, while its ring place is free.
void ElementBuilders::keep_building(Batches& batches, Builder& builder) {
  std::unique_lock<std::mutex> lock(batches.mutex);
  for (;;) {
    batches.space.wait(lock, [&] {
      return batches.stop || batches.claimed == batches.count ||
             batches.claimed < batches.taken + batches.ring;
    });
    if (batches.stop || batches.claimed == batches.count) return;
    const int b = batches.claimed++;
    lock.unlock();
    build_batch(batches, b, builder);
    lock.lock();
    batches.built[static_cast<std::size_t>(b % batches.ring)] = b;
    batches.ready.notify_one();
  }
}

// Builds the elements of batch b into their slots, each from its records read
// at their place in the cache. A build that stops leaves its reason in the
// slot, for the solver's thread to stop with at that element's turn.
void ElementBuilders::build_batch(Batches& batches, int b, Builder& builder) {
  const schemes::FlowInputs& in = batches.in;
  const int points = in.mesh.ngaus * in.mesh.ngaus * in.mesh.ngaus;
  const int nvel = in.controls.ndf * in.mesh.ncn;
  const int n = static_cast<int>(batches.order.size());
  const int first = b * batches.size, last = std::min(first + batches.size, n);
  const std::size_t place =
      static_cast<std::size_t>(b % batches.ring) * static_cast<std::size_t>(batches.size);
  for (int i = first; i < last; ++i) {
    Built& s = slots_[place + static_cast<std::size_t>(i - first)];
    s.e = batches.order[static_cast<std::size_t>(i)];
    s.failure = nullptr;
    try {
      // The first step computes the records, for the cache; later steps read
      // them. The 27-node brick keeps none.
      element::ElementRecords& records =
          in.controls.istep == in.controls.first_step ? s.records : builder.records;
      if (taylor_hood(in.mesh) || in.controls.istep == in.controls.first_step)
        records.clear();
      else
        batches.cache.read_element(s.e, points, records);
      const auto [AA, RR] = builder.build(in, s.e, nullptr, &records, schemes::SchemeOutputs{builder.res});
      for (int j = 1; j <= nvel; ++j) std::copy_n(AA->column(j), nvel, s.AA.column(j));
      std::copy_n(RR->data(), nvel, s.RR.data());
    } catch (...) {
      s.failure = std::current_exception();
    }
    s.res = builder.res.str();
    if (!s.res.empty()) builder.res.str("");
  }
}

}  // namespace uvwp::driver
