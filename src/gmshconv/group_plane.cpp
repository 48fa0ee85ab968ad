/*
 * Takes the plane of a group from its first quadrangle with an area and holds each later face
 * against it, throwing ConversionError at the first one that leaves it. The corners are tested as
 * the faces are met; on a quadratic mesh the 9-node faces are then gone through again.
 */
#include "gmshconv/group_plane.hpp"

#include <cmath>

#include "boundary/quad_face.hpp"
#include "gmshconv/mesh_corners.hpp"

namespace uvwp::gmshconv {

GroupPlane group_plane(const GmshMesh& mesh, const std::string& name, const std::string& option) {
  const std::vector<QuadCorners> quads = quadrangle_corners(mesh, name);
  if (quads.empty())
    throw ConversionError(option + " " + name +
                          ": the group has no quadrangles (a physical surface is needed)");
  GroupPlane plane;
  double size = 0.0;
  auto off_plane = [&](const boundary::Point& x) {
    const boundary::Point& n0 = plane.normal;
    const boundary::Point& x0 = plane.point;
    return std::abs((x[0] - x0[0]) * n0[0] + (x[1] - x0[1]) * n0[1] + (x[2] - x0[2]) * n0[2]) > 1e-9 * size;
  };
  for (const auto& quad : quads) {
    boundary::Corners x;
    for (std::size_t k = 0; k < 4; ++k) x[k] = mesh.nodes.at(quad[k]);
    const boundary::Point cross = boundary::diagonal_cross(x);
    const double length = boundary::length(cross);
    // Written with a negation so that a NaN length is skipped along with a zero one: neither gives
    // a normal to compare.
    if (!(length > 0.0)) continue;
    const boundary::Point n = boundary::divided(cross, length);
    const boundary::Point& n0 = plane.normal;
    if (size == 0.0) {
      plane.normal = n, plane.point = x[0];
      // The root of an area-like quantity is a length, so the tolerance grows with the mesh's
      // unit; being above 0, it also marks the reference face as chosen.
      size = std::sqrt(length);
    }
    for (int k = 0; k < 4; ++k) {
      // The inner absolute value accepts faces wound the other way round: n = -n0 gives |-1| - 1 =
      // 0.
      const double turn = std::abs(std::abs(n[0] * n0[0] + n[1] * n0[1] + n[2] * n0[2]) - 1.0);
      if (off_plane(x[k]) || turn > 1e-9)
        throw ConversionError(option + " " + name + ": the group's faces are not in one plane");
    }
  }
  // The mid nodes of 9-node quadrangles too: a face bulging out of the
  // plane is not in it.
  if (quadratic(mesh) && size > 0.0)
    for (const auto& quad : mesh.faces9.at(name))
      for (const std::size_t tag : quad)
        if (off_plane(mesh.nodes.at(tag)))
          throw ConversionError(option + " " + name + ": the group's faces are not in one plane");
  return plane;
}

}  // namespace uvwp::gmshconv
