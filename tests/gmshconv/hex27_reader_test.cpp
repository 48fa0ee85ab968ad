// The 27-node hexahedra of a Gmsh mesh: the brick's node order against
// Gmsh's own, and meshes of a curved duct read as Gmsh saves them (both
// formats) or raised here from 8-node hexahedra.
#include <gmsh.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "element/gauss3.hpp"
#include "element/hex27.hpp"
#include "gmshconv/gmsh_mesh.hpp"
#include "support/test_support.hpp"

namespace uvwp::gmshconv {
namespace {

namespace fs = std::filesystem;

TEST(Gmsh27, TheBricksNodeOrderIsGmshs) {
  gmsh::initialize(0, nullptr, false);
  gmsh::option::setNumber("General.Terminal", 0);
  std::string name;
  int dim = 0, order = 0, nodes = 0, primary = 0;
  std::vector<double> local;
  gmsh::model::mesh::getElementProperties(12, name, dim, order, nodes, local, primary);
  gmsh::finalize();
  EXPECT_EQ(name, "Hexahedron 27");
  ASSERT_EQ(nodes, element::kHex27Nodes);
  for (int a = 0; a < element::kHex27Nodes; ++a)
    for (int q = 0; q < 3; ++q) EXPECT_EQ(local[3 * a + q], element::kHex27Natural[a][q]) << a << " " << q;
}

bool have_gmsh() { return uvwp::testing::run_shell("gmsh --version >/dev/null 2>&1") == 0; }

int shell(const std::string& cmd, const fs::path& dir, std::string* output) {
  const int rc = uvwp::testing::run_shell("cd '" + dir.string() + "' && " + cmd + " > .log 2>&1");
  *output = uvwp::testing::read_file(dir / ".log");
  return (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
}

// A quarter annulus 1 < r < 2 about the z axis, extruded to z = 0.5: 2
// bricks across, 3 around, 1 in z, with its outer wall a group.
const char* kAnnulus =
    "Point(1) = {0, 0, 0}; Point(2) = {1, 0, 0}; Point(3) = {2, 0, 0}; Point(4) = {0, 2, 0}; "
    "Point(5) = {0, 1, 0};\n"
    "Line(1) = {2, 3}; Circle(2) = {3, 1, 4}; Line(3) = {4, 5}; Circle(4) = {5, 1, 2};\n"
    "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
    "Transfinite Curve{1, 3} = 3; Transfinite Curve{2, 4} = 4; Transfinite Surface{1}; Recombine "
    "Surface{1};\n"
    "v[] = Extrude {0, 0, 0.5} { Surface{1}; Layers{1}; Recombine; };\n"
    "Physical Volume(\"fluid\") = {v[1]}; Physical Surface(\"outer\") = {v[3]};\n";

TEST(Gmsh27, CurvedHexahedraAreReadWithTheirMidNodesOnTheWalls) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  uvwp::testing::TempDir dir;
  uvwp::testing::write_file(dir / "annulus.geo", kAnnulus);
  struct Case {
    const char* make;
    const char* file;
    bool raised;
    bool curved;  // mid nodes on the arcs, else half way between the corners
  } cases[] = {
      {"gmsh -3 -order 2 annulus.geo -format msh22 -o a22.msh", "a22.msh", false, true},
      {"gmsh -3 -order 2 annulus.geo -format msh41 -bin -o a41.msh", "a41.msh", false, true},
      {"true", "annulus.geo", true, true},
      {"gmsh -3 annulus.geo -format msh41 -o a8.msh", "a8.msh", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string log;
    ASSERT_EQ(shell(c.make, dir.path(), &log), 0) << log;
    const GmshMesh m = read_gmsh((dir / c.file).string(), false, 0, HexOrder::Quadratic);
    EXPECT_EQ(m.raised, c.raised);
    EXPECT_TRUE(m.hexahedra.empty());
    ASSERT_EQ(m.hexahedra27.size(), 6u);
    // A geometry meshed here keeps nodes of its points that no brick uses
    // (the arcs' centre): count those of the bricks.
    std::set<std::size_t> used;
    for (const auto& h : m.hexahedra27) used.insert(h.begin(), h.end());
    EXPECT_EQ(used.size(), 5u * 7u * 3u);
    // The outer wall: its 7·3 nodes, on r = 2 when Gmsh had the geometry
    // (else the arcs' 2·3 mid-edge nodes and the 3 face centres lie on the
    // chords), in 3 9-node quadrangles.
    ASSERT_EQ(m.groups.at("outer").size(), 21u);
    int off_the_arc = 0;
    for (const std::size_t n : m.groups.at("outer")) {
      const auto& x = m.nodes.at(n);
      off_the_arc += std::abs(std::hypot(x[0], x[1]) - 2.0) > 1e-12;
    }
    EXPECT_EQ(off_the_arc, c.curved ? 0 : 2 * 3 + 3);
    ASSERT_EQ(m.faces9.at("outer").size(), 3u);
    for (const auto& f : m.faces9.at("outer"))
      for (const std::size_t n : f) EXPECT_EQ(m.groups.at("outer").count(n), 1u) << n;

    for (std::size_t e = 0; e < m.hexahedra27.size(); ++e) {
      element::Hex27Coordinates x{};
      for (int a = 0; a < element::kHex27Nodes; ++a) x[a] = m.nodes.at(m.hexahedra27[e][a]);
      // A brick of positive volume at every Gauss point, in the brick's node order.
      std::ostringstream res;
      for (const element::BrickPoint& p : element::brick_rule27()) {
        element::Hex27Shape sh;
        element::Hex27Point pt;
        element::hex27_shape(p.s, p.t, p.u, sh);
        EXPECT_NO_THROW(element::hex27_geometry(int(e) + 1, x, sh, pt, res)) << res.str();
      }
      // Raised from a file's 8-node bricks, every node lies where the
      // trilinear map of the corners puts its natural coordinates.
      if (c.curved) continue;
      for (int a = element::kHex27Corners; a < element::kHex27Nodes; ++a) {
        const auto& xi = element::kHex27Natural[a];
        element::Hex8Shape corners;
        element::hex27_corner_shape(xi[0], xi[1], xi[2], corners);
        for (int q = 0; q < 3; ++q) {
          double expected = 0.0;
          for (int k = 0; k < element::kHex27Corners; ++k) expected += corners.N[k] * x[k][q];
          EXPECT_NEAR(x[a][q], expected, 1e-12) << "element " << e << " node " << a;
        }
      }
    }
  }
  // The 8-node read still refuses them, as before.
  try {
    read_gmsh((dir / "a41.msh").string());
    ADD_FAILURE() << "no refusal";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "has volume elements other than 8-node hexahedra: 6 of type Hexahedron 27"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace uvwp::gmshconv
