// The model: every table and control value of a run, owned by the run driver
// and handed by reference to the routines that work on it. The tables are
// allocated once, at their full capacities, when the model is constructed.
#pragma once

#include <string>

#include "model/capacities.hpp"
#include "model/table.hpp"

namespace uvwp {

struct Model {
  // Node tables (leading extent MXN).
  Table2<double> CORD{MXN, 3};     // x, y, z of node n
  Table1<double> PRESS{MXN};       // nodal pressure, copy of the p block of VEL: the scheme's unknown p
  Table1<double> PPHYS{MXN};       // physical pressure P = p − λ·div u recovered to the nodes
  Table1<double> CLUMP{MXN};       // lumped nodal weight
  Table2<double> STRES{MXN, 6};    // nodal stresses xx, yy, zz, xy, xz, yz
  Table1<double> ACTPRESS{MXN};    // physical pressure times density, for the graphics files

  // Equation tables (leading extent MXEQ). Node n has equations n (u),
  // nnp + n (v), 2 nnp + n (w) and 3 nnp + n (p).
  Table1<double> VEL{MXEQ};   // solution vector
  Table1<double> BC{MXEQ};    // prescribed value of each equation
  Table1<int> NCOD{MXEQ};     // 0 free, 1 prescribed

  // Element tables (leading extent MXE).
  Table2<int> NODE{MXE, MXED};    // element equation list; columns 1..ncn are the nodes
  Table2<double> PMAT{MXE, 9};    // K, p_ref, n, T_ref, b, a, dispersion, density, shear rate
  Table2<double> SINV{MXE, MXGP}; // shear-rate invariant at each integration point

  // Boundary-constraint records (extent MXB).
  Table1<int> IBC{MXB};     // node
  Table1<int> JBC{MXB};     // code: 1 u, 2 v, 3 w, 4 p
  Table1<double> VBC{MXB};  // prescribed value

  // Control values.
  std::string title;  // 640 characters, blank-padded
  int ncn = 0, ngaus = 0;
  int nnp = 0, nel = 0, nbc = 0, nmat = 0;
  int nprint = 0, icoord = 0;
  double grav1 = 0.0, grav2 = 0.0, grav3 = 0.0;
  double tolv = 0.0, tolp = 0.0, tolc = 0.0;
  int nsteps = 0;
  double dt = 0.0, alpha = 0.0, scheme = 0.0;
  int istep = 0, iel = 0, neq = 0, ndf = 0;

  // Zero every table over its full capacity and every control value.
  void zero();
};

}  // namespace uvwp
