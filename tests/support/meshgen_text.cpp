/*
 * Both helpers let converter tests check text: one parses a string through the converter's own
 * reader, the other flattens a node's velocity conditions into one comparable line.
 */
#include "support/meshgen_text.hpp"

#include <sstream>

namespace uvwp::testing {

meshconv::MeshgenMesh read_back(const std::string& text) {
  std::istringstream in(text);
  return meshconv::read_meshgen(in, "converted");
}

std::string velocity_of(const meshconv::MeshgenMesh& m, int n) {
  const char* names[3] = {"VX", "VY", "VZ"};
  std::ostringstream s;
  // The stream position is above 0 once an entry is written, so spaces go only between entries and
  // a node without conditions gives an empty string.
  for (const auto& v : m.velocity)
    if (v.node == n) s << (s.tellp() > 0 ? " " : "") << names[v.component - 1] << "=" << v.value;
  return s.str();
}

}  // namespace uvwp::testing
