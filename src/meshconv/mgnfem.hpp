// The mesh converter: reads a MESHGEN file named at the console and writes
// "MESH.FEM" and the data file "input.dat".
#pragma once

#include <string>

#include "meshconv/data_options.hpp"
#include "records/console.hpp"

namespace uvwp::meshconv {

// convert_meshgen (MGNFEM): the dialogue of the converter and its two files;
// the controls given replace the data file's defaults. Returns the MESHGEN
// file's name, and puts the scale factor into `scale` when it is given.
std::string convert_meshgen(Console& console, const DataControls& controls = {}, double* scale = nullptr);

}  // namespace uvwp::meshconv
