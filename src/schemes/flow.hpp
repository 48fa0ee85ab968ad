// The UVW-P Taylor-Galerkin flow schemes: per element, the implicit matrix AA,
// the explicit matrix AK, the body force and the right-hand side.
#pragma once

#include <optional>
#include <ostream>

#include "element/shape_cache.hpp"
#include "model/capacities.hpp"
#include "model/model.hpp"
#include "model/table.hpp"

namespace uvwp::schemes {

// Where the element routines write: the listing "res.txt", which takes the
// words of an element whose geometry cannot be integrated.
struct SchemeOutputs {
  std::ostream& res;
};

// The constants that set the schemes apart. Every term marked [c²] in the
// element tables carries c² = CWAVE²: the first-order ones of the pressure rows
// times CFACT, the second-order ones times HALF_CFACT = ½·CFACT.
struct SchemeConstants {
  double CWAVE;       // wave speed c of the pressure equation
  double CFACT;       // factor on the first-order [c²] terms
  double HALF_CFACT;  // factor on the second-order [c²] terms
  bool centre_rule;   // momentum-row second-order [c²] terms by the one-point rule at the centre
};

constexpr SchemeConstants scheme_constants(double cwave, double cfact, bool centre_rule) {
  return {cwave, cfact, 0.5 * cfact, centre_rule};
}

inline constexpr SchemeConstants SCHEME1 = scheme_constants(6000.0, 1.0, false);
inline constexpr SchemeConstants SCHEME2 = scheme_constants(1500.0, 1000.0, false);
inline constexpr SchemeConstants SCHEME3 = scheme_constants(6000.0, 1.0, true);

// The weights of the two levels of a step, θ = alpha, c = CWAVE: the implicit
// level (AA) carries θ, the explicit one (AK) 1 − θ.
struct LevelWeights {
  double tdt;     // θ·Δt
  double rdt;     // (1−θ)·Δt
  double q1a;     // CFACT·θ·Δt·c² [c²], first-order terms, implicit
  double q1k;     // CFACT·(1−θ)·Δt·c² [c²], first-order terms, explicit
  double q2a;     // HALF_CFACT·θ²·Δt²·c² [c²], second-order terms, implicit
  double q2k;     // HALF_CFACT·θ·(1−θ)·Δt²·c² [c²], second-order terms, explicit
  double lambda;  // λ = HALF_CFACT·θ·Δt·c², the grad-div weight at a steady state
};

// The weights of a step of length dt = Δt. λ is the weight of the momentum
// rows' grad-div term at a steady state, where U(n+1) = U(n): AA carries q2a
// and AK −q2k, so that AA − AK carries q2a + q2k = HALF_CFACT·θ·Δt²·c², and
// (q2a + q2k)/Δt = λ. The physical pressure is P = p − λ·div u.
LevelWeights level_weights(const SchemeConstants& sc, double alpha, double dt);

// The schemes of the console menu, by their menu numbers.
enum class Scheme {
  TaylorGalerkin = 1,          // "1: UVW-P scheme with Taylor-Galerkin method"
  ModifiedTaylorGalerkin = 2,  // "2: Modified UVW-P scheme with Taylor-Galerkin method"
  ReducedWaveSpeedTerms = 3,   // scheme 1 with the momentum-row wave-speed terms at the element centre
};

// The scheme of a menu answer, or nothing when the answer is not 1, 2 or 3.
std::optional<Scheme> scheme_from_answer(double answer);

// FLOWSTOKES, FLOWSTOKES2, FLOWSTOKES3: the constants of each scheme.
const SchemeConstants& constants_of(Scheme scheme);

// The geometry of the one-point rule at the centre s = t = u = 0 of element
// iel: shape functions P0, natural derivatives DEL0, Cartesian derivatives B0
// and DVOL0 = 8·DET (CG0 is set to the one-point weight 2).
void centre_geometry(const MeshData& mesh, int iel, Table1<double>& P0, Table2<double>& DEL0,
                     Table2<double>& B0, Table1<double>& CG0, double& DVOL0, std::ostream& res);

// What the element routine returns for one element: the implicit matrix AA,
// the explicit matrix AK, the body force C and the right-hand side
// RR = AK·U(n) + C of the two-level system AA·U(n+1) = AK·U(n) + C. Rows and
// columns follow the element's equations: u, v, w, p of local nodes 1..ncn.
struct ElementSystem {
  Table2<double> AA{MXED, MXED};
  Table2<double> AK{MXED, MXED};
  Table1<double> RR{MXED};
  Table1<double> C{MXED};
};

// What an element's system reads, none of which it writes: the mesh and its
// materials, the previous step's unknowns and shear rates, and the controls
// (the step, dt, alpha, the body force, icoord).
struct FlowInputs {
  const MeshData& mesh;
  const Solution& previous;
  const Controls& controls;
};

class KeptSystems;

// The element routine of the three schemes (FLOWSTOKES, FLOWSTOKES2,
// FLOWSTOKES3), with the scratch it keeps from one element to the next.
class FlowElement {
 public:
  explicit FlowElement(const SchemeConstants& sc) : sc_(sc) {}

  // Builds take an element's system kept from an earlier step when it is the
  // one they would build, and keep what they build (schemes/kept_systems.hpp);
  // nullptr: every build integrates.
  void keep_systems(KeptSystems* kept) { kept_ = kept; }

  // Builds the system of element e for controls.istep from the previous step's
  // unknowns and shear rates, with the geometry computed and cached in step 1
  // and replayed from the cache afterwards (the cache positioned at e's
  // records).
  const ElementSystem& build(const FlowInputs& in, int e, element::ShapeCache& cache, SchemeOutputs out);
  // The same with the geometry replayed from e's records read beforehand
  // (ShapeCache::read_element), or in the run's first step computed and
  // appended to `records` (cleared beforehand) for the cache. It only reads
  // its inputs and writes nothing but its own tables, `records` and `out`, so
  // FlowElements of their own can build different elements on several
  // threads at once.
  const ElementSystem& build(const FlowInputs& in, int e, element::ElementRecords& records,
                             SchemeOutputs out);

 private:
  struct Level;

  // The system of element e, its geometry replayed from `records` when they
  // are given, else computed into or replayed from `cache`.
  const ElementSystem& integrate(const FlowInputs& in, int e, element::ShapeCache* cache,
                                 element::ElementRecords* records, SchemeOutputs out);
  // The steps of integrate, in their order.
  void start_from_zero(int nvel);
  void point_geometry(const MeshData& mesh, const Controls& c, int e, int k, int l, int mm, int g,
                      element::ShapeCache* cache, element::ElementRecords* records, std::ostream& res);
  double point_weight(const MeshData& mesh, const Controls& c, int e);
  void add_point_terms(const MeshData& mesh, const Controls& c, const Level& implicit, const Level& explicit_,
                       double w, double nu);
  static void add_pair_terms(const Level& lv, int i, int j, int ncn, const Table1<double>& P,
                             const Table2<double>& B, double w, double nu);
  static void add_hoop_terms(const Level& lv, int i, int j, int ncn, const Table1<double>& P,
                             const Table2<double>& B, const Table1<double>& H, double w, double nu);
  void add_centre_terms(const MeshData& mesh, const Controls& c, int e, double q2a, double q2k,
                        std::ostream& res);
  void form_right_hand_side(const MeshData& mesh, const Solution& previous, int e);

  const SchemeConstants& sc_;
  KeptSystems* kept_ = nullptr;
  ElementSystem sys_;
  // One integration point: abscissae and weights of the rule, shape
  // functions, natural and Cartesian derivatives, weighted determinant and
  // coordinates.
  Table1<double> XG_{3}, CG_{3}, X_{3};
  Table1<double> P_{MXNE};
  Table2<double> DEL_{3, MXNE}, B_{3, MXNE};
  double DVOL_ = 0.0;
  // The element centre of the one-point rule.
  Table1<double> P0_{MXNE}, CG0_{1};
  Table2<double> DEL0_{3, MXNE}, B0_{3, MXNE};
  double DVOL0_ = 0.0;
  // icoord = 1: N_i/r at the point, and the centre rule's element means
  // D̄a_i = ∫ (ba_i + δa1·N_i/r)·r dV and W = ∫ r dV.
  Table1<double> H_{MXNE};
  Table2<double> DBAR_{3, MXNE};
  double WBAR_ = 0.0;
  Table1<double> AKF_{MXED};  // AK·U(n)
};

}  // namespace uvwp::schemes
