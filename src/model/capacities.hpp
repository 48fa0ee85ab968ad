// Limits of the model's counts, which are those of the data file's record
// formats (node numbers in the element records' I7 fields; counts in I5, or
// I10 in the wide records): every count read is checked against them before
// the tables are sized to it. The work tables of one element have fixed sizes.
// The step number is 64-bit where it is stored; the last step of a run is
// limited by the listing's step fields (I5), which must number every step.
#pragma once

#include <cstdint>

namespace uvwp {

constexpr int MXN = 9999999;            // nodes
constexpr int MXE = 9999999;            // elements and material records
constexpr int MXB = 99999999;           // boundary-constraint records
constexpr int MXEQ = 4 * MXN;           // equations
constexpr int MXED = 80;                // variables of one 8-node element's tables (4 x 20 nodes)
constexpr int MXED27 = 4 * 27;          // variables of one 27-node element (4 x 27 nodes)
constexpr int MXEDANY = MXED27;         // variables of any element, for the solvers' element tables
constexpr int NMAX = 5000;              // width of the front of the frontal solver
constexpr int MXGP = 27;                // integration points per element held in SINV
constexpr int MXNE = 20;                // node slots per element in P, DEL and B
constexpr std::int64_t MXSTEP = 99999;  // the last step of a run (the listing's I5 step fields)

// The largest size of a coordinate: within it the squares of the mesh's
// extent (the coincident nodes' tolerance), the elements' volumes and the
// boundary report's areas and flows stay far from overflow; beyond it no
// mesh of any use lies, and a coordinate there is refused, named.
constexpr double kCoordinateBound = 1e20;

}  // namespace uvwp
