// The boundary of the mesh as named groups of faces, for the boundary report.
//
// A boundary face is a face of exactly one brick; its four corners are kept
// in an order whose right-hand normal, (x3 − x1) × (x4 − x2), points out of
// the brick.
//
// The groups come from a groups file when there is one beside the MESHGEN
// file (boundary/groups_file.hpp), else from the conditions:
//   outlet  the four nodes carry a prescribed pressure;
//   inlet   else the four nodes carry a prescribed u, v and w, and the
//           velocity of at least one has a component along the face's normal;
//   wall    else the four nodes carry u = v = w = 0;
//   moving_wall  else the four nodes carry a prescribed u, v and w (all along
//           the face);
//   symmetry else the face is normal to an axis and the four nodes carry the
//           velocity component along it, 0;
//   other   else;
// each split into its connected parts (faces that share a node), named
// outlet_1, outlet_2, ... in the order of their first faces when there are
// several. Every boundary face is then in one group. The velocities are those
// of all the face's nodes: of a 27-node mesh its 9 (post/face_nodes.hpp).
#pragma once

#include <vector>

#include "boundary/groups_file.hpp"
#include "boundary/quad_face.hpp"
#include "model/model.hpp"

namespace uvwp::post {

// A group's faces have their corners in the outward order.
using boundary::BoundaryGroup;
using boundary::Face;

// The coordinates of face f's corners.
boundary::Corners face_corners(const Model& model, const Face& f);

// Every boundary face of the mesh, in the order of the elements and of their
// faces (the faces of local corners 1 2 3 4, 5 6 7 8, 1 2 6 5, 2 3 7 6,
// 3 4 8 7, 4 1 5 8).
std::vector<Face> boundary_faces(const Model& model);

// The groups formed from the conditions (above).
std::vector<BoundaryGroup> groups_from_conditions(const Model& model, const std::vector<Face>& faces);

// What the conditions make of a face, as above.
enum class FaceKind { Pressure, Inlet, Wall, MovingWall, Symmetry, Other };

// The kind of each group: that of all its faces (a group of faces of several
// kinds, or of none, is Other).
std::vector<FaceKind> group_kinds(const Model& model, const std::vector<BoundaryGroup>& groups);

}  // namespace uvwp::post
