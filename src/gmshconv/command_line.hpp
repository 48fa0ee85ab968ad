// The command line of uvwp-gmsh, declared as one table of options:
//   uvwp-gmsh [conditions] [--merge] [--subdivide] [--scale S] [--refinements K] [--order 1|2]
//             GMSH_FILE MESHGEN_FILE
// with the conditions --velocity NAME=U,V,W, --wall NAME, --pressure NAME=P,
// --symmetry NAME=x|y|z, --outlet NAME=P and --flow-rate NAME=Q, each as
// often as needed, and --power-law-index N, as "--name VALUE" or
// "--name=VALUE".
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "gmshconv/meshgen_writer.hpp"

namespace uvwp::gmshconv {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool subdivide = false;  // --subdivide: every volume element into hexahedra
  bool merge = false;      // --merge: coincident nodes are merged, not refused
  double scale = 1.0;      // --scale: the coordinates multiplied by it, after the file's Mesh.ScalingFactor
  int refinements = 0;     // --refinements K: also the K refined meshes, NAME.r1.EXT ...
  int order = 1;           // --order: 1 for 8-node bricks, 2 for 27-node ones
  Conditions conditions;
  std::string gmsh_file;
  std::string meshgen_file;
};

// An argument that cannot be taken; what() names it and why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

CommandLine parse_command_line(const std::vector<std::string>& args);

// The usage line, the help for --help, and the options' reference in
// Markdown (doc/gmsh-options.md), all from the table.
std::string usage_line();
std::string help_text();
std::string reference_text();

}  // namespace uvwp::gmshconv
