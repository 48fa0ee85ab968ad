// The UVW-P Taylor-Galerkin flow schemes: per element, the implicit matrix AA,
// the explicit matrix AK, the body force and the right-hand side.
#pragma once

#include <optional>
#include <ostream>

#include "model/capacities.hpp"
#include "model/model.hpp"
#include "model/table.hpp"
#include "schemes/shape_cache.hpp"

namespace uvwp::schemes {

// Where the element routines write: "stiffmat" and the listing "res.txt".
struct SchemeOutputs {
  std::ostream& stiffmat;
  std::ostream& res;
};

// The constants that set the schemes apart. Every term marked [c²] in the
// element tables carries c² = CWAVE²: the first-order ones of the pressure rows
// times CFACT, the second-order ones times HALF_CFACT = ½·CFACT.
struct SchemeConstants {
  double CWAVE;        // wave speed c of the pressure equation
  double CFACT;        // factor on the first-order [c²] terms
  double HALF_CFACT;   // factor on the second-order [c²] terms
  bool centre_rule;    // momentum-row second-order [c²] terms by the one-point rule at the centre
};

constexpr SchemeConstants scheme_constants(double cwave, double cfact, bool centre_rule) {
  return {cwave, cfact, 0.5 * cfact, centre_rule};
}

inline constexpr SchemeConstants SCHEME1 = scheme_constants(6000.0, 1.0, false);
inline constexpr SchemeConstants SCHEME2 = scheme_constants(1500.0, 1000.0, false);
inline constexpr SchemeConstants SCHEME3 = scheme_constants(6000.0, 1.0, true);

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
void centre_geometry(const Model& model, int iel, Table1<double>& P0, Table2<double>& DEL0,
                     Table2<double>& B0, Table1<double>& CG0, double& DVOL0, std::ostream& res);

// The element tables the schemes keep of their own (allocated once, reused by
// every call): the explicit matrix AK, AKF = AK·U(n), the body force C, the
// one-dimensional weights CG, the point coordinates X, and the geometry of the
// element centre for the one-point rule.
struct ElementWork {
  Table2<double> AK{100, 100};
  Table1<double> AKF{100};
  Table1<double> C{MXED};
  Table1<double> CG{3};
  Table1<double> X{3};
  Table1<double> P0{MXNE};      // shape functions at the centre
  Table2<double> DEL0{3, MXNE};
  Table2<double> B0{3, MXNE};
  Table1<double> CG0{1};        // the one-point rule: weight 2 per direction
  double DVOL0 = 0.0;
};

ElementWork& element_work();

// Builds the element system of model.iel for model.istep: model.AA, the work
// tables AK and C, and model.RR = AK·U(n) + C, with the geometry computed and
// cached in step 1 and replayed from the cache afterwards. Writes the
// "stiffmat" dump when model.iel is 14.
void element_system(Model& model, ShapeCache& cache, const SchemeConstants& sc, SchemeOutputs out);

// The "stiffmat" dump of model.AA for the current step.
void write_stiffmat(const Model& model, std::ostream& stiffmat);

}  // namespace uvwp::schemes
