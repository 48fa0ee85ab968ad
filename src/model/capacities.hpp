// Fixed capacities of the model tables. Every count read from the data file is
// checked against these before a table is written.
#pragma once

namespace uvwp {

constexpr int MXN = 37000;    // nodes; leading extent of every node table
constexpr int MXE = 60000;    // elements and material records; leading extent of element tables
constexpr int MXB = 20000;    // boundary-constraint records
constexpr int MXEQ = 148000;  // equations, 4 x MXN; leading extent of equation tables
constexpr int MXED = 80;      // variables of one element (4 x 20 nodes)
constexpr int NMAX = 5000;    // width of the front of the frontal solver
constexpr int MXGP = 27;      // integration points per element held in SINV
constexpr int MXNE = 20;      // node slots per element in P, DEL and B

}  // namespace uvwp
