// The element computation shared by the UVW-P Taylor-Galerkin schemes.
//
// For element iel the two-level system AA·U(n+1) = AK·U(n) + C is integrated
// point by point: the implicit side carries θ = alpha, the explicit side 1 − θ.
// Momentum rows: mass, viscous stress with ν = η/ρ, pressure gradient and the
// second-order grad-div term in Δt²·c². Pressure rows: mass, c²·div u and the
// second-order term in Δt²·c² on grad p. The terms marked [c²] below are the
// ones the scheme constants scale.
#include "schemes/flow.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "element/element.hpp"
#include "records/fields.hpp"

namespace uvwp::schemes {

namespace {

constexpr double SHEAR_FLOOR = 1e-10;  // smallest shear rate passed to the viscosity law
constexpr int DUMP_ELEMENT = 14;       // element whose AA goes to "stiffmat"

const records::Layout stiffmat_banner(
    "///1X, '**********', ' element stiffness matrix for element 14', '**********'///");
const records::Layout stiffmat_step("///' Iteration number =', I5///");
const records::Layout stiffmat_values("27(E15.8, 3X)");

// Scheme 3: the momentum-row second-order [c²] terms integrated once, at the
// element centre s = t = u = 0 with weight 8·DET (times the centre radius when
// icoord = 1). The centre geometry is recomputed at every call; it depends on
// the mesh only, so every step gets the same terms.
void add_centre_terms(Model& m, ElementWork& wk, double q2a, double q2k, std::ostream& res) {
  const int iel = m.iel, ncn = m.ncn;
  centre_geometry(m, iel, wk.P0, wk.DEL0, wk.B0, wk.CG0, wk.DVOL0, res);
  double w0 = wk.DVOL0;
  if (m.icoord == 1) {
    double x0 = 0.0;
    for (int i = 1; i <= ncn; ++i) x0 += wk.P0(i) * m.CORD(std::abs(m.NODE(iel, i)), 1);
    w0 = wk.DVOL0 * x0;
  }
  const Table2<double>& B0 = wk.B0;
  for (int i = 1; i <= ncn; ++i) {
    for (int j = 1; j <= ncn; ++j) {
      for (int a = 1; a <= 3; ++a) {
        const int ia = i + (a - 1) * ncn;
        for (int e = 1; e <= 3; ++e) {
          const int je = j + (e - 1) * ncn;
          // AA(ia, je) [c²]: ½·θ²·Δt²·c²·ba_i·be_j·w
          m.AA(ia, je) += q2a * B0(a, i) * B0(e, j) * w0;
        }
      }
      for (int a = 1; a <= 3; ++a) {
        const int ia = i + (a - 1) * ncn;
        for (int e = 1; e <= 3; ++e) {
          const int je = j + (e - 1) * ncn;
          // AK(ia, je) [c²]: − ½·θ·(1−θ)·Δt²·c²·ba_i·be_j·w
          wk.AK(ia, je) -= q2k * B0(a, i) * B0(e, j) * w0;
        }
      }
    }
  }
}

}  // namespace

const SchemeConstants* scheme_constants(double scheme) {
  if (scheme == 1.0) return &SCHEME1;
  if (scheme == 2.0) return &SCHEME2;
  if (scheme == 3.0) return &SCHEME3;
  return nullptr;
}

void centre_geometry(const Model& m, int iel, Table1<double>& P0, Table2<double>& DEL0,
                     Table2<double>& B0, Table1<double>& CG0, double& DVOL0, std::ostream& res) {
  element::SHAPE(0.0, 0.0, 0.0, P0, DEL0, m.ncn);
  CG0(1) = 2.0;  // DVOL0 = DET·2·2·2 = 8·DET
  element::DERIV(iel, 1, 1, 1, DEL0, B0, m.ncn, DVOL0, CG0, m.NODE, m.CORD, res);
}

ElementWork& element_work() {
  static ElementWork work;
  return work;
}

void write_stiffmat(const Model& m, std::ostream& stiffmat) {
  static std::vector<records::Value> values;  // keeps its capacity from step to step
  const int nvel = 4 * m.ncn;
  values.clear();
  for (int r = 1; r <= nvel; ++r)
    for (int s = 1; s <= nvel; ++s) values.emplace_back(m.AA(r, s));
  records::put(stiffmat, stiffmat_banner);
  records::put(stiffmat, stiffmat_step, m.istep);
  stiffmat << records::format(stiffmat_values, values);
}

void element_system(Model& m, ShapeCache& cache, const SchemeConstants& sc, SchemeOutputs out) {
  ElementWork& wk = element_work();
  Table2<double>& AA = m.AA;
  Table1<double>& RR = m.RR;
  Table2<double>& AK = wk.AK;
  Table1<double>& AKF = wk.AKF;
  Table1<double>& C = wk.C;
  const Table1<double>& P = m.P;
  const Table2<double>& B = m.B;
  const int iel = m.iel, ncn = m.ncn, ngaus = m.ngaus, nnp = m.nnp;
  const int nvel = 4 * ncn;

  // 1. Material of the element and wave speed.
  const double K = m.PMAT(iel, 1), n = m.PMAT(iel, 3), rho = m.PMAT(iel, 8);
  const double c = sc.CWAVE;

  // 2. Start from zero.
  for (int r = 1; r <= nvel; ++r) {
    RR(r) = 0.0;
    AKF(r) = 0.0;
    C(r) = 0.0;
    for (int s = 1; s <= nvel; ++s) {
      AA(r, s) = 0.0;
      AK(r, s) = 0.0;
    }
  }

  // 3. Integration rule.
  if (ncn == 4)
    element::GAUSSPT(ngaus, wk.POINTS, wk.WT);
  else if (ncn == 8)
    element::GAUSSP(ngaus, m.XG, wk.CG);

  // Factors of the step, the same at every point.
  const double theta = m.alpha, dt = m.dt, c2 = c * c;
  const double tdt = theta * dt;                                        // θ·Δt
  const double rdt = (1.0 - theta) * dt;                                // (1−θ)·Δt
  const double q2a = sc.HALF_CFACT * theta * theta * dt * dt * c2;      // ½·θ²·Δt²·c² [c²]
  const double q2k = sc.HALF_CFACT * theta * (1.0 - theta) * dt * dt * c2;  // ½·θ·(1−θ)·Δt²·c² [c²]
  const double q1a = sc.CFACT * tdt * c2;                               // θ·Δt·c² [c²]
  const double q1k = sc.CFACT * rdt * c2;                               // (1−θ)·Δt·c² [c²]
  // The momentum-row second-order [c²] factors at the Gauss points; with the
  // centre rule these terms are added after the Gauss loop instead.
  const double q2a_m = sc.centre_rule ? 0.0 : q2a;
  const double q2k_m = sc.centre_rule ? 0.0 : q2k;
  const double grav[3] = {m.grav1, m.grav2, m.grav3};

  // 4. Gauss loop, first index outermost.
  int g = 0;
  for (int k = 1; k <= ngaus; ++k) {
    for (int l = 1; l <= ngaus; ++l) {
      for (int mm = 1; mm <= ngaus; ++mm) {
        ++g;
        // 4.1 Geometry: computed and cached in step 1, replayed afterwards; at
        // the end of the cache the last record read stays in force.
        if (m.istep == 1) {
          element::SHAPE(m.XG(k), m.XG(l), m.XG(mm), m.P, m.DEL, ncn);
          element::DERIV(iel, k, l, mm, m.DEL, m.B, ncn, m.DVOL, wk.CG, m.NODE, m.CORD, out.res);
          cache.write(iel, k, l, mm, m.P, m.DEL, m.B, m.DVOL);
        } else if (!cache.at_end()) {
          cache.read(m.P, m.DEL, m.B, m.DVOL);
        }

        // 4.2 Shear rate of the point from the previous step: γ̇ = 2·sqrt(SINV).
        double gdot = 2.0 * std::sqrt(m.SINV(iel, g));
        if (gdot < SHEAR_FLOOR) gdot = SHEAR_FLOOR;

        // 4.3 Apparent kinematic viscosity ν = η/ρ.
        double eta = 0.0;
        element::VISCA(K, n, gdot, eta);
        const double nu = eta / rho;

        // 4.4 Point coordinates and weight (radius-weighted when icoord = 1).
        for (int a = 1; a <= 3; ++a) {
          wk.X(a) = 0.0;
          for (int i = 1; i <= ncn; ++i) wk.X(a) += P(i) * m.CORD(std::abs(m.NODE(iel, i)), a);
        }
        const double w = (m.icoord == 1) ? m.DVOL * wk.X(1) : m.DVOL;

        // 4.5 Contributions of test node i and trial node j.
        for (int i = 1; i <= ncn; ++i) {
          const double Ni = P(i);
          const int ip = i + 3 * ncn;
          for (int j = 1; j <= ncn; ++j) {
            const double Nj = P(j);
            const int jp = j + 3 * ncn;
            const double mass = Ni * Nj * w;  // N_i·N_j·w
            const double gradp = B(1, i) * B(1, j) + B(2, i) * B(2, j) + B(3, i) * B(3, j);

            // Σ over e ≠ a of be_i·be_j, for each velocity component a.
            double others_of[4] = {0.0, 0.0, 0.0, 0.0};
            for (int a = 1; a <= 3; ++a)
              for (int e = 1; e <= 3; ++e)
                if (e != a) others_of[a] += B(e, i) * B(e, j);

            // Implicit matrix AA.
            for (int a = 1; a <= 3; ++a) {
              const int ia = i + (a - 1) * ncn;
              const double others = others_of[a];
              for (int e = 1; e <= 3; ++e) {
                const int je = j + (e - 1) * ncn;
                if (e == a)
                  // AA(ia, ja): N_i·N_j·w + (2·θ·Δt·ν + ½·θ²·Δt²·c² [c²])·ba_i·ba_j·w
                  //             + θ·Δt·ν·(Σ over e ≠ a of be_i·be_j)·w
                  AA(ia, je) += mass + (2.0 * tdt * nu + q2a_m) * B(a, i) * B(a, j) * w +
                                tdt * nu * others * w;
                else
                  // AA(ia, je): θ·Δt·ν·be_i·ba_j·w + ½·θ²·Δt²·c² [c²]·ba_i·be_j·w
                  AA(ia, je) += tdt * nu * B(e, i) * B(a, j) * w + q2a_m * B(a, i) * B(e, j) * w;
              }
              // AA(ia, jp): θ·Δt·N_i·ba_j·w
              AA(ia, jp) += tdt * Ni * B(a, j) * w;
            }
            for (int e = 1; e <= 3; ++e) {
              const int je = j + (e - 1) * ncn;
              // AA(ip, je): θ·Δt·c² [c²]·N_i·be_j·w
              AA(ip, je) += q1a * Ni * B(e, j) * w;
            }
            // AA(ip, jp): N_i·N_j·w + ½·θ²·Δt²·c² [c²]·(grad N_i · grad N_j)·w
            AA(ip, jp) += mass + q2a * gradp * w;

            // Explicit matrix AK.
            for (int a = 1; a <= 3; ++a) {
              const int ia = i + (a - 1) * ncn;
              const double others = others_of[a];
              for (int e = 1; e <= 3; ++e) {
                const int je = j + (e - 1) * ncn;
                if (e == a)
                  // AK(ia, ja): N_i·N_j·w − (2·(1−θ)·Δt·ν + ½·θ·(1−θ)·Δt²·c² [c²])·ba_i·ba_j·w
                  //             − (1−θ)·Δt·ν·(Σ over e ≠ a of be_i·be_j)·w
                  AK(ia, je) += mass - (2.0 * rdt * nu + q2k_m) * B(a, i) * B(a, j) * w -
                                rdt * nu * others * w;
                else
                  // AK(ia, je): − (1−θ)·Δt·ν·be_i·ba_j·w − ½·θ·(1−θ)·Δt²·c² [c²]·ba_i·be_j·w
                  AK(ia, je) += -rdt * nu * B(e, i) * B(a, j) * w - q2k_m * B(a, i) * B(e, j) * w;
              }
              // AK(ia, jp): − (1−θ)·Δt·N_i·ba_j·w
              AK(ia, jp) += -rdt * Ni * B(a, j) * w;
            }
            for (int e = 1; e <= 3; ++e) {
              const int je = j + (e - 1) * ncn;
              // AK(ip, je): − (1−θ)·Δt·c² [c²]·N_i·be_j·w
              AK(ip, je) += -q1k * Ni * B(e, j) * w;
            }
            // AK(ip, jp): N_i·N_j·w − ½·θ·(1−θ)·Δt²·c² [c²]·(grad N_i · grad N_j)·w
            AK(ip, jp) += mass - q2k * gradp * w;
          }

          // Body force over the step, consistent load: C(ia) += Δt·N_i·g_a·w.
          for (int a = 1; a <= 3; ++a) C(i + (a - 1) * ncn) += dt * Ni * grav[a - 1] * w;
        }
      }
    }
  }

  // Scheme 3: the momentum-row second-order [c²] terms at the element centre.
  if (sc.centre_rule) add_centre_terms(m, wk, q2a, q2k, out.res);

  // 5. Matrix dump.
  if (iel == DUMP_ELEMENT) write_stiffmat(m, out.stiffmat);

  // 6. Right-hand side RR = AK·U(n) + C, U(n) the previous step's unknowns.
  for (int i = 1; i <= ncn; ++i) {
    const int rows[4] = {i, i + ncn, i + 2 * ncn, i + 3 * ncn};
    for (int j = 1; j <= ncn; ++j) {
      const int J = std::abs(m.NODE(iel, j));
      const double u = m.VEL(J), v = m.VEL(nnp + J), w = m.VEL(2 * nnp + J), p = m.PRESS(J);
      const int ju = j, jv = j + ncn, jw = j + 2 * ncn, jp = j + 3 * ncn;
      for (const int r : rows)
        AKF(r) += AK(r, ju) * u + AK(r, jv) * v + AK(r, jw) * w + AK(r, jp) * p;
    }
  }
  for (int i = 1; i <= ncn; ++i) {
    const int rows[4] = {i, i + ncn, i + 2 * ncn, i + 3 * ncn};
    for (const int r : rows) RR(r) = RR(r) + AKF(r) + C(r);
  }
}

void FLOWSTOKES(Model& model, frontal::FrontalSolver& front, ShapeCache& cache, SchemeOutputs out) {
  element_system(model, cache, SCHEME1, out);
  front.FRONT(model, model.iel);
}

void FLOWSTOKES2(Model& model, frontal::FrontalSolver& front, ShapeCache& cache, SchemeOutputs out) {
  element_system(model, cache, SCHEME2, out);
  front.FRONT(model, model.iel);
}

void FLOWSTOKES3(Model& model, frontal::FrontalSolver& front, ShapeCache& cache, SchemeOutputs out) {
  element_system(model, cache, SCHEME3, out);
  front.FRONT(model, model.iel);
}

}  // namespace uvwp::schemes
