/*
 * Packs element matrices into per-element slots and copies them back when a bitwise comparison
 * finds the inputs unchanged. begin_step sizes the slots that restore, keep and unchanged index,
 * so it has to run before them in a step. restore and keep touch only their element's slot, apart
 * from an atomic counter. end_step reads that counter to decide whether the slots live on.
 */
#include "schemes/kept_systems.hpp"

#include <algorithm>
#include <cstring>

#include "element/power_law.hpp"

namespace uvwp::schemes {

namespace {

// Unlike ==, this tells +0 from −0 and lets a NaN match a NaN of the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int points_of(const MeshData& mesh) { return mesh.ngaus * mesh.ngaus * mesh.ngaus; }

// ν at point g of element e, as the build takes it.
double point_viscosity(const FlowInputs& in, const element::PowerLaw& fluid, int e, int g) {
  return fluid.kinematic_viscosity(in.previous.SINV(e, g));
}

}  // namespace

void KeptSystems::begin_step(const FlowInputs& in) {
  restored_.store(0, std::memory_order_relaxed);
  step_ = in.controls.istep;
  const MeshData& mesh = in.mesh;
  const int nvel = 4 * mesh.ncn;  // u, v, w, p of every node
  // When none of these holds, the slots pass untouched into the new step, which is what makes a
  // restore possible.
  const bool fresh = in.controls.istep == in.controls.first_step || nvel != nvel_ ||
                     static_cast<int>(slots_.size()) != mesh.nel;
  if (!active_ || !fresh) return;
  nvel_ = nvel;
  // With ncn = 27 and ngaus = 3, nvel is 108 and a slot counts 2·108² + 108 + 27 + 8 = 23471
  // doubles, about 188 kB.
  const double per_element =
      static_cast<double>(sizeof(double)) * (2.0 * nvel * nvel + nvel + points_of(mesh) + 8.0) + sizeof(Slot);
  // The minimum is taken in double, so a very large budget cannot overflow the int.
  keepable_ = static_cast<int>(std::min<double>(mesh.nel, budget_ / per_element));
  slots_.clear();
  slots_.resize(static_cast<std::size_t>(mesh.nel));
}

void KeptSystems::end_step(const FlowInputs& in) {
  if (!active_ || in.controls.istep == in.controls.first_step || restored() > 0) return;
  active_ = false;
  slots_ = {};
  keepable_ = 0;
}

void KeptSystems::inputs_of(const FlowInputs& in, int e, Inputs& out) {
  const element::PowerLaw fluid(in.mesh.MATERIAL(e));
  const int npts = points_of(in.mesh);
  out.nu.resize(static_cast<std::size_t>(npts));
  for (int g = 1; g <= npts; ++g) out.nu[static_cast<std::size_t>(g - 1)] = point_viscosity(in, fluid, e, g);
  const Controls& c = in.controls;
  out.dt = c.dt;
  out.alpha = c.alpha;
  out.grav[0] = c.grav1;
  out.grav[1] = c.grav2;
  out.grav[2] = c.grav3;
  out.icoord = c.icoord;
}

bool KeptSystems::same(const FlowInputs& in, int e, const Inputs& kept) {
  const Controls& c = in.controls;
  if (!same_bits(c.dt, kept.dt) || !same_bits(c.alpha, kept.alpha) || !same_bits(c.grav1, kept.grav[0]) ||
      !same_bits(c.grav2, kept.grav[1]) || !same_bits(c.grav3, kept.grav[2]) || c.icoord != kept.icoord)
    return false;
  const element::PowerLaw fluid(in.mesh.MATERIAL(e));
  const int npts = points_of(in.mesh);
  if (static_cast<int>(kept.nu.size()) != npts) return false;
  // The viscosities are recomputed from the previous step's shear rates, and the first that
  // differs ends the comparison.
  for (int g = 1; g <= npts; ++g)
    if (!same_bits(point_viscosity(in, fluid, e, g), kept.nu[static_cast<std::size_t>(g - 1)])) return false;
  return true;
}

bool KeptSystems::restore(const FlowInputs& in, int e, ElementSystem& sys) {
  // The run's first step computes every element's geometry records for the cache.
  if (!active_ || e < 1 || e > keepable_ || in.controls.istep == in.controls.first_step) return false;
  Slot& slot = slots_[static_cast<std::size_t>(e - 1)];
  if (!slot.held || !same(in, e, slot.inputs)) return false;
  slot.restored = in.controls.istep;
  const int n = nvel_;
  const double* v = slot.values.data();
  for (int j = 1; j <= n; ++j, v += n) std::copy_n(v, n, sys.AA.column(j));
  for (int j = 1; j <= n; ++j, v += n) std::copy_n(v, n, sys.AK.column(j));
  std::copy_n(v, n, sys.C.data());
  // A system kept earlier in this same step can be restored too, but is not counted, so it cannot
  // prolong the keeping.
  if (slot.step < in.controls.istep) restored_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool KeptSystems::unchanged(int e) const {
  if (!active_ || e < 1 || e > keepable_) return false;
  const Slot& slot = slots_[static_cast<std::size_t>(e - 1)];
  // Kept in step 1 and restored in step 4 gives true in step 4; built again in step 4, slot.step
  // is 4 and the answer is false.
  return slot.held && slot.restored == step_ && slot.step < step_;
}

void KeptSystems::keep(const FlowInputs& in, int e, const ElementSystem& sys) {
  if (!active_ || e < 1 || e > keepable_) return;
  Slot& slot = slots_[static_cast<std::size_t>(e - 1)];
  const int n = nvel_;
  slot.values.resize(static_cast<std::size_t>(2 * n * n + n));
  double* v = slot.values.data();
  for (int j = 1; j <= n; ++j, v += n) std::copy_n(sys.AA.column(j), n, v);
  for (int j = 1; j <= n; ++j, v += n) std::copy_n(sys.AK.column(j), n, v);
  std::copy_n(sys.C.data(), n, v);
  // The inputs are read again here, so `in` must still hold what the build read.
  inputs_of(in, e, slot.inputs);
  slot.step = in.controls.istep;
  slot.held = true;
}

}  // namespace uvwp::schemes
