// The velocity gradient at an integration point and its shear-rate invariant.
#pragma once

#include "model/model.hpp"
#include "model/table.hpp"

namespace uvwp::element {

// L(c, d) = d(velocity component c)/d(direction d).
struct VelocityGradient {
  double v[3][3] = {};
  double& operator()(int c, int d) { return v[c - 1][d - 1]; }
  double operator()(int c, int d) const { return v[c - 1][d - 1]; }

  // L(c, d) = Σ over local nodes a of VEL((c−1)·nnp + n)·B(d, a), n = NODE(e, a).
  void of(const MeshData& mesh, const Solution& sol, int e, const Table2<double>& B) {
    for (int c = 1; c <= 3; ++c) {
      for (int d = 1; d <= 3; ++d) {
        double sum = 0.0;
        for (int a = 1; a <= mesh.ncn; ++a) {
          const int n = mesh.NODE(e, a);
          sum += sol.VEL((c - 1) * mesh.nnp + n) * B(d, a);
        }
        (*this)(c, d) = sum;
      }
    }
  }

  // icoord = 1: the layer's z stands for the angle θ, and L(3, 3) = ∂w/∂z,
  // 0 with w = 0, carries D_θθ = u_r/r (element/hoop.hpp), so that the
  // invariant and the zz stress are those of the axisymmetric flow.
  void add_hoop_rate(double rate) { (*this)(3, 3) += rate; }

  // SECINV: the invariant II = ½·D:D = 0.125·Σ (L(c,d) + L(d,c))² of the
  // strain rate D = ½·(L + Lᵀ).
  double shear_invariant() const {
    double sum = 0.0;
    for (int c = 1; c <= 3; ++c) {
      for (int d = 1; d <= 3; ++d) {
        const double t = (*this)(c, d) + (*this)(d, c);
        sum += t * t;
      }
    }
    return 0.125 * sum;
  }
};

}  // namespace uvwp::element
