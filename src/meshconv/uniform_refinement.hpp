// The uniform refinement of a MESHGEN mesh: every 8-node brick into 8, by new
// nodes at the midpoints of its edges, the centres of its faces and its
// centre (shared between the bricks that share the edge or face), all on the
// brick's trilinear map, so the refined bricks fill exactly the coarse ones.
//
// The conditions go to the new nodes on the boundary: a node at the midpoint
// of an edge of a boundary face, or at the centre of a boundary face, takes a
// velocity component or the pressure when every corner of its edge or face
// prescribes it, with the mean of the corners' values (the bilinear field
// that the coarse mesh's prescribed values make there, so a wall stays 0 and
// the prescribed flux of an inlet is the coarse one). A velocity component
// that every node of the mesh prescribes (v = w = 0 of a plane flow along x)
// is a condition on the whole field: every new node takes it so. The faces
// of the groups file are each split into the 4 faces of the refined mesh.
#pragma once

#include <string>
#include <vector>

#include "boundary/groups_file.hpp"
#include "meshconv/meshgen_file.hpp"

namespace uvwp::meshconv {

struct RefinedMesh {
  MeshgenMesh mesh;  // node and element lines numbered in the order written
  std::vector<boundary::BoundaryGroup> groups;
};

// The boundary faces of the mesh (faces of one brick only) by their MESHGEN
// node numbers, each in order around the face, in element order; of
// 27-node bricks, by their corners.
std::vector<boundary::Face> meshgen_boundary_faces(const MeshgenMesh& mesh);

// The refinement of a checked mesh of 8-node bricks and of its groups (faces
// of its boundary); a mesh of 27-node bricks is refused. The coarse nodes
// keep their numbers; the new ones follow them.
RefinedMesh refine_uniformly(const MeshgenMesh& mesh, const std::vector<boundary::BoundaryGroup>& groups);

// The name of a MESHGEN file NAME.EXT refined k times: NAME.rK.EXT beside it.
std::string refinement_file_name(const std::string& meshgen_file, int k);

// The text of a MESHGEN file of the mesh: its node, element, velocity and
// pressure lines, the values to 17 significant digits where the columns
// allow (the velocity's 16 columns hold 10).
std::string meshgen_file_text(const MeshgenMesh& mesh);

}  // namespace uvwp::meshconv
