// The element systems of one step kept for the next, so that a step whose
// element would be built from the same inputs takes the kept system in place
// of integrating it again (a Newtonian fluid's, every step after the first).
//
// An element's implicit matrix AA, explicit matrix AK and body force C depend
// on the step only through the viscosity at each integration point, dt,
// alpha, the body force and icoord (the geometry and the scheme are those of
// the run). When all of them equal, bit for bit, those of the kept build, the
// kept AA, AK and C are what the build would give; the right-hand side
// AK·U(n) + C is then formed from the new unknowns as the build forms it, so
// that the system has the same bits.
//
// Each element has a slot of its own: threads may restore and keep
// different elements at once. The slots take at most a budget of bytes (the
// elements beyond it are built every step), and a step that restores no
// element (a power-law fluid, whose viscosity moves every step) frees them
// and ends the keeping for the run.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "schemes/flow.hpp"

namespace uvwp::schemes {

class KeptSystems {
 public:
  // Slots of at most `budget_bytes` in all.
  explicit KeptSystems(double budget_bytes) : budget_(budget_bytes) {}

  // Before a step's builds, on one thread: the slots for the mesh (none kept
  // in the run's first step).
  void begin_step(const FlowInputs& in);
  // After the step's builds, on one thread: a later step that restored no
  // element ends the keeping.
  void end_step(const FlowInputs& in);

  // Element e's kept AA, AK and C into `sys` (rows and columns 1..4·ncn) when
  // they are those its build from `in` would give; false otherwise, and
  // always in the run's first step, whose builds compute the cache's records.
  bool restore(const FlowInputs& in, int e, ElementSystem& sys);
  // Keeps element e's system as its build from `in` gave it.
  void keep(const FlowInputs& in, int e, const ElementSystem& sys);

  // Whether element e's system of this step was restored from a build of an
  // earlier step: its matrix is then the one of e's latest take, whatever
  // took it.
  bool unchanged(int e) const;

  // Whether the keeping goes on; the elements restored in the step so far.
  bool active() const { return active_; }
  int restored() const { return restored_.load(std::memory_order_relaxed); }

 private:
  // What an element's matrices are built from, besides the run's geometry.
  struct Inputs {
    std::vector<double> nu;  // at each integration point
    double dt = 0.0, alpha = 0.0, grav[3] = {0.0, 0.0, 0.0};
    int icoord = 0;
  };
  static void inputs_of(const FlowInputs& in, int e, Inputs& out);
  // Whether element e's inputs from `in` are `kept`, bit for bit.
  static bool same(const FlowInputs& in, int e, const Inputs& kept);

  struct Slot {
    bool held = false;
    std::int64_t step = 0;      // of the build kept
    std::int64_t restored = 0;  // the latest step that restored it
    Inputs inputs;
    std::vector<double> values;  // AA, AK by columns, then C
  };

  double budget_;
  bool active_ = true;
  int keepable_ = 0;  // elements 1..keepable_ have slots
  int nvel_ = 0;
  std::int64_t step_ = 0;  // of the builds under way
  std::vector<Slot> slots_;
  std::atomic<int> restored_{0};  // restored from an earlier step, in this step
};

}  // namespace uvwp::schemes
