// The UVW-P Taylor-Galerkin flow schemes: per element, the implicit matrix AA,
// the explicit matrix AK, the body force and the right-hand side, handed to
// the frontal solver.
#pragma once

#include <ostream>

#include "frontal/front.hpp"
#include "model/model.hpp"
#include "schemes/shape_cache.hpp"

namespace uvwp::schemes {

// Where the element routines write: "stiffmat" and the listing "res.txt".
struct SchemeOutputs {
  std::ostream& stiffmat;
  std::ostream& res;
};

// Scheme 1: "1: UVW-P scheme with Taylor-Galerkin method".
void FLOWSTOKES(Model& model, frontal::FrontalSolver& front, ShapeCache& cache, SchemeOutputs out);
// Scheme 2: "2: Modified UVW-P scheme with Taylor-Galerkin method".
void FLOWSTOKES2(Model& model, frontal::FrontalSolver& front, ShapeCache& cache, SchemeOutputs out);
// Scheme 3: scheme 1 with the momentum-row wave-speed terms integrated at the
// element centre.
void FLOWSTOKES3(Model& model, frontal::FrontalSolver& front, ShapeCache& cache, SchemeOutputs out);

}  // namespace uvwp::schemes
