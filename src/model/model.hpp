// The model: every table and control value of a run, owned by the run driver
// and handed by reference to the routines that work on it. The tables are
// allocated once, at their full capacities, when the model is constructed.
#pragma once

#include <string>

#include "model/capacities.hpp"
#include "model/table.hpp"

namespace uvwp {

struct Model {
  // A model without node, equation, element or constraint tables.
  Model() = default;
  // A model with the tables sized for the counts (as size_tables).
  Model(int nodes, int elements, int constraints) { size_tables(nodes, elements, constraints); }

  // Allocates the node and equation tables for `nodes` nodes (4 equations
  // each), the element tables for `elements` and the constraint tables for
  // `constraints`, all zero.
  void size_tables(int nodes, int elements, int constraints);

  // Node tables (leading extent nnp).
  Table2<double> CORD;      // x, y, z of node n
  Table1<double> PRESS;     // nodal pressure, copy of the p block of VEL
  Table1<double> CLUMP;     // lumped nodal weight
  Table2<double> STRES;     // nodal stresses xx, yy, zz, xy, xz, yz
  Table1<double> ACTPRESS;  // pressure times density, for the graphics files

  // Equation tables (leading extent 4 nnp). Node n has equations n (u),
  // nnp + n (v), 2 nnp + n (w) and 3 nnp + n (p).
  Table1<double> VEL;       // solution vector
  Table1<double> BC;        // prescribed value of each equation
  Table1<int> NCOD;         // 0 free, 1 prescribed

  // Element tables (leading extent nel).
  Table2<int> NODE;         // element equation list; columns 1..ncn are the nodes
  Table2<double> PMAT;      // K, p_ref, n, T_ref, b, a, dispersion, density, shear rate
  Table2<double> SINV;      // shear-rate invariant at each integration point

  // Boundary-constraint records (extent nbc).
  Table1<int> IBC;          // node
  Table1<int> JBC;          // code: 1 u, 2 v, 3 w, 4 p
  Table1<double> VBC;       // prescribed value

  // Element work tables.
  Table2<double> AA{MXED, MXED};  // element matrix
  Table1<double> RR{MXED};        // element right-hand side
  Table1<double> P{MXNE};         // shape functions at the point
  Table2<double> DEL{3, MXNE};    // natural derivatives
  Table2<double> B{3, MXNE};      // Cartesian derivatives
  Table1<double> XG{3};           // one-dimensional abscissae
  double DVOL = 0.0;              // weighted Jacobian determinant of the point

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

  // Zero every table and every control value.
  void zero();
};

}  // namespace uvwp
