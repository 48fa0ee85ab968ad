// Nodes that stand at one place: two meshes generated apart and put side by
// side keep both copies of their interface nodes, and the solver then sees
// two meshes that touch nowhere. Found with a hash of cells of the
// tolerance's size (each point against the 27 cells around it), not by
// comparing every pair.
//
// The tolerance is 1e-9 of the diagonal of the points' bounding box: far
// above the rounding of coordinates written by a mesh generator and of the
// data file's 12 digits, far below any element edge of a mesh that can be
// solved, and it needs no element, which coincident nodes make degenerate.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace uvwp::meshconv {

using Point = std::array<double, 3>;

inline constexpr double kCoincidenceFraction = 1e-9;

// 1e-9 of the bounding box's diagonal (0 for one point or none).
double coincidence_tolerance(const std::vector<Point>& x);

struct Coincidence {
  double tolerance = 0.0;
  // first[i]: the lowest index j that point i coincides with, through a
  // chain of points each within the tolerance of the next (i when none).
  std::vector<std::size_t> first;
  std::size_t count = 0;  // points with first[i] != i
};

// Points closer than or at `tolerance` to one another (a point that is not
// finite coincides with none).
Coincidence coincident_points(const std::vector<Point>& x, double tolerance);

// "1.7E-09", the tolerance as messages give it.
std::string tolerance_text(double tolerance);

struct MeshgenMesh;

// Refuses (Refusal) a MESHGEN mesh with a coordinate that, divided by the
// scale factor, is beyond kCoordinateBound in size or not a number, naming
// the node, its line and the bound: the tolerance's arithmetic holds within it.
void refuse_far_coordinates(const MeshgenMesh& mesh, double scale);

// Refuses (Refusal) a MESHGEN mesh with coincident node lines, with their
// count, the first pairs and their lines, and the remedy.
void refuse_coincident_nodes(const MeshgenMesh& mesh);

}  // namespace uvwp::meshconv
