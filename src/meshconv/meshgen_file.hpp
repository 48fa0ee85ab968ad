// Reading and checking a MESHGEN file: the lines the converter keeps, parsed
// from exactly the columns it keeps, with the line each came from.
#pragma once

#include <array>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/capacities.hpp"

namespace uvwp::meshconv {

// Limits of the converter's tables, which are sized to the file: those of
// the model it converts to.
constexpr int kMaxNodeLines = MXN;
constexpr int kMaxElementLines = MXE;
constexpr int kMaxElementNodes = 27;
// Condition lines (VND and NPRND together): the data file's constraint records.
constexpr int kMaxConditionLines = MXB;
// Lines of the file, which are numbered in int.
constexpr int kMaxLines = 2147483647;
// Length of a MESHGEN line as read; the rest of a longer line is ignored.
constexpr int kLineLength = 150;
// Length to which the EL line of a 27-node brick is read: its 27 node
// numbers do not fit the 100 columns of an 8-node brick's line.
constexpr int kBrick27LineLength = 400;
constexpr int kBrick27Nodes = 27;

// A file the converter cannot convert. The text names the file and the line.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NodeLine {
  int line;  // line number in the MESHGEN file
  int number;
  double x, y, z;
};

struct ElementLine {
  int line;
  std::array<int, 8> NOD;  // node numbers in the mesh generator's order
};

// The EL line of a 27-node brick, which only uvwp-gmsh writes: its nodes in
// the order of Gmsh's 27-node hexahedron (element/hex27.hpp), which the data
// file keeps: the 8 corners first.
struct Brick27Line {
  int line;
  std::array<int, kBrick27Nodes> nodes;
};

struct VelocityLine {
  int line;
  int node;
  int component;  // 1 "VX", 2 "VY", 3 "VZ"
  double value;
};

struct PressureLine {
  int line;
  int node;
  double value;
};

struct MeshgenMesh {
  std::string file;  // the file name, for messages
  std::vector<NodeLine> nodes;
  std::vector<ElementLine> elements;   // 8-node bricks
  std::vector<Brick27Line> bricks27;   // or 27-node ones: a file holds one kind
  std::vector<VelocityLine> velocity;  // the lines with a known component name
  std::vector<PressureLine> pressure;
  int velocity_lines = 0;                   // every "VND" line, known name or not
  std::vector<int> skipped_velocity_lines;  // "VND" lines of another name, by line number
  int ncn = 8;                              // nodes per element: 8, or 27 for bricks27
};

// The element lines of the mesh, of either kind.
inline int element_count(const MeshgenMesh& mesh) {
  return static_cast<int>(mesh.elements.size() + mesh.bricks27.size());
}

// Reads the whole file and checks every kept line, then the mesh as a whole:
// at least one node line and one element line, all of one kind (8-node or
// 27-node bricks), every node of an element a node line of the file, and in
// a mesh of 27-node bricks every pressure condition on a corner of one.
// `name` is the file name for messages. Throws Refusal on the first fault.
MeshgenMesh read_meshgen(std::istream& in, const std::string& name);

}  // namespace uvwp::meshconv
