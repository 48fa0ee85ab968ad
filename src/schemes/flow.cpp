// The element computation shared by the UVW-P Taylor-Galerkin schemes.
//
// For element iel the two-level system AA·U(n+1) = AK·U(n) + C is integrated
// point by point: the implicit side carries θ = alpha, the explicit side 1 − θ.
// Momentum rows: mass, viscous stress with ν = η/ρ, pressure gradient and the
// second-order grad-div term in Δt²·c². Pressure rows: mass, c²·div u and the
// second-order term in Δt²·c² on grad p. The terms marked [c²] below are the
// ones the scheme constants scale. With icoord = 1 (axisymmetric: x the
// radius r, y the axis) every weight carries r, and the hoop terms are added
// beside these: u_r/r in every divergence and 2ν·u_r/r² in the radial
// momentum rows (add_hoop_terms, and the centre rule's own).
#include "schemes/flow.hpp"

#include "element/element.hpp"
#include "element/hoop.hpp"
#include "element/power_law.hpp"
#include "model/axis.hpp"
#include "schemes/kept_systems.hpp"

namespace uvwp::schemes {

void centre_geometry(const MeshData& m, int iel, Table1<double>& P0, Table2<double>& DEL0, Table2<double>& B0,
                     Table1<double>& CG0, double& DVOL0, std::ostream& res) {
  element::brick_shape(0.0, 0.0, 0.0, P0, DEL0, m.ncn);
  CG0(1) = 2.0;  // DVOL0 = DET·2·2·2 = 8·DET
  element::cartesian_derivatives(iel, 1, 1, 1, DEL0, B0, m.ncn, DVOL0, CG0, m.NODE, m.CORD, res);
}

// Scheme 3: the momentum-row second-order [c²] terms integrated once, at the
// element centre s = t = u = 0 with weight 8·DET. The centre geometry is
// recomputed at every call; it depends on the mesh only, so every step gets
// the same terms. With icoord = 1 the one point carries the element's means
// of the radius-weighted divergences instead (accumulated in the Gauss loop):
//   [c²] q2·D̄a_i·D̄e_j/W,  D̄a_i = ∫ (ba_i + δa1·N_i/r)·r dV,  W = ∫ r dV,
// so that the penalty holds the mass flux ∮ r·u·n of every element, which
// the centre's r·div u, a cubic in the element, does not integrate exactly.
void FlowElement::add_centre_terms(const MeshData& mesh, const Controls& c, int iel, double q2a, double q2k,
                                   std::ostream& res) {
  const int ncn = mesh.ncn;
  if (axisymmetric(c)) {
    for (int i = 1; i <= ncn; ++i)
      for (int j = 1; j <= ncn; ++j)
        for (int a = 1; a <= 3; ++a)
          for (int e = 1; e <= 3; ++e) {
            const int ia = i + (a - 1) * ncn, je = j + (e - 1) * ncn;
            const double t = WBAR_ > 0.0 ? DBAR_(a, i) * DBAR_(e, j) / WBAR_ : 0.0;
            sys_.AA(ia, je) += q2a * t;  // ½·θ²·Δt²·c²·D̄a_i·D̄e_j/W
            sys_.AK(ia, je) -= q2k * t;  // − ½·θ·(1−θ)·Δt²·c²·D̄a_i·D̄e_j/W
          }
    return;
  }
  centre_geometry(mesh, iel, P0_, DEL0_, B0_, CG0_, DVOL0_, res);
  const double w0 = DVOL0_;
  const Table2<double>& B0 = B0_;
  for (int i = 1; i <= ncn; ++i) {
    for (int j = 1; j <= ncn; ++j) {
      for (int a = 1; a <= 3; ++a) {
        const int ia = i + (a - 1) * ncn;
        for (int e = 1; e <= 3; ++e) {
          const int je = j + (e - 1) * ncn;
          // AA(ia, je) [c²]: ½·θ²·Δt²·c²·ba_i·be_j·w
          sys_.AA(ia, je) += q2a * B0(a, i) * B0(e, j) * w0;
        }
      }
      for (int a = 1; a <= 3; ++a) {
        const int ia = i + (a - 1) * ncn;
        for (int e = 1; e <= 3; ++e) {
          const int je = j + (e - 1) * ncn;
          // AK(ia, je) [c²]: − ½·θ·(1−θ)·Δt²·c²·ba_i·be_j·w
          sys_.AK(ia, je) -= q2k * B0(a, i) * B0(e, j) * w0;
        }
      }
    }
  }
}

// One level of the two-level system. The implicit level fills AA with the
// weights of θ, the explicit level fills AK with those of 1 − θ and the
// opposite sign: every term below is written once and added to both, as
// M += mass + sign·term, so that AA·U(n+1) = AK·U(n) + C.
struct FlowElement::Level {
  Table2<double>& M;
  double sign;         // +1 for AA, −1 for AK
  double weighted_dt;  // θ·Δt or (1−θ)·Δt
  double q1;           // θ·Δt·c² or (1−θ)·Δt·c² [c²], first-order pressure-row terms
  double q2;   // ½·θ²·Δt²·c² or ½·θ·(1−θ)·Δt²·c² [c²], second-order pressure-row terms
  double q2m;  // the same for the momentum rows (0 when the centre rule adds them)
};

// The terms of test node i and trial node j at one integration point, with
// N = P, b = B (Cartesian derivatives), weight w, kinematic viscosity ν and
// the level's weighted step τ = θ·Δt or (1−θ)·Δt.
// Inline: put into the Gauss loop for both levels, it builds an element in
// two thirds of the time of a call.
inline void FlowElement::add_pair_terms(const Level& lv, int i, int j, int ncn, const Table1<double>& P,
                                        const Table2<double>& B, double w, double nu) {
  Table2<double>& M = lv.M;
  const double s = lv.sign;
  const double Ni = P(i), Nj = P(j);
  const int ip = i + 3 * ncn, jp = j + 3 * ncn;
  const double mass = Ni * Nj * w;  // N_i·N_j·w
  const double gradp = B(1, i) * B(1, j) + B(2, i) * B(2, j) + B(3, i) * B(3, j);

  for (int a = 1; a <= 3; ++a) {
    const int ia = i + (a - 1) * ncn;
    // Σ over e ≠ a of be_i·be_j.
    double others = 0.0;
    for (int e = 1; e <= 3; ++e)
      if (e != a) others += B(e, i) * B(e, j);
    for (int e = 1; e <= 3; ++e) {
      const int je = j + (e - 1) * ncn;
      if (e == a) {
        // Mass, viscous stress (normal part) and grad-div [c²]:
        //   (2·τ·ν + q2m)·ba_i·ba_j·w
        const double normal = (2.0 * lv.weighted_dt * nu + lv.q2m) * B(a, i) * B(a, j) * w;
        // Viscous stress (shear part): τ·ν·(Σ over e ≠ a of be_i·be_j)·w
        const double shear = lv.weighted_dt * nu * others * w;
        M(ia, je) += mass + s * normal + s * shear;
      } else {
        // Viscous stress coupling u_a to u_e: τ·ν·be_i·ba_j·w
        const double coupling = lv.weighted_dt * nu * B(e, i) * B(a, j) * w;
        // Grad-div [c²]: q2m·ba_i·be_j·w
        const double graddiv = lv.q2m * B(a, i) * B(e, j) * w;
        M(ia, je) += s * coupling + s * graddiv;
      }
    }
    // Pressure gradient: τ·N_i·ba_j·w
    M(ia, jp) += s * (lv.weighted_dt * Ni * B(a, j) * w);
  }
  // Continuity [c²]: q1·N_i·be_j·w
  for (int e = 1; e <= 3; ++e) M(ip, j + (e - 1) * ncn) += s * (lv.q1 * Ni * B(e, j) * w);
  // Mass and second-order pressure term [c²]: N_i·N_j·w + q2·(grad N_i · grad N_j)·w
  M(ip, jp) += mass + s * (lv.q2 * gradp * w);
}

// The hoop terms of icoord = 1 (x the radius r) at one point, with
// H(i) = N_i/r (element::hoop_factors), beside add_pair_terms's terms, whose
// weight w = r·DVOL they share. In the radius-weighted form
//   div(N_j·e_r) = ∂N_j/∂r + N_j/r = B(1, j) + H(j),  div(N_j·e_z) = B(2, j).
// The pressure gradient is not integrated by parts, and the pressure rows'
// second-order term ∫ ∇q·∇p·r is already the axisymmetric Laplacian
// (1/r)·∂r(r·∂r p) + ∂zz p in weak form: neither gets a hoop term.
inline void FlowElement::add_hoop_terms(const Level& lv, int i, int j, int ncn, const Table1<double>& P,
                                        const Table2<double>& B, const Table1<double>& H, double w,
                                        double nu) {
  Table2<double>& M = lv.M;
  const double s = lv.sign;
  const double Hi = H(i), Hj = H(j);
  // Viscous hoop term on (u_r, u_r), from 2ν·D_θθ(u)·D_θθ(v):
  //   2·τ·ν·(N_i/r)·(N_j/r)·w
  M(i, j) += s * (2.0 * lv.weighted_dt * nu * Hi * Hj * w);
  if (lv.q2m != 0.0) {
    // Grad-div [c²] with both hoop parts, q2m·(ba_i + δa1·H_i)·(be_j + δe1·H_j)·w,
    // less the q2m·ba_i·be_j·w of add_pair_terms.
    M(i, j) += s * (lv.q2m * (B(1, i) * Hj + Hi * B(1, j) + Hi * Hj) * w);
    for (int e = 2; e <= 3; ++e) {
      M(i, j + (e - 1) * ncn) += s * (lv.q2m * Hi * B(e, j) * w);  // test side: H_i·be_j
      M(i + (e - 1) * ncn, j) += s * (lv.q2m * B(e, i) * Hj * w);  // trial side: be_i·H_j
    }
  }
  // Continuity [c²] on the u_r column: q1·N_i·(N_j/r)·w
  M(i + 3 * ncn, j) += s * (lv.q1 * P(i) * Hj * w);
}

LevelWeights level_weights(const SchemeConstants& sc, double alpha, double dt) {
  const double theta = alpha, c2 = sc.CWAVE * sc.CWAVE;
  LevelWeights lw;
  lw.tdt = theta * dt;
  lw.rdt = (1.0 - theta) * dt;
  lw.q2a = sc.HALF_CFACT * theta * theta * dt * dt * c2;
  lw.q2k = sc.HALF_CFACT * theta * (1.0 - theta) * dt * dt * c2;
  lw.q1a = sc.CFACT * lw.tdt * c2;
  lw.q1k = sc.CFACT * lw.rdt * c2;
  lw.lambda = sc.HALF_CFACT * alpha * dt * sc.CWAVE * sc.CWAVE;
  return lw;
}

void FlowElement::start_from_zero(int nvel) {
  for (int r = 1; r <= nvel; ++r) {
    sys_.RR(r) = 0.0;
    AKF_(r) = 0.0;
    sys_.C(r) = 0.0;
    for (int s = 1; s <= nvel; ++s) {
      sys_.AA(r, s) = 0.0;
      sys_.AK(r, s) = 0.0;
    }
  }
}

// 4.1 Geometry of point g = (k, l, mm): computed in the run's first step
// and cached, or kept in the element's records for the cache; replayed
// afterwards from the cache or from the element's records read beforehand.
void FlowElement::point_geometry(const MeshData& mesh, const Controls& c, int iel, int k, int l, int mm,
                                 int g, element::ShapeCache* cache, element::ElementRecords* records,
                                 std::ostream& res) {
  if (c.istep == c.first_step) {
    element::brick_shape(XG_(k), XG_(l), XG_(mm), P_, DEL_, mesh.ncn);
    element::cartesian_derivatives(iel, k, l, mm, DEL_, B_, mesh.ncn, DVOL_, CG_, mesh.NODE, mesh.CORD, res);
    if (records != nullptr)
      records->write(iel, k, l, mm, P_, DEL_, B_, DVOL_);
    else
      cache->write(iel, k, l, mm, P_, DEL_, B_, DVOL_);
  } else if (!(records != nullptr ? records->read(P_, DEL_, B_, DVOL_) : cache->read(P_, DEL_, B_, DVOL_))) {
    element::missing_cache_record(iel, g);
  }
}

// 4.3 Point coordinates and weight (radius-weighted when icoord = 1).
double FlowElement::point_weight(const MeshData& mesh, const Controls& c, int iel) {
  for (int a = 1; a <= 3; ++a) {
    X_(a) = 0.0;
    for (int i = 1; i <= mesh.ncn; ++i) X_(a) += P_(i) * mesh.CORD(mesh.NODE(iel, i), a);
  }
  return (c.icoord == 1) ? DVOL_ * X_(1) : DVOL_;
}

// 4.4 The terms of test node i and trial node j on both levels (with the
// hoop terms when icoord = 1; point_weight has set X_), and the body force.
inline void FlowElement::add_point_terms(const MeshData& mesh, const Controls& c, const Level& implicit,
                                         const Level& explicit_, double w, double nu) {
  const int ncn = mesh.ncn;
  const double dt = c.dt;
  const double grav[3] = {c.grav1, c.grav2, c.grav3};
  const Table1<double>& P = P_;
  const bool axisym = axisymmetric(c);
  if (axisym) element::hoop_factors(P, B_, X_(1), ncn, H_);
  if (axisym && sc_.centre_rule) {  // the centre rule's means: W += w, D̄a_i += (ba_i + δa1·H_i)·w
    WBAR_ += w;
    for (int i = 1; i <= ncn; ++i)
      for (int a = 1; a <= 3; ++a) DBAR_(a, i) += (B_(a, i) + (a == 1 ? H_(i) : 0.0)) * w;
  }
  for (int i = 1; i <= ncn; ++i) {
    for (int j = 1; j <= ncn; ++j) {
      add_pair_terms(implicit, i, j, ncn, P, B_, w, nu);
      add_pair_terms(explicit_, i, j, ncn, P, B_, w, nu);
      if (axisym) {
        add_hoop_terms(implicit, i, j, ncn, P, B_, H_, w, nu);
        add_hoop_terms(explicit_, i, j, ncn, P, B_, H_, w, nu);
      }
    }
    // Body force over the step, consistent load: C(ia) += Δt·N_i·g_a·w.
    for (int a = 1; a <= 3; ++a) sys_.C(i + (a - 1) * ncn) += dt * P(i) * grav[a - 1] * w;
  }
}

// 6. Right-hand side RR = AK·U(n) + C, U(n) the previous step's unknowns.
void FlowElement::form_right_hand_side(const MeshData& mesh, const Solution& previous, int iel) {
  const int ncn = mesh.ncn, nnp = mesh.nnp;
  const Table2<double>& AK = sys_.AK;
  for (int i = 1; i <= ncn; ++i) {
    const int rows[4] = {i, i + ncn, i + 2 * ncn, i + 3 * ncn};
    for (int j = 1; j <= ncn; ++j) {
      const int J = mesh.NODE(iel, j);
      const double u = previous.VEL(J), v = previous.VEL(nnp + J), w = previous.VEL(2 * nnp + J),
                   p = previous.PRESS(J);
      const int ju = j, jv = j + ncn, jw = j + 2 * ncn, jp = j + 3 * ncn;
      for (const int r : rows) AKF_(r) += AK(r, ju) * u + AK(r, jv) * v + AK(r, jw) * w + AK(r, jp) * p;
    }
  }
  for (int i = 1; i <= ncn; ++i) {
    const int rows[4] = {i, i + ncn, i + 2 * ncn, i + 3 * ncn};
    for (const int r : rows) sys_.RR(r) = sys_.RR(r) + AKF_(r) + sys_.C(r);
  }
}

// The element's system, in the steps of the scheme:
//  1. the material and the level weights;
//  2. the tables from zero;
//  3. the integration rule;
//  4. at each Gauss point, first index outermost: 4.1 the geometry, 4.2 the
//     viscosity, 4.3 the weight, 4.4 the terms of every node pair;
//  5. with the centre rule, the momentum-row second-order terms at the centre;
//  6. the right-hand side.
const ElementSystem& FlowElement::integrate(const FlowInputs& in, int iel, element::ShapeCache* cache,
                                            element::ElementRecords* records, SchemeOutputs out) {
  const MeshData& mesh = in.mesh;
  const Controls& c = in.controls;
  const int ngaus = mesh.ngaus;
  // The system kept from an earlier step, when its inputs are this build's:
  // only the right-hand side is new.
  if (kept_ != nullptr && kept_->restore(in, iel, sys_)) {
    for (int r = 1; r <= 4 * mesh.ncn; ++r) sys_.RR(r) = AKF_(r) = 0.0;
    form_right_hand_side(mesh, in.previous, iel);
    return sys_;
  }
  // 1. Material of the element and the weights of the two levels, the same
  // at every point. The momentum-row second-order [c²] terms go in at the
  // Gauss points; with the centre rule they are added after the Gauss loop
  // instead.
  const element::PowerLaw fluid(mesh.MATERIAL(iel));
  const LevelWeights lw = level_weights(sc_, c.alpha, c.dt);
  const Level implicit{sys_.AA, +1.0, lw.tdt, lw.q1a, lw.q2a, sc_.centre_rule ? 0.0 : lw.q2a};
  const Level explicit_{sys_.AK, -1.0, lw.rdt, lw.q1k, lw.q2k, sc_.centre_rule ? 0.0 : lw.q2k};

  start_from_zero(4 * mesh.ncn);  // 2.
  WBAR_ = 0.0;
  for (int i = 1; i <= mesh.ncn; ++i)
    for (int a = 1; a <= 3; ++a) DBAR_(a, i) = 0.0;
  element::gauss_rule(ngaus, XG_, CG_);  // 3.

  // 4. Gauss loop, first index outermost.
  int g = 0;
  for (int k = 1; k <= ngaus; ++k) {
    for (int l = 1; l <= ngaus; ++l) {
      for (int mm = 1; mm <= ngaus; ++mm) {
        ++g;
        point_geometry(mesh, c, iel, k, l, mm, g, cache, records, out.res);  // 4.1
        // 4.2 Apparent kinematic viscosity ν = η/ρ from the shear rate of
        // the previous step.
        const double nu = fluid.kinematic_viscosity(in.previous.SINV(iel, g));
        const double w = point_weight(mesh, c, iel);           // 4.3
        add_point_terms(mesh, c, implicit, explicit_, w, nu);  // 4.4
      }
    }
  }

  // 5. Scheme 3: the momentum-row second-order [c²] terms at the element centre.
  if (sc_.centre_rule) add_centre_terms(mesh, c, iel, lw.q2a, lw.q2k, out.res);

  form_right_hand_side(mesh, in.previous, iel);  // 6.
  if (kept_ != nullptr) kept_->keep(in, iel, sys_);
  return sys_;
}

const ElementSystem& FlowElement::build(const FlowInputs& in, int iel, element::ShapeCache& cache,
                                        SchemeOutputs out) {
  return integrate(in, iel, &cache, nullptr, out);
}

const ElementSystem& FlowElement::build(const FlowInputs& in, int iel, element::ElementRecords& records,
                                        SchemeOutputs out) {
  return integrate(in, iel, nullptr, &records, out);
}

std::optional<Scheme> scheme_from_answer(double answer) {
  if (answer == 1.0) return Scheme::TaylorGalerkin;
  if (answer == 2.0) return Scheme::ModifiedTaylorGalerkin;
  if (answer == 3.0) return Scheme::ReducedWaveSpeedTerms;
  return std::nullopt;
}

const SchemeConstants& constants_of(Scheme scheme) {
  switch (scheme) {
    case Scheme::TaylorGalerkin:
      return SCHEME1;
    case Scheme::ModifiedTaylorGalerkin:
      return SCHEME2;
    case Scheme::ReducedWaveSpeedTerms:
      return SCHEME3;
  }
  return SCHEME1;
}

}  // namespace uvwp::schemes
