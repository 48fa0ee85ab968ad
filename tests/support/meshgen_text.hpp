// A converter's MESHGEN text read back, and the velocity conditions of one
// of its nodes as a line of text, for the converters' tests.
#pragma once

#include <string>

#include "meshconv/meshgen_file.hpp"

namespace uvwp::testing {

// The MESHGEN file of `text`, by the reader of the mesh converter.
meshconv::MeshgenMesh read_back(const std::string& text);

// The velocity conditions of node n as "VX=1 VY=0 ..." in line order.
std::string velocity_of(const meshconv::MeshgenMesh& m, int n);

}  // namespace uvwp::testing
