/*
 * Checks each 27-node hexahedron for repeated nodes, then for orientation, and only then writes
 * its line, numbered through the caller's map. A refusal throws and ends the whole conversion.
 */
#include "gmshconv/meshgen_hex27.hpp"

#include <string>

#include "gmshconv/hex27_orientation.hpp"

namespace uvwp::gmshconv {

void append_hex27_lines(const GmshMesh& mesh, const std::map<std::size_t, int>& number, Conversion& out) {
  for (const auto& h : mesh.hexahedra27) {
    // Counted before the checks, so a message and the EL line give the same number, from 1 in a
    // fresh Conversion; meshgen_text goes on from this count for its 8-node hexahedra.
    ++out.hexahedra;
    std::array<std::size_t, kHex27> g = h;
    // With l below k each pair is compared once, 351 pairs for 27 nodes.
    for (int k = 0; k < kHex27; ++k)
      for (int l = 0; l < k; ++l)
        if (g[k] == g[l])
          throw ConversionError("hexahedron " + std::to_string(out.hexahedra) + " names node " +
                                std::to_string(g[k]) + " twice: its 27 nodes must be 27 different nodes");
    std::array<std::array<double, 3>, kHex27> x;
    for (int k = 0; k < kHex27; ++k) x[k] = mesh.nodes.at(g[k]);
    switch (hex27_orientation(x)) {
      case Orientation::Positive:
        break;
      case Orientation::Negative:
        g = mirrored_hex27(g);
        ++out.reoriented;
        break;
      case Orientation::Tangled:
        throw ConversionError("hexahedron " + std::to_string(out.hexahedra) +
                              " is tangled or degenerate: the Jacobian of its 27-node map is not of one sign "
                              "at its nodes and Gauss points");
    }
    out.text.append("EL ").append(std::to_string(out.hexahedra)).append(" BRK27 0 27");
    for (const std::size_t tag : g) out.text.append(" ").append(std::to_string(number.at(tag)));
    out.text.append("\n");
  }
}

}  // namespace uvwp::gmshconv
