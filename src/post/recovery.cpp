// Stress recovery after a step's solve. Each routine makes one pass over the
// shape-function cache, element by element and point by point in the order the
// scheme wrote it, and uses the cached P, B and DVOL of each point.
#include "post/recovery.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "element/hoop.hpp"
#include "element/power_law.hpp"
#include "element/velocity_gradient.hpp"
#include "model/axis.hpp"
#include "model/element_kind.hpp"
#include "model/stop.hpp"
#include "platform/parallel_ranges.hpp"
#include "post/taylor_hood_fields.hpp"
#include "records/fields.hpp"

namespace uvwp::post {

namespace {

// The geometry of one integration point, as the cache holds it.
struct PointGeometry {
  Table1<double> P{MXNE};
  Table2<double> DEL{3, MXNE};
  Table2<double> B{3, MXNE};
  double DVOL = 0.0;
  bool read(element::ElementRecords& records) { return records.read(P, DEL, B, DVOL); }
};

}  // namespace

void recover_stresses(const MeshData& mesh, const Controls& controls, Solution& sol,
                      element::ShapeCache& cache) {
  if (taylor_hood(mesh)) return recover_stresses_hex27(mesh, controls, sol);
  const bool axisym = axisymmetric(controls);
  const int npts = mesh.ngaus * mesh.ngaus * mesh.ngaus;
  const int ncn = mesh.ncn;
  cache.rewind();
  // Each point's share of its nodes' weight and stresses, CLUMP then STRES
  // 1..6 for node a of the element at to[(a - 1)·kShare ..].
  constexpr int kShare = 7;
  const auto point_shares = [&](int e, int g, const element::PowerLaw& fluid, PointGeometry& pt,
                                element::VelocityGradient& L, double* to) {
    L.of(mesh, sol, e, pt.B);
    if (axisym) L.add_hoop_rate(element::hoop_rate(mesh, sol, e, pt.P, pt.B));  // zz: σ_θθ

    // LUMPM: the row sum of the consistent mass, CLUMP(node a) += Σ over b of DVOL·P(a)·P(b).
    for (int a = 1; a <= ncn; ++a) {
      double s = 0.0;
      for (int b = 1; b <= ncn; ++b) s += pt.DVOL * pt.P(a) * pt.P(b);
      to[(a - 1) * kShare] = s;
    }

    // STRESS: σ = 2μ·L − P on the diagonal, μ·(L + Lᵀ) off it, with the
    // viscosity ν = η/ρ at the shear rate of this step's SINV and the
    // physical pressure P of the point; weighted by DVOL·P(a) for each node.
    double p = 0.0;
    for (int a = 1; a <= ncn; ++a) p += sol.PPHYS(mesh.NODE(e, a)) * pt.P(a);
    const double mu = fluid.kinematic_viscosity(sol.SINV(e, g));
    const double s[6] = {
        2.0 * mu * L(1, 1) - p,    // xx
        2.0 * mu * L(2, 2) - p,    // yy
        2.0 * mu * L(3, 3) - p,    // zz
        mu * (L(1, 2) + L(2, 1)),  // xy
        mu * (L(1, 3) + L(3, 1)),  // xz
        mu * (L(2, 3) + L(3, 2)),  // yz
    };
    for (int a = 1; a <= ncn; ++a)
      for (int k = 1; k <= 6; ++k) to[(a - 1) * kShare + k] = pt.DVOL * s[k - 1] * pt.P(a);
  };

  if (platform::pass_threads() == 1) {
    // One thread: each share summed into its node as it comes, in element
    // order, the order the threads' sums below keep.
    for (int n = 1; n <= mesh.nnp; ++n) sol.CLUMP(n) = 0.0;
    sol.STRES.zero();
    PointGeometry pt;
    element::ElementRecords records;
    element::VelocityGradient L;
    double point[MXNE * kShare];
    for (int e = 1; e <= mesh.nel; ++e) {
      const element::PowerLaw fluid(mesh.MATERIAL(e));
      cache.read_element(e, npts, records);
      for (int g = 1; g <= npts; ++g) {
        if (!pt.read(records)) element::missing_cache_record(e, g);
        point_shares(e, g, fluid, pt, L, point);
        for (int a = 1; a <= ncn; ++a) {
          const int node = mesh.NODE(e, a);
          sol.CLUMP(node) += point[(a - 1) * kShare];
          for (int k = 1; k <= 6; ++k) sol.STRES(node, k) += point[(a - 1) * kShare + k];
        }
      }
    }
    // The lumped projection of the stresses: divide by the node's weight where it has one.
    for (int node = 1; node <= mesh.nnp; ++node)
      if (sol.CLUMP(node) > 0.0)
        for (int k = 1; k <= 6; ++k) sol.STRES(node, k) /= sol.CLUMP(node);
    return;
  }

  // On several threads: the shares computed element by element on threads of
  // their own (a point's values are its own), then summed into each node in
  // the order of a pass in element order: element, point, node of the element.
  static std::vector<double> shares;  // keeps its capacity from step to step
  shares.resize(static_cast<std::size_t>(mesh.nel) * static_cast<std::size_t>(npts) *
                static_cast<std::size_t>(ncn) * kShare);
  const auto share = [&](int e, int g, int a) {
    return shares.data() + ((static_cast<std::size_t>(e - 1) * static_cast<std::size_t>(npts) +
                             static_cast<std::size_t>(g - 1)) *
                                static_cast<std::size_t>(ncn) +
                            static_cast<std::size_t>(a - 1)) *
                               kShare;
  };
  platform::for_each_range(mesh.nel, [&](int first, int last) {
    PointGeometry pt;
    element::ElementRecords records;
    element::VelocityGradient L;
    for (int e = first; e <= last; ++e) {
      const element::PowerLaw fluid(mesh.MATERIAL(e));
      cache.read_element(e, npts, records);
      for (int g = 1; g <= npts; ++g) {
        if (!pt.read(records)) element::missing_cache_record(e, g);
        point_shares(e, g, fluid, pt, L, share(e, g, 1));
      }
    }
  });

  // The elements of each node, in ascending order, with the node's place in
  // each: made again when the element table is not the one they were made of.
  static std::vector<int> nodes, first_of, element_of, place_of;
  const std::size_t entries = static_cast<std::size_t>(mesh.nel) * static_cast<std::size_t>(ncn);
  bool same_mesh = nodes.size() == entries && first_of.size() == static_cast<std::size_t>(mesh.nnp) + 2;
  for (int e = 1; e <= mesh.nel && same_mesh; ++e)
    for (int a = 1; a <= ncn && same_mesh; ++a)
      same_mesh = nodes[static_cast<std::size_t>(e - 1) * static_cast<std::size_t>(ncn) +
                        static_cast<std::size_t>(a - 1)] == mesh.NODE(e, a);
  if (!same_mesh) {
    nodes.resize(entries);
    first_of.assign(static_cast<std::size_t>(mesh.nnp) + 2, 0);
    for (int e = 1; e <= mesh.nel; ++e)
      for (int a = 1; a <= ncn; ++a) {
        const int n = mesh.NODE(e, a);
        nodes[static_cast<std::size_t>(e - 1) * static_cast<std::size_t>(ncn) +
              static_cast<std::size_t>(a - 1)] = n;
        ++first_of[static_cast<std::size_t>(n) + 1];
      }
    for (std::size_t n = 1; n < first_of.size(); ++n) first_of[n] += first_of[n - 1];
    std::vector<int> fill(first_of.begin(), first_of.end() - 1);
    element_of.resize(static_cast<std::size_t>(first_of.back()));
    place_of.resize(static_cast<std::size_t>(first_of.back()));
    for (int e = 1; e <= mesh.nel; ++e)
      for (int a = 1; a <= ncn; ++a) {
        const int at = fill[static_cast<std::size_t>(mesh.NODE(e, a))]++;
        element_of[static_cast<std::size_t>(at)] = e;
        place_of[static_cast<std::size_t>(at)] = a;
      }
  }

  // Each node's sums, in the pass's order, then the lumped projection of the
  // stresses: divided by the node's weight where it has one.
  platform::for_each_range(mesh.nnp, [&](int first, int last) {
    for (int node = first; node <= last; ++node) {
      double sum[kShare] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
      const int end = first_of[static_cast<std::size_t>(node) + 1];
      for (int i = first_of[static_cast<std::size_t>(node)]; i < end;) {
        // The node's places in one element (more than one in a collapsed element).
        const int e = element_of[static_cast<std::size_t>(i)];
        int j = i;
        while (j < end && element_of[static_cast<std::size_t>(j)] == e) ++j;
        for (int g = 1; g <= npts; ++g)
          for (int q = i; q < j; ++q) {
            const double* from = share(e, g, place_of[static_cast<std::size_t>(q)]);
            for (int k = 0; k < kShare; ++k) sum[k] += from[k];
          }
        i = j;
      }
      sol.CLUMP(node) = sum[0];
      for (int k = 1; k <= 6; ++k) sol.STRES(node, k) = sum[k];
      if (sol.CLUMP(node) > 0.0)
        for (int k = 1; k <= 6; ++k) sol.STRES(node, k) /= sol.CLUMP(node);
    }
  });
}

}  // namespace uvwp::post
