// The element systems of a step, built by the selected scheme and handed to
// the solver one by one, in the order the solver asks for.
//
// The build of one element depends on nothing that the build of another
// writes. Threads of their own then build batches of elements ahead of the
// solver, each thread with a FlowElement of its own, into slots of their own;
// the solver's thread takes the slots in the solver's order and makes the
// same calls with the same bits as a build on one thread, and it writes what
// a build wrote for "res.txt" at that element's turn. In the first step the
// builds keep the geometry records they compute, and the solver's thread
// writes them to the cache at the element's turn, at the element's place.
// With one thread each element is built at its turn. A 27-node model's
// elements are the Taylor-Hood brick's (schemes/taylor_hood_step.hpp), which
// keeps no geometry in the cache.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "element/shape_cache.hpp"
#include "model/model.hpp"
#include "model/table.hpp"
#include "schemes/flow.hpp"
#include "schemes/kept_systems.hpp"

namespace uvwp::driver {

// Builds made by other processes (uvwp-mpi's ranks): of a pass over the
// solver's order, this process builds a first part and the others build the
// rest, each with the same threads, and the elements they built are taken
// from them in the order.
class ElementShare {
 public:
  virtual ~ElementShare() = default;
  // An element built elsewhere, as its builder left it.
  struct Built {
    int e = 0;
    const Table2<double>* AA = nullptr;
    const Table1<double>* RR = nullptr;
    const element::ElementRecords* records = nullptr;  // the run's first step: its records for the cache
    std::string res;                                   // what its build wrote for "res.txt"
    std::exception_ptr failure;                        // how its build stopped, when it did
  };
  // Starts a pass over `order`, built with `threads` threads on each process:
  // how many of the order's first elements this process builds itself (all
  // of them when no other process takes part).
  virtual std::size_t begin(const schemes::FlowInputs& in, const std::vector<int>& order, int threads) = 0;
  // The next element built elsewhere, in the order; valid until the next call.
  virtual const Built& next() = 0;
  // Ends a pass, whether its elements were all taken or not.
  virtual void end() = 0;
};

// The process's share of the builds: from then on every ElementBuilders
// shares its passes through `share` (nullptr: builds every element itself).
void share_element_builds(ElementShare* share);

class ElementBuilders {
 public:
  // threads >= 1: the solver's thread and threads - 1 builders beside it.
  ElementBuilders(const schemes::SchemeConstants& sc, int threads);
  ~ElementBuilders();
  ElementBuilders(const ElementBuilders&) = delete;
  ElementBuilders& operator=(const ElementBuilders&) = delete;

  // What the solver takes: element e's matrix AA and right-hand side RR;
  // false when it needs every element again, from the first.
  using Take = std::function<bool(int e, const Table2<double>& AA, const Table1<double>& RR)>;

  // Builds the system of every element of `order` for step in.controls.istep and calls
  // take for each, in `order`, from the first again whenever take asks. A
  // build that stops the run stops it at that element's turn, after the
  // elements before it were taken. What a build writes for the files is
  // written once, however often its element is taken.
  void build(const schemes::FlowInputs& in, const std::vector<int>& order, element::ShapeCache& cache,
             schemes::SchemeOutputs out, const Take& take);
  // Whether the matrix of element e that take got in this step is, by
  // construction, the one take got for e at its latest take before: the
  // system of an earlier step's build, kept (schemes/kept_systems.hpp).
  bool unchanged(int e) const { return kept_.unchanged(e); }

 private:
  struct Builder;
  struct Built;
  struct Batches;

  // One pass over the order: true when every element was taken. The first
  // `written` elements' outputs are in the files already; the count grows
  // with the pass.
  bool build_in_turn(const schemes::FlowInputs& in, const std::vector<int>& order, element::ShapeCache& cache,
                     schemes::SchemeOutputs out, const Take& take, std::size_t& written);
  bool build_ahead(const schemes::FlowInputs& in, const std::vector<int>& order, element::ShapeCache& cache,
                   schemes::SchemeOutputs out, const Take& take, std::size_t& written);
  void keep_building(Batches& batches, Builder& builder);
  void build_batch(Batches& batches, int b, Builder& builder);
  bool build_shared(ElementShare& share, const schemes::FlowInputs& in, const std::vector<int>& order,
                    element::ShapeCache& cache, schemes::SchemeOutputs out, const Take& take,
                    std::size_t& written);

  const schemes::SchemeConstants& sc_;
  int threads_;
  schemes::KeptSystems kept_;  // the systems of the step before, for the builds of the next
  std::vector<std::unique_ptr<Builder>> builders_;  // [0] is the solver's thread's, the others made as needed
  std::vector<Built> slots_;
};

}  // namespace uvwp::driver
