// The model of a run, owned by the run driver and handed by reference to the
// routines that work on it. It is made of four parts, so that a routine can
// take only the part it reads: the mesh and its materials, the constraints,
// the solution with its derived fields, and the controls. The tables are
// allocated once, sized to the data file's counts.
#pragma once

#include <cstdint>
#include <string>

#include "model/capacities.hpp"
#include "model/material.hpp"
#include "model/table.hpp"

namespace uvwp {

// The mesh and its materials.
struct MeshData {
  Table2<double> CORD;        // x, y, z of node n (leading extent nnp)
  Table2<int> NODE;           // element equation list; columns 1..ncn are the nodes (leading extent nel)
  Table1<Material> MATERIAL;  // material of element e (extent nel)
  int ncn = 0, ngaus = 0;
  int nnp = 0, nel = 0, nmat = 0;
};

// The constraint records and the prescribed equations they give.
struct Constraints {
  Table1<int> IBC;     // node of record i (extent nbc)
  Table1<int> JBC;     // code: 1 u, 2 v, 3 w, 4 p
  Table1<double> VBC;  // prescribed value
  Table1<int> NCOD;    // per equation: 0 free, 1 prescribed (extent 4 nnp)
  Table1<double> BC;   // per equation: the prescribed value
  int nbc = 0;
};

// The solution and its derived fields. Node n has equations n (u), nnp + n
// (v), 2 nnp + n (w) and 3 nnp + n (p).
struct Solution {
  Table1<double> VEL;       // the unknowns (extent 4 nnp)
  Table1<double> PRESS;     // nodal pressure, copy of the p block of VEL: the scheme's unknown p
  Table1<double> PPHYS;     // physical pressure P = p − λ·div u recovered to the nodes
  Table2<double> SINV;      // shear-rate invariant at each integration point (leading extent nel)
  Table2<double> STRES;     // nodal stresses xx, yy, zz, xy, xz, yz
  Table1<double> CLUMP;     // lumped nodal weight
  Table1<double> ACTPRESS;  // physical pressure times density, for the graphics files
};

// The controls of the run: the data file's control records and the
// dialogue's answers, and where the run stands.
struct Controls {
  std::string title;  // 640 characters, blank-padded
  int nprint = 0, icoord = 0;
  bool wide = false;  // the data file's wide records: counts and constraint nodes in 10 columns
  double grav1 = 0.0, grav2 = 0.0, grav3 = 0.0;
  double tolv = 0.0, tolp = 0.0, tolc = 0.0;
  std::int64_t nsteps = 0;
  double dt = 0.0, alpha = 0.0, scheme = 0.0;
  std::int64_t istep = 0;
  int neq = 0, ndf = 0;
  std::int64_t first_step = 1;  // the run's first step: 1, or after a restart the step after the file's
};

struct Model : MeshData, Constraints, Solution, Controls {
  // A model without node, equation, element or constraint tables.
  Model() = default;
  // A model with the tables sized for the counts (as size_tables).
  Model(int nodes, int elements, int constraints) { size_tables(nodes, elements, constraints); }

  // Allocates the node and equation tables for `nodes` nodes (4 equations
  // each), the element tables for `elements` (for the element of ncn) and
  // the constraint tables for `constraints`, all zero.
  void size_tables(int nodes, int elements, int constraints);

  // Zero every table and every control value.
  void zero();
};

}  // namespace uvwp
