// The mesh converter: reads a MESHGEN file named at the console and writes
// "MESH.FEM" and the data file "input.dat".
#pragma once

#include "records/console.hpp"

namespace uvwp::meshconv {

// convert_meshgen (MGNFEM): the dialogue of the converter and its two files.
void convert_meshgen(Console& console);

}  // namespace uvwp::meshconv
