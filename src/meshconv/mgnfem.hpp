// The mesh converter: reads a MESHGEN file named at the console and writes
// "MESH.FEM" and the data file "input.dat".
#pragma once

#include "records/console.hpp"

namespace uvwp::meshconv {

void MGNFEM(Console& console);

}  // namespace uvwp::meshconv
