// uvwp-gmsh --refinements: the meshes refined by Gmsh beside the given one,
// whose new nodes on a curved wall lie on the geometry, where the
// straight-sided refinement of the given mesh leaves them on its chords.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "boundary/groups_file.hpp"
#include "meshconv/meshgen_file.hpp"
#include "meshconv/uniform_refinement.hpp"
#include "support/test_support.hpp"

namespace uvwp::gmshconv {
namespace {

using meshconv::MeshgenMesh;

// A quarter annulus, radii 1 and 2, 2 × 4 quadrangles extruded one layer.
const char* const kAnnulus = R"(SetFactory("Built-in");
Point(1) = {0, 0, 0}; Point(2) = {1, 0, 0}; Point(3) = {2, 0, 0}; Point(4) = {0, 2, 0}; Point(5) = {0, 1, 0};
Line(1) = {2, 3}; Circle(2) = {3, 1, 4}; Line(3) = {4, 5}; Circle(4) = {5, 1, 2};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
Transfinite Curve {1, 3} = 3; Transfinite Curve {2, 4} = 5; Transfinite Surface {1}; Recombine Surface {1};
out[] = Extrude {0, 0, 0.5} { Surface{1}; Layers{1}; Recombine; };
Physical Surface("outer") = {out[3]}; Physical Surface("inner") = {out[5]}; Physical Volume("fluid") = {out[1]};
)";

MeshgenMesh read(const std::filesystem::path& file) {
  std::ifstream in(file);
  return meshconv::read_meshgen(in, file.string());
}

std::vector<boundary::BoundaryGroup> groups_of(const MeshgenMesh& m, const std::string& file) {
  std::ifstream in(boundary::groups_file_name(file));
  return boundary::read_groups_file(in, file, meshconv::meshgen_boundary_faces(m));
}

// The radii of the nodes of the group "outer".
std::vector<double> outer_radii(const MeshgenMesh& m, const std::vector<boundary::BoundaryGroup>& groups) {
  std::set<int> nodes;
  for (const auto& g : groups)
    if (g.name == "outer")
      for (const auto& f : g.faces) nodes.insert(f.begin(), f.end());
  std::vector<double> r;
  for (int n : nodes) {
    const auto& l = m.nodes.at(static_cast<std::size_t>(n - 1));
    r.push_back(std::hypot(l.x, l.y));
  }
  return r;
}

TEST(GmshRefinement, WritesTheRefinedMeshesWithTheirGroupsAndKeepsTheirWallsOnTheGeometry) {
  testing::TempDir dir;
  testing::write_file(dir / "annulus.geo", kAnnulus);
  const std::string command = "cd '" + dir.path().string() + "' && '" + UVWP_GMSH_BINARY +
                              "' --refinements 1 --wall outer --wall inner annulus.geo a.mgn > out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << testing::read_file(dir / "out.txt");
  EXPECT_NE(testing::read_file(dir / "out.txt").find("a.r1.mgn: refined 1 time, 135 nodes, 64 hexahedra"),
            std::string::npos);
  const std::string coarse_file = (dir / "a.mgn").string(), fine_file = (dir / "a.r1.mgn").string();
  const MeshgenMesh coarse = read(coarse_file), fine = read(fine_file);
  const auto coarse_groups = groups_of(coarse, coarse_file), fine_groups = groups_of(fine, fine_file);
  EXPECT_EQ(fine.elements.size(), 8 * coarse.elements.size());
  ASSERT_EQ(fine_groups.size(), coarse_groups.size());
  for (std::size_t g = 0; g < fine_groups.size(); ++g)
    EXPECT_EQ(fine_groups[g].faces.size(), 4 * coarse_groups[g].faces.size()) << fine_groups[g].name;
  // The same conditions on the refined nodes: u, v, w of every wall node.
  const std::size_t wall_nodes = [&] {
    std::set<int> n;
    for (const auto& g : fine_groups)
      for (const auto& f : g.faces) n.insert(f.begin(), f.end());
    return n.size();
  }();
  EXPECT_EQ(fine.velocity.size(), 3 * wall_nodes);

  for (double r : outer_radii(fine, fine_groups)) EXPECT_NEAR(r, 2.0, 1e-9);
  // Straight-sided, the midpoints of the outer arc's chords fall inside it.
  const meshconv::RefinedMesh chords = meshconv::refine_uniformly(coarse, coarse_groups);
  double lowest = 2.0;
  for (double r : outer_radii(chords.mesh, chords.groups)) lowest = std::min(lowest, r);
  EXPECT_LT(lowest, 1.99);
}

}  // namespace
}  // namespace uvwp::gmshconv
