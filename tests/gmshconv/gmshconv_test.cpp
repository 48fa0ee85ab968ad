// uvwp-gmsh: the MESHGEN text read back by the converter's own reader, the
// conditions of overlapping groups, the command line, and whole conversions
// of meshes that Debian's gmsh generates, run through uvwp.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "element/element.hpp"
#include "gmshconv/command_line.hpp"
#include "gmshconv/merge_nodes.hpp"
#include "gmshconv/meshgen_writer.hpp"
#include "gmshconv/surface_groups.hpp"
#include "meshconv/meshgen_file.hpp"
#include "model/table.hpp"
#include "support/meshgen_text.hpp"
#include "support/test_support.hpp"

namespace uvwp::gmshconv {
namespace {

namespace fs = std::filesystem;
using uvwp::testing::read_back;
using uvwp::testing::read_file;
using uvwp::testing::read_lines;
using uvwp::testing::TempDir;
using uvwp::testing::velocity_of;
using uvwp::testing::write_file;

// Two unit cubes side by side along x, in Gmsh's node order, with node tags
// that do not start at 1 and leave gaps: nodes 10 + 10·(i + 2j + 4k) at
// (i, j, k), i = 0..2.
GmshMesh two_cubes() {
  GmshMesh m;
  auto tag = [](int i, int j, int k) { return static_cast<std::size_t>(10 + 10 * (i + 3 * j + 6 * k)); };
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) m.nodes[tag(i, j, k)] = {double(i), double(j), double(k)};
  for (int i = 0; i < 2; ++i)
    m.hexahedra.push_back({tag(i, 0, 0), tag(i + 1, 0, 0), tag(i + 1, 1, 0), tag(i, 1, 0), tag(i, 0, 1),
                           tag(i + 1, 0, 1), tag(i + 1, 1, 1), tag(i, 1, 1)});
  auto where = [&](auto on) {
    std::set<std::size_t> s;
    for (const auto& [t, x] : m.nodes)
      if (on(x)) s.insert(t);
    return s;
  };
  m.groups["inlet"] = where([](const auto& x) { return x[0] == 0.0; });
  m.groups["outlet"] = where([](const auto& x) { return x[0] == 2.0; });
  m.groups["bottom"] = where([](const auto& x) { return x[1] == 0.0; });
  m.groups["front"] = where([](const auto& x) { return x[2] == 0.0; });
  m.groups["top"] = where([](const auto& x) { return x[1] == 1.0; });
  return m;
}

int node_at(const meshconv::MeshgenMesh& m, double x, double y, double z) {
  for (const auto& n : m.nodes)
    if (n.x == x && n.y == y && n.z == z) return n.number;
  return 0;
}

TEST(MeshgenText, ReadsBackThroughTheConverterInTheBricksCornerOrder) {
  const Conversion c = meshgen_text(two_cubes(), {});
  const meshconv::MeshgenMesh m = read_back(c.text);
  EXPECT_EQ(c.nodes, 12);
  EXPECT_EQ(c.hexahedra, 2);
  ASSERT_EQ(m.nodes.size(), 12u);
  ASSERT_EQ(m.elements.size(), 2u);
  EXPECT_EQ(m.nodes[0].number, 1);  // tags 10, 20, ... numbered 1, 2, ... in order
  EXPECT_EQ(m.nodes[11].x, 2.0);
  // The converter's MESHGEN corner order, as in the bundled channel mesh:
  // (1,0,0) (0,0,0) (0,0,1) (1,0,1) (1,1,0) (0,1,0) (0,1,1) (1,1,1) for a unit cube.
  const double expect[8][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1},
                               {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}};
  for (int p = 0; p < 8; ++p)
    EXPECT_EQ(m.elements[0].NOD[p], node_at(m, expect[p][0], expect[p][1], expect[p][2]))
        << "position " << p + 1;
}

// A column of 25 000 cubes has 100 004 nodes: the pressure lines of the
// nodes beyond 99 999 are the wide ones, which the converter reads back.
TEST(MeshgenText, NodesBeyondTheNarrowFieldsGetTheWidePressureLine) {
  GmshMesh m;
  const int layers = 25001;
  auto tag = [](int i, int j, int k) { return static_cast<std::size_t>(1 + i + 2 * j + 4 * k); };
  for (int k = 0; k < layers; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) m.nodes[tag(i, j, k)] = {double(i), double(j), double(k)};
  for (int k = 0; k + 1 < layers; ++k)
    m.hexahedra.push_back({tag(0, 0, k), tag(1, 0, k), tag(1, 1, k), tag(0, 1, k), tag(0, 0, k + 1),
                           tag(1, 0, k + 1), tag(1, 1, k + 1), tag(0, 1, k + 1)});
  for (int k : {0, layers - 1})
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) m.groups["ends"].insert(tag(i, j, k));
  Conditions c;
  c.pressure.push_back({"ends", 2.5});
  const Conversion out = meshgen_text(m, c);
  EXPECT_NE(out.text.find("\nNPRND     1  2.500000000000E+00\n"), std::string::npos);
  EXPECT_NE(out.text.find("\nNPRNDW    100004  2.500000000000E+00\n"), std::string::npos);
  const meshconv::MeshgenMesh back = read_back(out.text);
  ASSERT_EQ(back.pressure.size(), 8u);
  EXPECT_EQ(back.pressure[0].node, 1);
  EXPECT_EQ(back.pressure[7].node, 100004);
  EXPECT_EQ(back.pressure[7].value, 2.5);
}

TEST(MeshgenText, AMirroredHexahedronIsTurnedAndATangledOneRefused) {
  GmshMesh mirrored = two_cubes();
  for (auto& h : mirrored.hexahedra) {
    std::swap(h[1], h[3]);
    std::swap(h[5], h[7]);
  }
  const Conversion c = meshgen_text(mirrored, {});
  EXPECT_EQ(c.reoriented, 2);
  EXPECT_EQ(c.text, meshgen_text(two_cubes(), {}).text);

  GmshMesh tangled = two_cubes();
  std::swap(tangled.hexahedra[1][0], tangled.hexahedra[1][1]);
  try {
    meshgen_text(tangled, {});
    ADD_FAILURE() << "a tangled hexahedron was taken";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("hexahedron 2 is tangled or degenerate"), std::string::npos)
        << e.what();
  }
}

// The two cubes meshed apart: the second has its own four nodes on x = 1
// (tags + 1000). Refused with the pairs; merged, the mesh is two_cubes()
// again, with the conditions of the merged nodes on the nodes kept.
TEST(MergeNodes, CubesMeshedApartAreRefusedOrJoined) {
  GmshMesh apart = two_cubes();
  std::map<std::size_t, std::size_t> copy;
  for (const auto& [tag, x] : two_cubes().nodes)
    if (x[0] == 1.0) copy[tag] = tag + 1000;
  for (const auto& [tag, twin] : copy) apart.nodes[twin] = apart.nodes.at(tag);
  for (std::size_t& tag : apart.hexahedra[1])
    if (copy.count(tag)) tag = copy.at(tag);
  apart.groups["bottom"].erase(20);
  apart.groups["bottom"].insert(1020);
  apart.faces["middle"] = {{1020, 1050, 1110, 1080}};
  try {
    GmshMesh m = apart;
    merge_coincident_nodes(m, "apart.msh", false);
    ADD_FAILURE() << "not refused";
  } catch (const ConversionError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "apart.msh: 4 nodes stand where another node stands (within 2.4E-09, 1e-9 of the mesh's "
        "diagonal): node 1020 at node 20 (1, 0, 0), node 1050 at node 50 (1, 1, 0), node 1080 at node 80 "
        "(1, 0, 1), node 1110 at node 110 (1, 1, 1); the volumes on either side are not joined there: "
        "merge them in Gmsh (Coherence) before saving the mesh, or convert with --merge");
  }
  GmshMesh merged = apart;
  EXPECT_EQ(merge_coincident_nodes(merged, "apart.msh", true), 4);
  const GmshMesh joined = two_cubes();
  EXPECT_EQ(merged.nodes, joined.nodes);
  EXPECT_EQ(merged.hexahedra, joined.hexahedra);
  EXPECT_EQ(merged.groups, joined.groups);
  EXPECT_EQ(merged.faces["middle"], (std::vector<std::array<std::size_t, 4>>{{20, 50, 110, 80}}));
  GmshMesh again = merged;
  EXPECT_EQ(merge_coincident_nodes(again, "apart.msh", false), 0);

  // A hexahedron with a node twice is named as such, not as tangled.
  GmshMesh twice = two_cubes();
  twice.hexahedra[0][6] = twice.hexahedra[0][7];
  try {
    meshgen_text(twice, {});
    ADD_FAILURE() << "taken";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "hexahedron 1 names node 100 twice: its 8 corners must be 8 different nodes");
  }
}

TEST(MeshgenText, OverlappingGroupsTakeTheWallThenTheVelocityThenSymmetry) {
  Conditions c;
  c.velocity = {{"inlet", 1.5, 0.0, -0.25}};
  c.walls = {"bottom"};
  c.symmetry = {{"front", 3}, {"top", 2}};
  c.pressure = {{"outlet", 2.5}};
  const Conversion out = meshgen_text(two_cubes(), c);
  const meshconv::MeshgenMesh m = read_back(out.text);
  struct Case {
    double x, y, z;
    const char* velocity;
    bool pressure;
  } cases[] = {
      {0, 0, 0, "VX=0 VY=0 VZ=0", false},        // inlet, wall, symmetry: the wall
      {0, 1, 1, "VX=1.5 VY=0 VZ=-0.25", false},  // inlet and top symmetry: the velocity
      {1, 1, 0, "VY=0 VZ=0", false},             // two symmetry planes: both normals
      {1, 1, 1, "VY=0", false},                  // one symmetry plane
      {2, 0, 1, "VX=0 VY=0 VZ=0", true},         // wall and pressure: both
      {2, 1, 1, "VY=0", true},                   // symmetry and pressure
  };
  for (const Case& k : cases) {
    const int n = node_at(m, k.x, k.y, k.z);
    ASSERT_NE(n, 0);
    EXPECT_EQ(velocity_of(m, n), k.velocity) << k.x << " " << k.y << " " << k.z;
    const auto p =
        std::find_if(m.pressure.begin(), m.pressure.end(), [&](const auto& l) { return l.node == n; });
    EXPECT_EQ(p != m.pressure.end(), k.pressure);
    if (p != m.pressure.end()) {
      EXPECT_EQ(p->value, 2.5);
    }
  }
  EXPECT_EQ(out.pressure_lines, 4);
  EXPECT_EQ(out.velocity_lines, static_cast<int>(m.velocity.size()));
}

// An outlet at x = 2 (tags 30, 60, 90, 120): the pressure and v = w = 0,
// unless the wall takes the node; its plane is found from its quadrangles,
// which must be one plane normal to an axis.
TEST(MeshgenText, AnOutletHasItsPressureAndNoTangentialVelocity) {
  GmshMesh mesh = two_cubes();
  mesh.faces["outlet"] = {{30, 60, 120, 90}};
  Conditions c;
  c.walls = {"bottom"};
  c.outlets = {{"outlet", 1.25}};
  const meshconv::MeshgenMesh m = read_back(meshgen_text(mesh, c).text);
  EXPECT_EQ(velocity_of(m, node_at(m, 2, 1, 1)), "VY=0 VZ=0");
  EXPECT_EQ(velocity_of(m, node_at(m, 2, 0, 1)), "VX=0 VY=0 VZ=0");  // on the wall too
  EXPECT_EQ(velocity_of(m, node_at(m, 1, 1, 1)), "");
  ASSERT_EQ(m.pressure.size(), 4u);
  for (const auto& p : m.pressure) EXPECT_EQ(p.value, 1.25);

  const struct {
    std::vector<std::array<std::size_t, 4>> quads;
    const char* message;
  } refused[] = {
      {{}, "--outlet outlet: the group has no quadrangles (a physical surface is needed)"},
      {{{30, 60, 120, 90}, {10, 20, 30, 60}}, "--outlet outlet: the group's faces are not in one plane"},
  };
  for (const auto& r : refused) {
    mesh.faces["outlet"] = r.quads;
    try {
      meshgen_text(mesh, c);
      ADD_FAILURE() << r.message;
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
  // The plane x = y across the first cube: its tangential velocity is no
  // pair of components.
  mesh.faces["outlet"] = {{10, 50, 110, 70}};
  try {
    meshgen_text(mesh, c);
    ADD_FAILURE() << "an oblique outlet was taken";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("not along x, y or z"), std::string::npos) << e.what();
  }
}

// A duct 0 < x < 2, 0 < y < 1, 0 < z < 1/2 of 2 × 4 × 2 cubes, node tag
// 1 + i + 3j + 15k at (i, j/4, k/4): the ends "in" (x = 0) and "out" (x = 2)
// with their quadrangles, the walls "walls" (y = 0, y = 1, z = 0) and the
// symmetry plane "top" (z = 1/2).
GmshMesh duct() {
  GmshMesh m;
  auto tag = [](int i, int j, int k) { return static_cast<std::size_t>(1 + i + 3 * j + 15 * k); };
  for (int k = 0; k <= 2; ++k)
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 2; ++i) m.nodes[tag(i, j, k)] = {double(i), j / 4.0, k / 4.0};
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 2; ++i)
        m.hexahedra.push_back({tag(i, j, k), tag(i + 1, j, k), tag(i + 1, j + 1, k), tag(i, j + 1, k),
                               tag(i, j, k + 1), tag(i + 1, j, k + 1), tag(i + 1, j + 1, k + 1),
                               tag(i, j + 1, k + 1)});
  for (const int i : {0, 2}) {
    const std::string name = i == 0 ? "in" : "out";
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 4; ++j)
        m.faces[name].push_back({tag(i, j, k), tag(i, j + 1, k), tag(i, j + 1, k + 1), tag(i, j, k + 1)});
  }
  for (const auto& [t, x] : m.nodes) {
    if (x[0] == 0.0) m.groups["in"].insert(t);
    if (x[0] == 2.0) m.groups["out"].insert(t);
    if (x[1] == 0.0 || x[1] == 1.0 || x[2] == 0.0) m.groups["walls"].insert(t);
    if (x[2] == 0.5) m.groups["top"].insert(t);
  }
  return m;
}

// The flux ∫ u·n dA through the quadrangles of `group` (squares of side
// 1/4 with the unit normal n) of the nodal velocities read back from the
// MESHGEN text: a square's integral of the bilinear u is its area times the
// mean of its corners.
double flux_read_back(const GmshMesh& mesh, const meshconv::MeshgenMesh& m, const std::string& group,
                      const std::array<double, 3>& n) {
  const std::map<std::size_t, int> number = meshgen_numbers(mesh);
  double q = 0.0;
  for (const auto& quad : mesh.faces.at(group))
    for (const std::size_t tag : quad)
      for (const auto& v : m.velocity)
        if (v.node == number.at(tag)) q += v.value * n[v.component - 1] / 4.0 / 16.0;
  return q;
}

// Either end of the duct as a flow-rate inlet of a power-law fluid: the
// velocity points into the duct, along x, and carries the flow rate given
// (to the 9 digits of the VND lines); the walls hold 0 and the symmetry
// plane does not (its rim is free of shear), where the profile peaks.
TEST(MeshgenText, AFlowRateInletCarriesItsFlowRateIntoTheDomain) {
  const GmshMesh mesh = duct();
  for (const char* end : {"in", "out"}) {
    SCOPED_TRACE(end);
    Conditions c;
    c.walls = {"walls"};
    c.symmetry = {{"top", 3}};
    c.velocity = {{end, 9.0, 9.0, 9.0}};  // the flow rate takes the node first
    c.flow_rates = {{end, 0.375}};
    c.power_law_index = 0.5;
    const Conversion out = meshgen_text(mesh, c);
    const meshconv::MeshgenMesh m = read_back(out.text);
    const double sign = std::string(end) == "in" ? 1.0 : -1.0, x = std::string(end) == "in" ? 0.0 : 2.0;
    EXPECT_NEAR(sign * flux_read_back(mesh, m, end, {1.0, 0.0, 0.0}), 0.375, 0.375 * 1e-8);
    ASSERT_EQ(out.inlets.size(), 1u);
    EXPECT_NEAR(out.inlets[0].area, 0.5, 1e-15);
    EXPECT_EQ(out.inlets[0].nodes, 15u);
    EXPECT_EQ(out.inlets[0].no_slip, 9u);  // the walls' nodes
    EXPECT_EQ(velocity_of(m, node_at(m, x, 0.0, 0.5)), "VX=0 VY=0 VZ=0");
    const auto speed = [&](double y, double z) {
      const std::string v = velocity_of(m, node_at(m, x, y, z));
      EXPECT_EQ(v.find("VY=0 VZ=0"), v.size() - 9) << v;
      return sign * std::stod(v.substr(3));
    };
    EXPECT_GT(speed(0.5, 0.5), speed(0.5, 0.25));
    EXPECT_GT(speed(0.5, 0.25), 0.0);
    EXPECT_NEAR(speed(0.25, 0.5), speed(0.75, 0.5), 1e-8);
    EXPECT_NEAR(out.inlets[0].peak, speed(0.5, 0.5), 1e-5);  // read back to 6 digits
  }
}

// The duct turned by 30° about z: the inlet's plane is normal to no axis,
// and its velocity is along its inward normal, carrying the flow rate. Its
// rim at z = 1/2 is on no group here: held at 0, as the walls are.
TEST(MeshgenText, AFlowRateInletMayFaceAnyDirection) {
  GmshMesh mesh = duct();
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  for (auto& [tag, x] : mesh.nodes) x = {c * x[0] - s * x[1], s * x[0] + c * x[1], x[2]};
  Conditions k;
  k.walls = {"walls"};
  k.flow_rates = {{"in", 0.375}};
  const meshconv::MeshgenMesh m = read_back(meshgen_text(mesh, k).text);
  EXPECT_NEAR(flux_read_back(mesh, m, "in", {c, s, 0.0}), 0.375, 0.375 * 1e-8);
  std::map<int, std::array<double, 3>> u;
  for (const auto& v : m.velocity) u[v.node][v.component - 1] = v.value;
  const std::map<std::size_t, int> number = meshgen_numbers(mesh);
  int moving = 0;
  for (const std::size_t tag : mesh.groups.at("in")) {
    const auto& v = u.at(number.at(tag));
    const double along = v[0] * c + v[1] * s;
    EXPECT_GE(along, 0.0);
    EXPECT_NEAR(v[0] * -s + v[1] * c, 0.0, 1e-8 * along);
    EXPECT_EQ(v[2], 0.0);
    moving += along > 0.0;
  }
  EXPECT_EQ(moving, 3);  // the nodes off the four walls
}

TEST(MeshgenText, AFlowRateInletItCannotSolveIsRefused) {
  struct Case {
    std::function<void(GmshMesh&, Conditions&)> change;
    const char* message;
  } cases[] = {
      {[](GmshMesh& m, Conditions&) { m.faces.erase("in"); },
       "--flow-rate in: the group has no quadrangles (a physical surface is needed)"},
      {[](GmshMesh& m, Conditions&) { m.faces["in"].push_back(m.faces["out"].front()); },
       "--flow-rate in: the group's faces are not in one plane"},
      // x = 1, inside the duct
      {[](GmshMesh& m, Conditions&) {
         m.faces["in"] = {{2, 5, 20, 17}};
       },
       "--flow-rate in: a quadrangle of the group is a face of 2 hexahedra, not of one: the group must lie "
       "on the "
       "mesh's boundary"},
      {[](GmshMesh& m, Conditions& c) {
         c.walls.clear();
         c.symmetry = {{"everything", 3}};
         for (const auto& [t, x] : m.nodes) m.groups["everything"].insert(t);
       },
       "--flow-rate in: the cross-section has no no-slip point: its developed flow is unbounded"},
  };
  for (const Case& k : cases) {
    GmshMesh mesh = duct();
    Conditions c;
    c.walls = {"walls"};
    c.flow_rates = {{"in", 1.0}};
    k.change(mesh, c);
    try {
      meshgen_text(mesh, c);
      ADD_FAILURE() << k.message;
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), k.message);
    }
  }
}

TEST(MeshgenText, AGroupTheMeshDoesNotHaveIsRefusedNamingThoseItHas) {
  Conditions c;
  c.walls = {"wals"};
  try {
    meshgen_text(two_cubes(), c);
    ADD_FAILURE() << "an unknown group was taken";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "--wall wals: the mesh has no physical group of that name (it has: bottom, front, inlet, "
              "outlet, top)");
  }
}

// The groups file lists a surface group's quadrangles on the boundary (in
// the MESHGEN file's numbers: tag 10 + 10·(i + 3j + 6k) is node
// 1 + i + 3j + 6k), and leaves out an interior quadrangle and the groups
// with none.
TEST(GroupsFile, TheBoundaryQuadranglesOfEachSurfaceGroup) {
  GmshMesh m = two_cubes();
  m.faces["inlet"] = {{10, 40, 100, 70}};
  m.faces["inlet and middle"] = {{20, 50, 110, 80}, {10, 40, 100, 70}};  // x = 1 is inside
  m.faces["inside"] = {{20, 50, 110, 80}};
  EXPECT_EQ(boundary::groups_file_text(surface_groups(m)),
            "uvwp boundary groups\n"
            "group inlet 1\n1 4 10 7\n"
            "group inlet_and_middle 1\n1 4 10 7\n");
}

TEST(CommandLine, AnOutletIsAGroupAndItsPressure) {
  const CommandLine c = parse_command_line({"--outlet", "exit=-1.5", "in.msh", "out.mgn"});
  ASSERT_EQ(c.conditions.outlets.size(), 1u);
  EXPECT_EQ(c.conditions.outlets[0].group, "exit");
  EXPECT_EQ(c.conditions.outlets[0].p, -1.5);
  EXPECT_TRUE(c.conditions.pressure.empty());
  EXPECT_THROW(parse_command_line({"--outlet", "exit", "in.msh", "out.mgn"}), UsageError);
}

// Every condition, given as "--name VALUE" and as "--name=VALUE", and the
// two files among the options.
TEST(CommandLine, ConditionsInBothFormsAndFiles) {
  const std::vector<std::pair<std::string, std::string>> given = {
      {"velocity", "inlet=1,0,-2.5e-1"}, {"wall", "walls"},          {"pressure", "outlet=0"},
      {"symmetry", "sides=z"},           {"outlet", "exit=-1.5"},    {"wall", "lid"},
      {"flow-rate", "feed=2.5e-3"},      {"power-law-index", "0.35"}};
  for (const bool joined : {false, true}) {
    std::vector<std::string> args = {"in.msh"};
    for (const auto& [name, value] : given) {
      if (joined) {
        args.push_back("--" + name + "=" + value);
      } else {
        args.push_back("--" + name);
        args.push_back(value);
      }
    }
    args.insert(args.begin() + 3, "--merge");
    args.push_back("out.mgn");
    SCOPED_TRACE(joined ? "--name=VALUE" : "--name VALUE");
    const CommandLine c = parse_command_line(args);
    ASSERT_EQ(c.conditions.velocity.size(), 1u);
    EXPECT_EQ(c.conditions.velocity[0].group, "inlet");
    EXPECT_EQ(c.conditions.velocity[0].u, 1.0);
    EXPECT_EQ(c.conditions.velocity[0].w, -0.25);
    EXPECT_EQ(c.conditions.walls, (std::vector<std::string>{"walls", "lid"}));
    ASSERT_EQ(c.conditions.pressure.size(), 1u);
    EXPECT_EQ(c.conditions.pressure[0].group, "outlet");
    EXPECT_EQ(c.conditions.pressure[0].p, 0.0);
    ASSERT_EQ(c.conditions.symmetry.size(), 1u);
    EXPECT_EQ(c.conditions.symmetry[0].axis, 3);
    ASSERT_EQ(c.conditions.outlets.size(), 1u);
    EXPECT_EQ(c.conditions.outlets[0].p, -1.5);
    ASSERT_EQ(c.conditions.flow_rates.size(), 1u);
    EXPECT_EQ(c.conditions.flow_rates[0].group, "feed");
    EXPECT_EQ(c.conditions.flow_rates[0].q, 2.5e-3);
    EXPECT_EQ(c.conditions.power_law_index, 0.35);
    EXPECT_TRUE(c.merge);
    EXPECT_FALSE(c.subdivide);
    EXPECT_EQ(c.gmsh_file, "in.msh");
    EXPECT_EQ(c.meshgen_file, "out.mgn");
  }
  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"-h"}).help);
  EXPECT_TRUE(parse_command_line({"--version"}).version);
  EXPECT_TRUE(parse_command_line({"--subdivide", "a.geo", "b.mgn"}).subdivide);
  EXPECT_EQ(parse_command_line({"a.geo", "b.mgn"}).scale, 1.0);
  EXPECT_EQ(parse_command_line({"--scale", "1e-3", "a.geo", "b.mgn"}).scale, 0.001);
}

TEST(CommandLine, RefusalsNameTheArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* words;
  } cases[] = {
      {{"--velocity", "inlet=1,0", "a", "b"}, "option --velocity inlet=1,0: expected NAME=U,V,W"},
      {{"--velocity=inlet", "a", "b"}, "option --velocity=inlet: expected NAME=U,V,W"},
      {{"--velocity", "inlet=1,,0", "a", "b"}, "option --velocity inlet=1,,0: a value is missing"},
      {{"--pressure", "o=x", "a", "b"}, "option --pressure o=x: 'x' is not a number"},
      {{"--outlet", "exit", "a", "b"}, "option --outlet exit: expected NAME=VALUE"},
      {{"--symmetry=s=w", "a", "b"}, "option --symmetry=s=w: the normal is x, y or z"},
      {{"--wall"}, "option --wall: a value is missing"},
      {{"--flow-rate", "feed=0", "a", "b"}, "option --flow-rate feed=0: the flow rate Q must be positive"},
      {{"--flow-rate", "feed", "a", "b"}, "option --flow-rate feed: expected NAME=Q"},
      {{"--power-law-index", "-1", "a", "b"},
       "option --power-law-index -1: the value must be a positive number"},
      {{"--wall", "--merge", "a", "b"}, "option --wall: a value is missing"},
      {{"--merge=yes", "a", "b"}, "option --merge=yes: --merge takes no value"},
      {{"--scale", "0", "a", "b"}, "option --scale 0: the value must be a positive number"},
      {{"--scale=-1e-3", "a", "b"}, "option --scale=-1e-3: the value must be a positive number"},
      {{"--frobnicate", "a", "b"}, "unknown option --frobnicate"},
      {{"-x", "a", "b"}, "unknown option -x"},
      {{"a"}, "the Gmsh file and the MESHGEN file to write are both needed"},
      {{"a", "b", "c"}, "more than two file names: c"},
  };
  for (const Case& c : cases) {
    try {
      parse_command_line(c.args);
      ADD_FAILURE() << c.args[0] << " was accepted";
    } catch (const UsageError& e) {
      EXPECT_STREQ(e.what(), c.words);
    }
  }
}

// The manual's option reference is the table's.
TEST(CommandLine, TheReferenceInDocIsTheTables) {
  const std::string expected = reference_text();
  EXPECT_TRUE(expected == read_file(uvwp::testing::source_path("doc/gmsh-options.md")))
      << "doc/gmsh-options.md differs from the table of options in src/gmshconv/command_line.cpp; it should "
         "read:\n"
      << expected;
}

// --- whole conversions with Debian's gmsh ------------------------------------

bool have_gmsh() { return uvwp::testing::run_shell("gmsh --version >/dev/null 2>&1") == 0; }

int shell(const std::string& cmd, const fs::path& dir, std::string* output = nullptr) {
  const fs::path log = dir / ".log";
  const int rc = uvwp::testing::run_shell("cd '" + dir.string() + "' && " + cmd + " > .log 2>&1");
  if (output) *output = read_file(log);
  return (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
}

const std::string kConditions =
    "--velocity inlet=1,0,0 --wall walls --pressure outlet=0 --symmetry symmetry=z";

std::string convert(const fs::path& dir, const std::string& gmsh_file, const std::string& out, int* status) {
  std::string log;
  *status = shell("'" + std::string(UVWP_GMSH_BINARY) + "' " + kConditions + " " + gmsh_file + " " + out, dir,
                  &log);
  return log;
}

// The input.dat nodes and elements (solver order) of a converted run.
struct DataMesh {
  std::vector<std::array<double, 3>> x;  // node n at [n - 1]
  std::vector<std::array<int, 8>> elements;
};
DataMesh data_mesh(const fs::path& file) {
  const std::vector<std::string> d = read_lines(file);
  DataMesh m;
  const int nnp = std::stoi(d.at(2).substr(0, 5)), nel = std::stoi(d.at(2).substr(5, 5));
  for (int n = 0; n < nnp; ++n) {
    const std::string& r = d.at(7 + n);
    m.x.push_back({std::stod(r.substr(8, 20)), std::stod(r.substr(28, 20)), std::stod(r.substr(48, 20))});
  }
  for (int e = 0; e < nel; ++e) {
    const std::string& r = d.at(7 + nnp + e);
    std::array<int, 8> nodes{};
    for (int k = 0; k < 8; ++k) nodes[k] = std::stoi(r.substr(7 + 7 * k, 7));
    m.elements.push_back(nodes);
  }
  return m;
}

// The smallest Jacobian determinant of the brick's map over its 8 corners and
// 27 points of the 3-point rule, from the solver's own shape functions.
double smallest_jacobian(const DataMesh& m) {
  Table1<double> P(20);
  Table2<double> DEL(3, 20);
  const double at[] = {-1.0, -0.7745966692, 0.0, 0.7745966692, 1.0};
  double smallest = 1e300;
  for (const auto& e : m.elements)
    for (double s : at)
      for (double t : at)
        for (double u : at) {
          element::brick_shape(s, t, u, P, DEL, 8);
          double J[3][3] = {};
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
              for (int k = 0; k < 8; ++k) J[i][j] += DEL(i + 1, k + 1) * m.x[e[k] - 1][j];
          const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                             J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                             J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
          smallest = std::min(smallest, det);
        }
  return smallest;
}

// ∫ u dA over the element faces that lie in the plane x = x0, with the nodal
// u of the Tecplot file and the 2 × 2 Gauss rule on each bilinear face.
double flow_rate(const DataMesh& m, const std::vector<double>& u, double x0) {
  static constexpr int faces[6][4] = {{1, 2, 6, 5}, {4, 3, 7, 8}, {1, 4, 8, 5},
                                      {2, 3, 7, 6}, {1, 2, 3, 4}, {5, 6, 7, 8}};
  const double g = 1.0 / std::sqrt(3.0);
  double q = 0.0;
  for (const auto& e : m.elements)
    for (const auto& f : faces) {
      int n[4];
      bool on = true;
      for (int k = 0; k < 4; ++k) {
        n[k] = e[f[k] - 1] - 1;
        on = on && std::abs(m.x[n[k]][0] - x0) < 1e-9;
      }
      if (!on) continue;
      for (double a : {-g, g})
        for (double b : {-g, g}) {
          const double N[4] = {(1 - a) * (1 - b) / 4, (1 + a) * (1 - b) / 4, (1 + a) * (1 + b) / 4,
                               (1 - a) * (1 + b) / 4};
          const double Na[4] = {-(1 - b) / 4, (1 - b) / 4, (1 + b) / 4, -(1 + b) / 4};
          const double Nb[4] = {-(1 - a) / 4, -(1 + a) / 4, (1 + a) / 4, (1 - a) / 4};
          double ta[3] = {}, tb[3] = {}, uu = 0.0;
          for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 3; ++c) {
              ta[c] += Na[k] * m.x[n[k]][c];
              tb[c] += Nb[k] * m.x[n[k]][c];
            }
            uu += N[k] * u[n[k]];
          }
          const double cx = ta[1] * tb[2] - ta[2] * tb[1], cy = ta[2] * tb[0] - ta[0] * tb[2],
                       cz = ta[0] * tb[1] - ta[1] * tb[0];
          q += uu * std::sqrt(cx * cx + cy * cy + cz * cz);
        }
    }
  return q;
}

// The first line of a that differs from b, "" when none does. The ASCII
// formats print coordinates to 16 digits: node lines agree to 1e-12.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " lines, not " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (a[i].rfind("ND", 0) == 0 && b[i].rfind("ND", 0) == 0) {
      std::istringstream x(a[i].substr(2)), y(b[i].substr(2));
      int nx = 0, ny = 0;
      double px[3] = {}, py[3] = {};
      x >> nx >> px[0] >> px[1] >> px[2];
      y >> ny >> py[0] >> py[1] >> py[2];
      bool close = nx == ny;
      for (int c = 0; c < 3; ++c) close = close && std::abs(px[c] - py[c]) < 1e-12;
      if (close) continue;
    }
    return a[i] + " | " + b[i];
  }
  return "";
}

TEST(GmshConversion, TheContractionInEveryFormatConvertsAlikeAndRunsConservingTheFlow) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  const std::string geo = "'" + uvwp::testing::source_path("examples/contraction.geo").string() + "'";
  std::vector<std::string> first;
  for (const char* format : {"msh22", "msh41"})
    for (const char* binary : {"", " -bin"}) {
      const std::string name = std::string(format) + (*binary ? "b" : "a");
      std::string log;
      ASSERT_EQ(
          shell("gmsh -3 " + geo + " -format " + format + binary + " -o " + name + ".msh", dir.path(), &log),
          0)
          << log;
      int status = -1;
      log = convert(dir.path(), name + ".msh", name + ".mgn", &status);
      ASSERT_EQ(status, 0) << name << ": " << log;
      EXPECT_NE(log.find("112 hexahedra"), std::string::npos) << log;
      const std::vector<std::string> text = read_lines(dir / (name + ".mgn"));
      if (first.empty()) first = text;
      EXPECT_EQ(first_difference(text, first), "") << name << " converts differently";
    }

  const uvwp::testing::RunResult r =
      uvwp::testing::run_program(dir.path(), "msh41b.mgn\n1\ninput.dat\n60\n10\n1\n3\n", "--steady=1e-14");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_NE(r.out.find("steady after step"), std::string::npos) << r.out.substr(r.out.size() - 500);

  const DataMesh m = data_mesh(dir / "input.dat");
  ASSERT_EQ(m.elements.size(), 112u);
  EXPECT_GT(smallest_jacobian(m), 0.0);
  const std::vector<std::string> tec = read_lines(dir / "tecpGraph.dat");
  std::vector<double> u;
  for (std::size_t n = 0; n < m.x.size(); ++n) u.push_back(std::stod(tec.at(6 + n).substr(60, 13)));
  const double in = flow_rate(m, u, -4.0), out = flow_rate(m, u, 4.0);
  EXPECT_GT(in, 0.5);
  EXPECT_NEAR(out / in, 1.0, 0.01) << "inlet " << in << ", outlet " << out;

  // The boundary report of the last step, with the groups of the groups
  // file: the named surfaces (the volume has no face), their areas, the flow
  // rates of the velocities integrated above (printed to 4 digits), none
  // through the walls and symmetry planes, and a positive pressure drop.
  const std::string res = read_file(dir / "res.txt");
  EXPECT_NE(res.find("(groups from the groups file msh41b.mgn.groups)"), std::string::npos);
  EXPECT_NE(res.find(" pressure drop from inlet to outlet:"), std::string::npos);
  const std::vector<std::string> csv = read_lines(dir / "report.csv");
  ASSERT_GE(csv.size(), 5u);
  // The columns after the step, the group and its kind; the wall shear (the
  // 7th and 8th) is empty but for walls.
  std::map<std::string, std::vector<std::string>> last;
  std::map<std::string, std::string> kind;
  for (std::size_t i = csv.size() - 4; i < csv.size(); ++i) {
    std::istringstream row(csv[i] + ",");
    std::string step, group, v;
    std::getline(row, step, ',');
    std::getline(row, group, ',');
    std::getline(row, kind[group], ',');
    while (std::getline(row, v, ',')) last[group].push_back(v);
  }
  ASSERT_EQ(last.size(), 4u) << csv.back();
  const std::map<std::string, std::string> kinds = {
      {"inlet", "inlet"}, {"outlet", "outlet"}, {"symmetry", "symmetry"}, {"walls", "wall"}};
  EXPECT_EQ(kind, kinds);
  const std::map<std::string, double> area = {
      {"inlet", 2.0}, {"outlet", 0.5}, {"symmetry", 2 * 20.0}, {"walls", 0.5 * 19.0}};
  for (const auto& [group, a] : area) {
    ASSERT_EQ(last[group].size(), 9u) << group;
    EXPECT_NEAR(std::stod(last[group][0]), a, 1e-9 * a) << group;
    EXPECT_EQ(last[group][6].empty(), group != "walls") << group;
  }
  const auto value = [&](const char* group, int k) {
    return std::stod(last[group][static_cast<std::size_t>(k)]);
  };
  // The flow rates are the fluxes of the bilinear velocity integrated above.
  EXPECT_NEAR(value("inlet", 1), -in, 2e-3 * in);
  EXPECT_NEAR(value("outlet", 1), out, 2e-3 * out);
  EXPECT_NEAR(value("walls", 1), 0.0, 1e-12);
  EXPECT_NEAR(value("symmetry", 1), 0.0, 1e-12);
  EXPECT_GT(value("inlet", 2) - value("outlet", 2), 0.0);

  // Every number of the report against the last VTK file's fields integrated
  // by tests/run/report_check.py, with VTK's own reader.
  std::string log;
  const std::string python = "/usr/bin/python3 '" + uvwp::testing::source_path("tests/run/").string();
  if (shell(python + "vtk_import.py'", dir.path(), &log) != 0) GTEST_SKIP() << log;
  EXPECT_EQ(shell(python + "report_check.py' . msh41b.mgn.groups", dir.path(), &log), 0) << log;
}

// The contraction's outlet as a bare pressure and as a parallel outflow:
// the axis speed over the outlet channel's last layers (x = 3, 3.5, 4) varies
// by 8 % with the bare pressure, which lets the flow leave at an angle, and
// stays fully developed with the outlet's v = 0.
TEST(GmshConversion, AParallelOutflowKeepsTheOutletChannelFullyDeveloped) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  std::string log;
  ASSERT_EQ(shell("gmsh -3 '" + uvwp::testing::source_path("examples/contraction.geo").string() +
                      "' -format msh41 -o c.msh",
                  dir.path(), &log),
            0)
      << log;
  double spread[2] = {};
  for (int outlet = 0; outlet < 2; ++outlet) {
    const std::string condition = outlet ? "--outlet outlet=0" : "--pressure outlet=0";
    ASSERT_EQ(
        shell("'" + std::string(UVWP_GMSH_BINARY) +
                  "' --velocity inlet=1,0,0 --wall walls --symmetry symmetry=z " + condition + " c.msh c.mgn",
              dir.path(), &log),
        0)
        << log;
    const uvwp::testing::RunResult r =
        uvwp::testing::run_program(dir.path(), "c.mgn\n1\ninput.dat\n60\n10\n1\n3\n", "--steady=1e-14");
    ASSERT_EQ(r.status, 0) << r.out;
    const DataMesh m = data_mesh(dir / "input.dat");
    const std::vector<std::string> tec = read_lines(dir / "tecpGraph.dat");
    double lo = 1e300, hi = -1e300;
    for (std::size_t n = 0; n < m.x.size(); ++n) {
      if (std::abs(m.x[n][1] - 2.0) > 1e-9 || m.x[n][0] < 2.9) continue;
      const double u = std::stod(tec.at(6 + n).substr(60, 13));
      lo = std::min(lo, u);
      hi = std::max(hi, u);
    }
    spread[outlet] = (hi - lo) / hi;
  }
  EXPECT_GT(spread[0], 0.05);
  EXPECT_LT(spread[1], 0.005);
}

// A flow-rate inlet on a half duct (1 × 1/2 of 8 × 4 bricks, a symmetry
// plane at z = 1/2, 2 long) of a power-law fluid of n = 1/2: the run carries
// the flow rate given in through the inlet (to the 5 digits of the Tecplot
// file), out through the outlet, and the axial speed stays as it came in
// (within 1 %): the profile is the fluid's developed flow.
TEST(GmshConversion, AFlowRateInletDeliversItsFlowRateFullyDeveloped) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  write_file(dir / "duct.geo",
             "Point(1) = {0, 0, 0}; Point(2) = {0, 1, 0}; Point(3) = {0, 1, 0.5}; Point(4) = {0, 0, 0.5};\n"
             "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
             "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
             "Transfinite Curve{1, 3} = 9; Transfinite Curve{2, 4} = 5; Transfinite Surface{1};\n"
             "Recombine Surface{1};\n"
             "a[] = Extrude {2, 0, 0} { Surface{1}; Layers{8}; Recombine; };\n"
             "Physical Surface(\"inlet\") = {1};\nPhysical Surface(\"outlet\") = {a[0]};\n"
             "Physical Surface(\"walls\") = {a[2], a[3], a[5]};\nPhysical Surface(\"symmetry\") = {a[4]};\n"
             "Physical Volume(\"fluid\") = {a[1]};\n");
  std::string log;
  ASSERT_EQ(shell("'" + std::string(UVWP_GMSH_BINARY) +
                      "' --flow-rate inlet=0.3 --power-law-index 0.5 --wall walls --symmetry symmetry=z "
                      "--outlet outlet=0 duct.geo duct.mgn",
                  dir.path(), &log),
            0)
      << log;
  EXPECT_NE(
      log.find("inlet: the developed profile of power-law index 0.5 carrying 0.3 through an area of 0.5 "
               "(mean speed 0.6, peak "),
      std::string::npos)
      << log;
  const uvwp::testing::RunResult r = uvwp::testing::run_program(
      dir.path(), "",
      "--mesh duct.mgn --scale 1 --data input.dat --steps 20 --dt 10 --alpha 1 --scheme 3"
      " --steady=1e-10 --nprint 100 --material K=1,n=0.5,rho=1");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_NE(r.out.find("steady after step"), std::string::npos);
  const DataMesh m = data_mesh(dir / "input.dat");
  const std::vector<std::string> tec = read_lines(dir / "tecpGraph.dat");
  std::vector<double> u;
  for (std::size_t n = 0; n < m.x.size(); ++n) u.push_back(std::stod(tec.at(6 + n).substr(60, 13)));
  EXPECT_NEAR(flow_rate(m, u, 0.0), 0.3, 2e-5);
  EXPECT_NEAR(flow_rate(m, u, 2.0), 0.3, 3e-3);
  const auto speed = [&](double x, double y, double z) {
    for (std::size_t n = 0; n < m.x.size(); ++n)
      if (std::abs(m.x[n][0] - x) + std::abs(m.x[n][1] - y) + std::abs(m.x[n][2] - z) < 1e-9) return u[n];
    ADD_FAILURE() << "no node at " << x << ", " << y << ", " << z;
    return 0.0;
  };
  for (const auto& [y, z] : {std::pair{0.5, 0.5}, std::pair{0.25, 0.25}, std::pair{0.125, 0.5}}) {
    const double in = speed(0.0, y, z);
    EXPECT_GT(in, 0.1);
    for (const double x : {1.0, 2.0})
      EXPECT_NEAR(speed(x, y, z) / in, 1.0, 0.01) << x << ", " << y << ", " << z;
  }
}

// Meshes of other volume elements through --subdivide: a tetrahedral box
// (as a mesh file, and as its .geo meshed by the converter) and a duct of
// hexahedra, tetrahedra with pyramids, and prisms. Every brick has positive
// Jacobians, and a run carries the inlet's flow to the outlet to 1 %.
TEST(GmshSubdivision, EveryVolumeMeshConvertsAndConservesTheFlow) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  write_file(dir / "box.geo",
             "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 4, 1, 1};\nMesh.MeshSizeMax = 0.5;\n"
             "Physical Surface(\"inlet\") = {1};\nPhysical Surface(\"outlet\") = {2};\n"
             "Physical Surface(\"walls\") = {3, 4, 5, 6};\nPhysical Volume(\"fluid\") = {1};\n");
  write_file(
      dir / "mixed.geo",
      "h = 0.5;\n"
      "Point(1) = {0, 0, 0, h}; Point(2) = {0, 1, 0, h}; Point(3) = {0, 1, 1, h}; Point(4) = {0, 0, 1, h};\n"
      "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
      "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
      "Transfinite Curve{1, 2, 3, 4} = 3; Transfinite Surface{1}; Recombine Surface{1};\n"
      "a[] = Extrude {1, 0, 0} { Surface{1}; Layers{2}; Recombine; };\n"
      "b[] = Extrude {2, 0, 0} { Surface{a[0]}; };\n"
      "c[] = Extrude {1, 0, 0} { Surface{b[0]}; Layers{2}; Recombine; };\n"
      "Physical Surface(\"inlet\") = {1};\nPhysical Surface(\"outlet\") = {c[0]};\n"
      "Physical Surface(\"walls\") = {a[2], a[3], a[4], a[5], b[2], b[3], b[4], b[5], c[2], c[3], c[4], "
      "c[5]};\n"
      "Physical Volume(\"fluid\") = {a[1], b[1], c[1]};\n");
  std::string log;
  ASSERT_EQ(shell("gmsh -3 box.geo -format msh41 -o box.msh && gmsh -3 mixed.geo -format msh22 -o mixed.msh",
                  dir.path(), &log),
            0)
      << log;
  // The bricks that the pyramids give are far from cubes: on this coarse
  // duct the outlet carries 3.8 % less than the inlet (2.2 % with half the
  // spacing; without the pyramids' region, 1 %).
  struct Case {
    const char* file;
    std::vector<const char*> said;
    double flow_tolerance;
  } cases[] = {
      {"box.msh", {"box.msh: subdivided ", " of type Tetrahedron 4 into "}, 0.01},
      {"box.geo", {"box.geo: the geometry meshed in 3D\n", "box.geo: subdivided "}, 0.01},
      {"mixed.msh",
       {"of type Tetrahedron 4", "of type Hexahedron 8", "of type Prism 6", "of type Pyramid 5",
        " hexahedra\n"},
       0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir run;
    fs::copy_file(dir / c.file, run / c.file);
    const int status = shell("'" + std::string(UVWP_GMSH_BINARY) +
                                 "' --velocity inlet=1,0,0 --wall walls --pressure outlet=0 --subdivide " +
                                 c.file + " duct.mgn",
                             run.path(), &log);
    ASSERT_EQ(status, 0) << log;
    for (const char* words : c.said) EXPECT_NE(log.find(words), std::string::npos) << words << "\n" << log;
    const uvwp::testing::RunResult r = uvwp::testing::run_program(
        run.path(), "",
        "--mesh duct.mgn --scale 1 --data input.dat --steps 20 --dt 10 --alpha 1 --scheme 3"
        " --steady=1e-10 --nprint 100");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_NE(r.out.find("steady after step"), std::string::npos);
    const DataMesh m = data_mesh(run / "input.dat");
    EXPECT_GT(smallest_jacobian(m), 0.0);
    const std::vector<std::string> tec = read_lines(run / "tecpGraph.dat");
    std::vector<double> u;
    for (std::size_t n = 0; n < m.x.size(); ++n) u.push_back(std::stod(tec.at(6 + n).substr(60, 13)));
    const double in = flow_rate(m, u, 0.0), out = flow_rate(m, u, 4.0);
    EXPECT_GT(in, 0.3);
    EXPECT_NEAR(out / in, 1.0, c.flow_tolerance) << "inlet " << in << ", outlet " << out;
  }
}

TEST(GmshConversion, MeshesItCannotTakeAreRefusedInWords) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  // A unit square extruded: meshed with triangles it gives prisms, with
  // layers left out tetrahedra, and meshed in 2D no volume at all.
  const std::string square =
      "Point(1) = {0, 0, 0, 0.5}; Point(2) = {1, 0, 0, 0.5}; Point(3) = {1, 1, 0, 0.5}; Point(4) = {0, 1, 0, "
      "0.5};\n"
      "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
      "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n";
  write_file(dir / "prisms.geo",
             square +
                 "v[] = Extrude {0, 0, 1} { Surface{1}; Layers{2}; Recombine; };\n"
                 "Physical Surface(\"inlet\") = {1}; Physical Volume(\"fluid\") = {v[1]};\n");
  write_file(dir / "tets.geo",
             square +
                 "v[] = Extrude {0, 0, 1} { Surface{1}; };\n"
                 "Physical Surface(\"inlet\") = {1}; Physical Volume(\"fluid\") = {v[1]};\n");
  write_file(dir / "flat.geo", square + "Physical Surface(\"inlet\") = {1};\n");
  write_file(dir / "garbage.msh", "$MeshFormat\nnot a mesh\n");
  struct Case {
    const char* make;
    const char* file;
    const char* message;
  } cases[] = {
      {"gmsh -3 prisms.geo -format msh41 -o prisms.msh", "prisms.msh",
       "prisms.msh has volume elements other than 8-node hexahedra: 28 of type Prism 6; only 8-node "
       "hexahedra "
       "can be converted, and --subdivide turns tetrahedra, prisms and pyramids into them"},
      {"gmsh -3 tets.geo -format msh22 -o tets.msh", "tets.msh",
       "of type Tetrahedron 4; only 8-node hexahedra"},
      {"true", "tets.geo", "tets.geo has volume elements other than 8-node hexahedra:"},
      {"gmsh -2 flat.geo -format msh41 -o flat.msh", "flat.msh",
       "flat.msh holds a mesh of dimension 2 and no volume elements: mesh its volume in 3D (gmsh -3)"},
      {"true", "flat.geo", "flat.geo holds no mesh, and its geometry has no volume to mesh in 3D"},
      {"true", "garbage.msh", "Gmsh cannot read garbage.msh"},
      {"true", "missing.msh", "cannot open the Gmsh file missing.msh"},
  };
  for (const Case& c : cases) {
    std::string log;
    ASSERT_EQ(shell(c.make, dir.path(), &log), 0) << log;
    int status = -1;
    log = convert(dir.path(), c.file, "out.mgn", &status);
    EXPECT_EQ(status, 1) << c.file;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.file << ": " << log;
    EXPECT_FALSE(fs::exists(dir / "out.mgn")) << c.file;
  }

  // A group that is not in the mesh: refused, and an earlier output stays.
  std::string log;
  ASSERT_EQ(shell("gmsh -3 '" + uvwp::testing::source_path("examples/contraction.geo").string() +
                      "' -format msh41 -o c.msh",
                  dir.path(), &log),
            0)
      << log;
  write_file(dir / "out.mgn", "earlier");
  const int status =
      shell("'" + std::string(UVWP_GMSH_BINARY) + "' --wall wals c.msh out.mgn", dir.path(), &log);
  EXPECT_EQ(status, 1);
  EXPECT_NE(
      log.find("uvwp-gmsh: --wall wals: the mesh has no physical group of that name (it has: fluid, inlet, "
               "outlet, symmetry, walls)"),
      std::string::npos)
      << log;
  EXPECT_EQ(read_file(dir / "out.mgn"), "earlier");
}

// The nodes of a MESHGEN file by number, and its other lines.
struct MeshgenLines {
  std::map<int, std::array<double, 3>> nodes;
  std::vector<std::string> others;
};
MeshgenLines meshgen_lines(const fs::path& file) {
  MeshgenLines m;
  for (const std::string& line : read_lines(file)) {
    std::istringstream in(line);
    std::string key;
    int n = 0;
    std::array<double, 3> x{};
    if (in >> key >> n >> x[0] >> x[1] >> x[2] && key == "ND")
      m.nodes[n] = x;
    else
      m.others.push_back(line);
  }
  return m;
}

// A geometry drawn in mm whose Mesh.ScalingFactor = 0.001 converts to the
// unscaled conversion's coordinates times 0.001, with the same elements and
// conditions; so does the unscaled one with --scale 0.001 (to the byte), and
// the mesh Gmsh saves from the scaled geometry, whose coordinates Gmsh has
// scaled already. --scale applies after the file's factor. A factor that is
// not positive, and a product beyond a double, are refused in words.
TEST(GmshConversion, MeshScalingFactorAndScaleMultiplyTheCoordinates) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  const std::string box =
      "Point(1) = {0, 0, 0}; Point(2) = {30, 0, 0}; Point(3) = {30, 10, 0}; Point(4) = {0, 10, 0};\n"
      "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
      "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
      "Transfinite Curve{1, 3} = 4; Transfinite Curve{2, 4} = 3; Transfinite Surface{1}; Recombine "
      "Surface{1};\n"
      "v[] = Extrude {0, 0, 5} { Surface{1}; Layers{2}; Recombine; };\n"
      "Physical Surface(\"inlet\") = {v[5]}; Physical Surface(\"outlet\") = {v[3]};\n"
      "Physical Surface(\"walls\") = {v[2], v[4]}; Physical Surface(\"symmetry\") = {1, v[0]};\n"
      "Physical Volume(\"fluid\") = {v[1]};\n";
  write_file(dir / "mm.geo", box);
  write_file(dir / "scaled.geo", box + "Mesh.ScalingFactor = 0.001;\n");
  write_file(dir / "zero.geo", box + "Mesh.ScalingFactor = 0;\n");
  std::string log;
  ASSERT_EQ(shell("gmsh -3 scaled.geo -format msh41 -o saved.msh", dir.path(), &log), 0) << log;
  const std::string program = "'" + std::string(UVWP_GMSH_BINARY) + "' " + kConditions + " ";
  struct Run {
    const char* args;
    const char* out;
    const char* said;  // on the console; none: no word of scaling
  } runs[] = {
      {"mm.geo", "mm.mgn", nullptr},
      {"scaled.geo", "scaled.mgn",
       "scaled.geo: the coordinates multiplied by its Mesh.ScalingFactor 0.001\n"},
      {"--scale 0.001 mm.geo", "option.mgn", "mm.geo: the coordinates multiplied by --scale 0.001\n"},
      {"saved.msh", "saved.mgn", nullptr},
      {"--scale=1000 scaled.geo", "back.mgn",
       "scaled.geo: the coordinates multiplied by its Mesh.ScalingFactor 0.001 and by --scale 1000\n"},
  };
  for (const Run& r : runs) {
    ASSERT_EQ(shell(program + r.args + " " + r.out, dir.path(), &log), 0) << r.args << ": " << log;
    EXPECT_EQ(log.find(r.said ? r.said : "multiplied") != std::string::npos, r.said != nullptr)
        << r.args << ": " << log;
  }
  const MeshgenLines mm = meshgen_lines(dir / "mm.mgn");
  ASSERT_EQ(mm.nodes.size(), 36u);
  for (const char* file : {"scaled.mgn", "saved.mgn", "back.mgn"}) {
    SCOPED_TRACE(file);
    const MeshgenLines m = meshgen_lines(dir / file);
    EXPECT_EQ(m.others, mm.others);
    ASSERT_EQ(m.nodes.size(), mm.nodes.size());
    const double factor = std::string(file) == "back.mgn" ? 1.0 : 0.001;
    double largest = 0.0;
    for (const auto& [n, x] : mm.nodes)
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(m.nodes.at(n)[c], factor * x[c], 1e-14 * factor * 30) << "node " << n;
        largest = std::max(largest, m.nodes.at(n)[c]);
      }
    EXPECT_NEAR(largest, factor * 30, 1e-14 * factor * 30);
  }
  EXPECT_EQ(read_file(dir / "option.mgn"), read_file(dir / "scaled.mgn"));

  struct Refusal {
    const char* args;
    const char* words;
  } refusals[] = {
      {"zero.geo",
       "uvwp-gmsh: zero.geo sets Mesh.ScalingFactor = 0: a scaling factor must be a positive number"},
      {"--scale 1e307 mm.geo", "uvwp-gmsh: mm.geo: node "},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(shell(program + r.args + " out.mgn", dir.path(), &log), 1) << r.args << ": " << log;
    EXPECT_NE(log.find(r.words), std::string::npos) << r.args << ": " << log;
    EXPECT_FALSE(fs::exists(dir / "out.mgn")) << r.args;
  }
  EXPECT_NE(log.find("scaled by 1e+307 has a coordinate of inf, beyond the range of the coordinates"),
            std::string::npos)
      << log;
}

// Two boxes meshed apart (no Coherence): refused naming the 16 nodes of the
// interface; with --merge converted and run, and the plug flow u = 1 of the
// inlet reaches the outlet through both boxes.
TEST(GmshConversion, BoxesMeshedApartAreRefusedOrMergedAndThenCarryTheFlow) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  write_file(
      dir / "two.geo",
      "SetFactory(\"OpenCASCADE\");\n"
      "Box(1) = {0, 0, 0, 1, 1, 1}; Box(2) = {1, 0, 0, 1, 1, 1};\n"
      "Transfinite Curve{:} = 4; Transfinite Surface{:}; Recombine Surface{:}; Transfinite Volume{:};\n"
      "Physical Surface(\"inlet\") = {1}; Physical Surface(\"outlet\") = {8};\n"
      "Physical Surface(\"sidey\") = {3, 4, 9, 10}; Physical Surface(\"sidez\") = {5, 6, 11, 12};\n"
      "Physical Volume(\"fluid\") = {1, 2};\n");
  std::string log;
  ASSERT_EQ(shell("gmsh -3 two.geo -format msh41 -o two.msh", dir.path(), &log), 0) << log;
  const std::string convert = "'" + std::string(UVWP_GMSH_BINARY) +
                              "' --velocity inlet=1,0,0 --pressure outlet=0 --symmetry sidey=y "
                              "--symmetry sidez=z two.msh two.mgn";
  EXPECT_EQ(shell(convert, dir.path(), &log), 1) << log;
  EXPECT_NE(log.find("uvwp-gmsh: two.msh: 16 nodes stand where another node stands"), std::string::npos)
      << log;
  EXPECT_NE(log.find("merge them in Gmsh (Coherence) before saving the mesh, or convert with --merge"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(dir / "two.mgn"));

  ASSERT_EQ(shell(convert.substr(0, convert.size() - 15) + " --merge two.msh two.mgn", dir.path(), &log), 0)
      << log;
  EXPECT_NE(log.find("two.mgn: 112 nodes, 54 hexahedra (16 coincident nodes merged)"), std::string::npos)
      << log;
  const uvwp::testing::RunResult r =
      uvwp::testing::run_program(dir.path(), "two.mgn\n1\ninput.dat\n60\n10\n1\n3\n", "--steady=1e-12");
  ASSERT_EQ(r.status, 0) << r.out;
  const DataMesh m = data_mesh(dir / "input.dat");
  const std::vector<std::string> tec = read_lines(dir / "tecpGraph.dat");
  double smallest = 1e300;
  for (std::size_t n = 0; n < m.x.size(); ++n)
    smallest = std::min(smallest, std::stod(tec.at(6 + n).substr(60, 13)));
  EXPECT_NEAR(smallest, 1.0, 1e-6) << "the second box does not carry the flow";
}

// Files that crash the Gmsh library, made by a small mutation fuzz run of
// two meshes of one cube, and node tags the library takes but cannot mean:
// each refused in words, exit 1, no output.
TEST(GmshConversion, DamagedFilesAreRefusedInWordsAndNeverEndTheConverterBySignal) {
  struct Case {
    const char* file;
    const char* words;
    const char* or_words = nullptr;  // where the library may read the damage without failing
  } cases[] = {
      {"crashing/element_node_tag_2to64_minus_1.msh", "the Gmsh library failed on it (Segmentation fault)"},
      {"crashing/entity_coordinate_and_extra_node.msh", "the Gmsh library failed on it (Segmentation fault)"},
      {"crashing/entity_line_repeated.msh", "the Gmsh library failed on it (Aborted)",
       "hexahedron 1 is tangled or degenerate"},
      {"crashing/negative_entity_tag.msh", "the Gmsh library failed on it (Segmentation fault)"},
      {"crashing/physical_dimension_and_node_lost.msh", "the Gmsh library failed on it (Segmentation fault)"},
      {"node_tag_twice.msh",
       "node tag 7 is given twice, at (1, 1, 1) and at (0, 1, 1); every node needs a tag of its own"},
      {"node_tag_2to63.msh",
       "hexahedron 1: node tag 9223372036854775808: beyond the largest tag Gmsh's files hold (2^63 - 1)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path in = uvwp::testing::source_path(std::string("tests/gmshconv/") + c.file);
    const std::string command = "'" + std::string(UVWP_GMSH_BINARY) + "' '" + in.string() + "' out.mgn";
    const int rc =
        uvwp::testing::run_shell("cd '" + dir.path().string() + "' && " + command + " > .log 2>&1");
    const std::string log = read_file(dir / ".log");
    ASSERT_TRUE(WIFEXITED(rc)) << c.file << " ended by a signal";
    EXPECT_EQ(WEXITSTATUS(rc), 1) << c.file << ": " << log;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator ends the library's faults its own way (an
    // exit status, or no fault at all): the refusal is in words all the same.
    const bool exact = std::string(c.file).rfind("crashing/", 0) != 0;
#else
    const bool exact = true;
#endif
    if (exact) {
      EXPECT_TRUE(log.find(c.words) != std::string::npos ||
                  (c.or_words && log.find(c.or_words) != std::string::npos))
          << c.file << ": " << log;
    }
    EXPECT_EQ(log.rfind("uvwp-gmsh: ", 0), 0u) << c.file << ": " << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.file << ": " << log;
    EXPECT_FALSE(fs::exists(dir / "out.mgn")) << c.file;
  }
}

}  // namespace
}  // namespace uvwp::gmshconv
