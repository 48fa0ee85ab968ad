// The boundary of the mesh as named groups of faces, for the boundary report.
//
// A boundary face is a face of exactly one brick; its four corners are kept
// in an order whose right-hand normal, (x3 − x1) × (x4 − x2), points out of
// the brick.
//
// The groups come from a groups file when there is one beside the MESHGEN
// file ("<MESHGEN file>.groups", written by uvwp-gmsh from the mesh's named
// physical groups), else from the conditions:
//   outlet  the four nodes carry a prescribed pressure;
//   inlet   else the four nodes carry a prescribed u, v and w, and the
//           velocity of at least one has a component along the face's normal;
//   wall    else the four nodes carry u = v = w = 0;
//   moving_wall  else the four nodes carry a prescribed u, v and w (all along
//           the face);
// each split into its connected parts (faces that share a node), named
// outlet_1, outlet_2, ... in the order of their first faces when there are
// several.
//
// Groups file, a text file:
//   uvwp boundary groups
//   group NAME COUNT
//   N1 N2 N3 N4          (COUNT lines: the four corner nodes of a face)
//   group NAME COUNT
//   ...
// NAME has no blanks; the nodes are the MESHGEN file's node numbers, in any
// order around the face.
#pragma once

#include <array>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace uvwp::post {

using Face = std::array<int, 4>;

struct BoundaryGroup {
  std::string name;
  std::vector<Face> faces;  // corners in the outward order
};

// Every boundary face of the mesh, in the order of the elements and of their
// faces (the faces of local corners 1 2 3 4, 5 6 7 8, 1 2 6 5, 2 3 7 6,
// 3 4 8 7, 4 1 5 8).
std::vector<Face> boundary_faces(const Model& model);

// The groups formed from the conditions (above).
std::vector<BoundaryGroup> groups_from_conditions(const Model& model, const std::vector<Face>& faces);

// A groups file that does not fit the mesh; what() says where and why.
class GroupsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The groups of a groups file; each face must be a boundary face of the
// mesh, and is given the corner order of that face.
std::vector<BoundaryGroup> read_groups_file(std::istream& in, const std::string& name,
                                            const std::vector<Face>& faces);

// "<meshgen_file>.groups".
std::string groups_file_name(const std::string& meshgen_file);

}  // namespace uvwp::post
