// uvwp-gmsh with 27-node hexahedra: the MESHGEN text of a duct of 27-node
// bricks read back by the converter (node order, mirrored and tangled
// bricks, conditions on the mid nodes, pressures on the corners only, the
// groups file, a flow-rate inlet against the exact slit profile), and whole
// conversions of meshes that Debian's gmsh makes.
#include <gmsh.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/groups_file.hpp"
#include "element/hex27.hpp"
#include "gmshconv/hex27_orientation.hpp"
#include "gmshconv/meshgen_writer.hpp"
#include "gmshconv/surface_groups.hpp"
#include "meshconv/coincident_nodes.hpp"
#include "meshconv/mesh_files.hpp"
#include "meshconv/meshgen_file.hpp"
#include "meshconv/uniform_refinement.hpp"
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

// A duct 0 < x < 2, 0 < y < 1, 0 < z < 1/2 of 2 × 4 × 2 27-node bricks on
// the lattice (I/2, J/8, K/8), I = 0..4, J = 0..8, K = 0..4, node tag
// 5 + 3·(I + 5J + 45K) (so MESHGEN node 1 + I + 5J + 45K). The ends "in"
// (x = 0) and "out" (x = 2) have their 9-node quadrangles; "walls" is
// y = 0 and y = 1, "floor" z = 0 and "top" z = 1/2. With `mirrored` each
// brick's nodes are given with r and s exchanged: a negative volume.
std::size_t tag_at(int I, int J, int K) { return static_cast<std::size_t>(5 + 3 * (I + 5 * J + 45 * K)); }
int number_at(int I, int J, int K) { return 1 + I + 5 * J + 45 * K; }

GmshMesh duct27(bool mirrored = false) {
  GmshMesh m;
  for (int K = 0; K <= 4; ++K)
    for (int J = 0; J <= 8; ++J)
      for (int I = 0; I <= 4; ++I) m.nodes[tag_at(I, J, K)] = {I / 2.0, J / 8.0, K / 8.0};
  for (int bk = 0; bk < 2; ++bk)
    for (int bj = 0; bj < 4; ++bj)
      for (int bi = 0; bi < 2; ++bi) {
        std::array<std::size_t, 27> h{};
        for (int a = 0; a < 27; ++a) {
          auto xi = element::kHex27Natural[static_cast<std::size_t>(a)];
          if (mirrored) std::swap(xi[0], xi[1]);
          h[static_cast<std::size_t>(a)] = tag_at(2 * bi + 1 + xi[0], 2 * bj + 1 + xi[1], 2 * bk + 1 + xi[2]);
        }
        m.hexahedra27.push_back(h);
      }
  // A 9-node quadrangle's points at the parameters (p, q): the corners, the
  // mid-edge nodes, the centre.
  static constexpr int kQuad9[9][2] = {{-1, -1}, {1, -1}, {1, 1},  {-1, 1}, {0, -1},
                                       {1, 0},   {0, 1},  {-1, 0}, {0, 0}};
  for (const int I : {0, 4})
    for (int bk = 0; bk < 2; ++bk)
      for (int bj = 0; bj < 4; ++bj) {
        std::array<std::size_t, 9> q{};
        for (int a = 0; a < 9; ++a) q[a] = tag_at(I, 2 * bj + 1 + kQuad9[a][0], 2 * bk + 1 + kQuad9[a][1]);
        m.faces9[I == 0 ? "in" : "out"].push_back(q);
      }
  for (const auto& [t, x] : m.nodes) {
    if (x[0] == 0.0) m.groups["in"].insert(t);
    if (x[0] == 2.0) m.groups["out"].insert(t);
    if (x[1] == 0.0 || x[1] == 1.0) m.groups["walls"].insert(t);
    if (x[2] == 0.0) m.groups["floor"].insert(t);
    if (x[2] == 0.5) m.groups["top"].insert(t);
  }
  return m;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gmsh's own local coordinates of its 27-node hexahedron are the order the
// orientation uses.
TEST(Hex27Orientation, TheNodeOrderIsGmshs) {
  gmsh::initialize(0, nullptr, false);
  gmsh::option::setNumber("General.Terminal", 0);
  std::string name;
  int dim = 0, order = 0, nodes = 0, primary = 0;
  std::vector<double> local;
  gmsh::model::mesh::getElementProperties(12, name, dim, order, nodes, local, primary);
  gmsh::finalize();
  ASSERT_EQ(nodes, kHex27);
  for (int a = 0; a < kHex27; ++a)
    for (int q = 0; q < 3; ++q) EXPECT_EQ(local[3 * a + q], kGmshHex27Natural[a][q]) << a << " " << q;
}

// Each EL line holds its brick's 27 MESHGEN numbers in Gmsh's order; bricks
// given mirrored are turned round to the same lines, a tangled one and one
// that names a node twice are refused.
TEST(MeshgenText27, ReadsBackAsTwentySevenNodeBricksAndTurnsMirroredOnes) {
  const Conversion c = meshgen_text(duct27(), {});
  EXPECT_EQ(c.nodes, 5 * 9 * 5);
  EXPECT_EQ(c.hexahedra, 16);
  EXPECT_EQ(c.reoriented, 0);
  const meshconv::MeshgenMesh m = read_back(c.text);
  EXPECT_EQ(m.ncn, 27);
  EXPECT_TRUE(m.elements.empty());
  ASSERT_EQ(m.bricks27.size(), 16u);
  for (int a = 0; a < 27; ++a) {
    const auto& xi = element::kHex27Natural[static_cast<std::size_t>(a)];
    EXPECT_EQ(m.bricks27[0].nodes[static_cast<std::size_t>(a)], number_at(1 + xi[0], 1 + xi[1], 1 + xi[2]))
        << "node " << a;
  }
  const Conversion turned = meshgen_text(duct27(true), {});
  EXPECT_EQ(turned.reoriented, 16);
  EXPECT_EQ(turned.text, c.text);

  struct Case {
    int a, b;  // nodes of brick 2 exchanged, or b < 0: node a made node 0
    const char* message;
  } cases[] = {
      {0, 1,
       "hexahedron 2 is tangled or degenerate: the Jacobian of its 27-node map is not of one sign at its "
       "nodes "
       "and Gauss points"},
      {8, 16, "hexahedron 2 is tangled or degenerate"},  // two mid-edge nodes
      {26, -1, "hexahedron 2 names node "},
  };
  for (const Case& k : cases) {
    GmshMesh mesh = duct27();
    auto& h = mesh.hexahedra27[1];
    if (k.b < 0)
      h[k.a] = h[0];
    else
      std::swap(h[k.a], h[k.b]);
    try {
      meshgen_text(mesh, {});
      ADD_FAILURE() << k.message;
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(k.message, 0), 0u) << e.what();
    }
  }
}

// Velocity conditions on every node of a group (corners, mid-edge and
// mid-face nodes), the pressure on the corners alone; the MESHGEN text then
// converts into a data file of ncn = 27.
TEST(MeshgenText27, ConditionsCoverTheMidNodesAndPressuresOnlyTheCorners) {
  Conditions c;
  c.walls = {"walls", "floor"};
  c.velocity = {{"in", 1.0, 0.0, 0.0}};
  c.symmetry = {{"top", 3}};
  c.outlets = {{"out", 2.5}};
  const Conversion out = meshgen_text(duct27(), c);
  const meshconv::MeshgenMesh m = read_back(out.text);
  struct Point {
    int I, J, K;
    const char* velocity;
    bool pressure;
  } points[] = {
      {4, 4, 2, "VY=0 VZ=0", true},        // a corner of the outlet
      {4, 3, 2, "VY=0 VZ=0", false},       // a mid-edge node of it
      {4, 3, 1, "VY=0 VZ=0", false},       // a face centre of it
      {4, 0, 1, "VX=0 VY=0 VZ=0", false},  // on its rim, on a wall
      {4, 0, 2, "VX=0 VY=0 VZ=0", true},   // a corner there
      {0, 3, 1, "VX=1 VY=0 VZ=0", false},  // a face centre of the inlet
      {1, 0, 1, "VX=0 VY=0 VZ=0", false},  // a face centre of a wall
      {1, 3, 4, "VZ=0", false},            // one of the symmetry plane
      {1, 3, 3, "", false},                // a brick's centre
      {3, 8, 4, "VX=0 VY=0 VZ=0", false},  // a mid-edge node on a wall and the top
  };
  std::set<int> pressure;
  for (const auto& p : m.pressure) {
    pressure.insert(p.node);
    EXPECT_EQ(p.value, 2.5);
  }
  for (const Point& p : points) {
    SCOPED_TRACE(std::to_string(p.I) + " " + std::to_string(p.J) + " " + std::to_string(p.K));
    EXPECT_EQ(velocity_of(m, number_at(p.I, p.J, p.K)), p.velocity);
    EXPECT_EQ(pressure.count(number_at(p.I, p.J, p.K)), p.pressure ? 1u : 0u);
  }
  // The outlet's 5 × 3 corners, and on every node of it (9 × 5) two or
  // three velocity conditions.
  EXPECT_EQ(out.pressure_lines, 15);
  for (int n : pressure) {
    const int J = (n - 1) / 5 % 9, K = (n - 1) / 45;
    EXPECT_TRUE(J % 2 == 0 && K % 2 == 0) << n;
  }
  for (int K = 0; K <= 4; ++K)
    for (int J = 0; J <= 8; ++J) {
      const std::string v = velocity_of(m, number_at(4, J, K));
      EXPECT_TRUE(v == "VY=0 VZ=0" || v == "VX=0 VY=0 VZ=0") << J << " " << K << ": " << v;
    }

  const std::vector<std::string> data = lines_of(meshconv::data_file_text(m, 1.0, "duct"));
  ASSERT_GT(data.size(), 7u + 225u + 32u);
  EXPECT_EQ(data[1], "   27    3");
  EXPECT_EQ(data[2].substr(0, 10), "  225   16");
}

// The groups file keeps each 9-node face by its 4 corners, and the
// converter's reader finds them among the boundary faces of the bricks
// read back.
TEST(GroupsFile27, TheFacesOfTheGroupsByTheirCorners) {
  const GmshMesh mesh = duct27();
  const std::string text = boundary::groups_file_text(surface_groups(mesh));
  EXPECT_EQ(text.rfind("uvwp boundary groups\ngroup in 8\n1 11 101 91\n", 0), 0u) << text;
  const meshconv::MeshgenMesh m = read_back(meshgen_text(mesh, {}).text);
  std::istringstream in(text);
  const auto groups = boundary::read_groups_file(in, "duct.groups", meshconv::meshgen_boundary_faces(m));
  ASSERT_EQ(groups.size(), 2u);
  for (const auto& g : groups) {
    EXPECT_EQ(g.faces.size(), 8u) << g.name;
    for (const auto& f : g.faces)
      for (int n : f) EXPECT_EQ((n - 1) % 5 % 2 + (n - 1) / 5 % 9 % 2 + (n - 1) / 45 % 2, 0) << n;
  }
  // Refined by uvwp they are not: their mid nodes would be lost.
  EXPECT_THROW(meshconv::refine_uniformly(m, groups), meshconv::Refusal);
}

// Simpson's rule on each square 9-node face of the duct's ends (exact for
// the biquadratic velocity): the flux of the VND lines' u through `end`.
double simpson_flux(const meshconv::MeshgenMesh& m, int I) {
  std::map<int, double> u;
  for (const auto& v : m.velocity)
    if (v.component == 1) u[v.node] = v.value;
  double q = 0.0;
  const double area = 0.25 * 0.25;  // each face 1/4 × 1/4
  for (int bk = 0; bk < 2; ++bk)
    for (int bj = 0; bj < 4; ++bj)
      for (int p = -1; p <= 1; ++p)
        for (int r = -1; r <= 1; ++r) {
          const double weight = (p == 0 ? 4.0 : 1.0) * (r == 0 ? 4.0 : 1.0) / 36.0;
          q += area * weight * u[number_at(I, 2 * bj + 1 + p, 2 * bk + 1 + r)];
        }
  return q;
}

// The duct's inlet between the walls y = 0 and y = 1, its floor and top
// symmetry planes: the developed profile is the slit's at every node of the
// 9-node faces, mid nodes too, and carries the flow rate given through the
// biquadratic faces (to the 9 digits of the VND lines). Newtonian, the
// slit's parabola 6·ū·y(1 − y), which the faces integrate exactly; for
// n = 1/2 the profile ū·(2n + 1)/(n + 1)·(1 − |2y − 1|^(1 + 1/n)).
TEST(FlowRateInlet27, TheSlitsProfileAtEveryNodeCarriesTheFlowRate) {
  for (const double n : {1.0, 0.5}) {
    SCOPED_TRACE(n);
    Conditions c;
    c.walls = {"walls"};
    c.symmetry = {{"floor", 3}, {"top", 3}};
    c.flow_rates = {{"in", 0.375}};
    c.power_law_index = n;
    const Conversion out = meshgen_text(duct27(), c);
    const meshconv::MeshgenMesh m = read_back(out.text);
    ASSERT_EQ(out.inlets.size(), 1u);
    EXPECT_NEAR(out.inlets[0].area, 0.5, 1e-15);
    EXPECT_EQ(out.inlets[0].nodes, 45u);
    EXPECT_EQ(out.inlets[0].no_slip, 10u);
    EXPECT_NEAR(simpson_flux(m, 0), 0.375, 0.375 * 1e-8);
    const double mean = 0.375 / 0.5;
    double worst = 0.0;
    for (int K = 0; K <= 4; ++K)
      for (int J = 0; J <= 8; ++J) {
        const double y = J / 8.0;
        const double exact = mean * (2 * n + 1) / (n + 1) * (1.0 - std::pow(std::abs(2 * y - 1), 1 + 1 / n));
        const std::string v = velocity_of(m, number_at(0, J, K));
        ASSERT_EQ(v.rfind("VX=", 0), 0u) << v;
        EXPECT_EQ(v.substr(v.find(' ')), " VY=0 VZ=0");
        worst = std::max(worst, std::abs(std::stod(v.substr(3)) - exact));
      }
    // Newtonian to the digits of the VND lines (the default stream's 6
    // read here); the power law is the 4 faces' own discrete developed
    // flow, 0.7 % of the mean speed off the exact profile at its nodes.
    EXPECT_LT(worst, (n == 1.0 ? 1e-5 : 8e-3) * mean) << worst;
  }
  // A face whose centre bulges out of the inlet's plane is not plane.
  GmshMesh bulging = duct27();
  bulging.nodes.at(bulging.faces9.at("in")[5][8])[0] = 0.01;
  Conditions c;
  c.walls = {"walls"};
  c.flow_rates = {{"in", 0.375}};
  try {
    meshgen_text(bulging, c);
    ADD_FAILURE() << "taken";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "--flow-rate in: the group's faces are not in one plane");
  }
}

// The duct run by uvwp as a slit of a fluid of n = 1/2 fed by the inlet:
// its profile is the discrete developed flow of the 27-node bricks, so the
// pressure across the inlet is uniform (the profile of split bilinear faces
// set off a layer of 1 % across it). The flow rate makes the speeds some
// 1000, so that the data file's 4 decimals keep 7 digits of them, and the
// steady tolerance is that of round-off: at 1e-10 the iteration's own error
// leaves 1e-5 across it, at 1e-12 1e-6.
TEST(FlowRateInlet27, ASlitRunFromTheInletHasAUniformPressureAcrossIt) {
  Conditions c;
  c.walls = {"walls"};
  c.symmetry = {{"floor", 3}, {"top", 3}};
  c.flow_rates = {{"in", 500.0}};
  c.outlets = {{"out", 0.0}};
  c.power_law_index = 0.5;
  TempDir dir;
  write_file(dir / "duct.mgn", meshgen_text(duct27(), c).text);
  const uvwp::testing::RunResult run = uvwp::testing::run_program(
      dir.path(), "",
      "--mesh duct.mgn --scale 1 --data input.dat --steps 100 --dt 1e6 --alpha 1 --scheme 3 "
      "--material K=1,n=0.5 --nprint 99999 --steady=1e-14");
  ASSERT_EQ(run.status, 0) << run.out;
  // The Tecplot file's node lines: x, y, z, u, v, w, |u|, p.
  double lowest = 1e300, highest = -1e300;
  int across = 0;
  for (const std::string& line : read_lines(dir / "tecpGraph.dat")) {
    std::istringstream in(line);
    double v[8];
    int k = 0;
    while (k < 8 && in >> v[k]) ++k;
    if (k < 8 || v[0] != 0.0) continue;
    lowest = std::min(lowest, v[7]);
    highest = std::max(highest, v[7]);
    ++across;
  }
  EXPECT_EQ(across, 45);
  // The exact slit of half-height h = 1/2 has ū = n/(2n + 1)·G^(1/n)·h^(1 + 1/n):
  // G = sqrt(32000) for ū = 1000, over the length 2, to the bricks' error.
  EXPECT_NEAR(highest, 2.0 * std::sqrt(32000.0), 0.01 * highest);
  EXPECT_LT(highest - lowest, 1e-6 * highest) << lowest << " to " << highest;
}

// --- whole conversions with Debian's gmsh ------------------------------------

bool have_gmsh() { return uvwp::testing::run_shell("gmsh --version >/dev/null 2>&1") == 0; }

int shell(const std::string& cmd, const fs::path& dir, std::string* output) {
  const int rc = uvwp::testing::run_shell("cd '" + dir.string() + "' && " + cmd + " > .log 2>&1");
  *output = read_file(dir / ".log");
  return (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
}

// A quarter annulus 1 < r < 2 about the z axis, 0 < z < 1/2: 2 bricks across,
// 3 around, 1 in z; its arcs "walls", its ends "inlet" (y = 0) and "outlet"
// (x = 0), its faces z = 0 and z = 1/2 "sym".
const char* const kAnnulus =
    "Point(1) = {0, 0, 0}; Point(2) = {1, 0, 0}; Point(3) = {2, 0, 0}; Point(4) = {0, 2, 0}; "
    "Point(5) = {0, 1, 0};\n"
    "Line(1) = {2, 3}; Circle(2) = {3, 1, 4}; Line(3) = {4, 5}; Circle(4) = {5, 1, 2};\n"
    "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
    "Transfinite Curve{1, 3} = 3; Transfinite Curve{2, 4} = 4; Transfinite Surface{1}; Recombine "
    "Surface{1};\n"
    "v[] = Extrude {0, 0, 0.5} { Surface{1}; Layers{1}; Recombine; };\n"
    "Physical Volume(\"fluid\") = {v[1]}; Physical Surface(\"walls\") = {v[3], v[5]};\n"
    "Physical Surface(\"inlet\") = {v[2]}; Physical Surface(\"outlet\") = {v[4]};\n"
    "Physical Surface(\"sym\") = {1, v[0]};\n";

const std::string kAnnulusConditions =
    " --order 2 --wall walls --flow-rate inlet=0.25 --outlet outlet=0 --symmetry sym=z ";

// The nodes of a MESHGEN file (by number) and its other lines.
struct MeshgenFile {
  std::map<int, std::array<double, 3>> nodes;
  std::vector<std::string> others;
};
MeshgenFile meshgen_file(const fs::path& file) {
  MeshgenFile m;
  for (const std::string& line : read_lines(file)) {
    if (line.rfind("ND", 0) != 0) {
      m.others.push_back(line);
      continue;
    }
    std::istringstream in(line.substr(2));
    int n = 0;
    std::array<double, 3> x{};
    in >> n >> x[0] >> x[1] >> x[2];
    m.nodes[n] = x;
  }
  return m;
}

// The files agree: the same lines, the nodes to 1e-12 (the ASCII formats
// print 16 digits).
::testing::AssertionResult alike(const MeshgenFile& a, const MeshgenFile& b) {
  if (a.others != b.others) return ::testing::AssertionFailure() << "their element or condition lines differ";
  if (a.nodes.size() != b.nodes.size()) return ::testing::AssertionFailure() << "their node counts differ";
  for (const auto& [n, x] : a.nodes)
    for (int c = 0; c < 3; ++c)
      if (std::abs(x[c] - b.nodes.at(n)[c]) > 1e-12) return ::testing::AssertionFailure() << "node " << n;
  return ::testing::AssertionSuccess();
}

// The data file that uvwp's converter makes of the MESHGEN file: every brick
// has a positive Jacobian at its Gauss points in the 27-node element's own
// shape functions, and how many nodes near the walls lie off the arcs r = 1
// and r = 2.
struct DataCheck {
  int bricks = 0;
  double smallest_jacobian = 1e300;
  int off_the_arcs = 0;
};
DataCheck check_data_file(const fs::path& meshgen) {
  std::ifstream in(meshgen);
  const meshconv::MeshgenMesh m = meshconv::read_meshgen(in, meshgen.string());
  const std::vector<std::string> data = lines_of(meshconv::data_file_text(m, 1.0, "annulus"));
  DataCheck c;
  EXPECT_EQ(data.at(1), "   27    3");
  const int nnp = std::stoi(data.at(2).substr(0, 5)), nel = std::stoi(data.at(2).substr(5, 5));
  std::vector<std::array<double, 3>> x;
  for (int n = 0; n < nnp; ++n) {
    const std::string& r = data.at(static_cast<std::size_t>(7 + n));
    x.push_back({std::stod(r.substr(8, 20)), std::stod(r.substr(28, 20)), std::stod(r.substr(48, 20))});
  }
  std::set<int> walls;
  for (int e = 0; e < nel; ++e) {
    const std::string r = data.at(static_cast<std::size_t>(7 + nnp + 2 * e)) +
                          data.at(static_cast<std::size_t>(8 + nnp + 2 * e));
    element::Hex27Coordinates at{};
    for (int a = 0; a < 27; ++a) {
      const int n = std::stoi(r.substr(static_cast<std::size_t>(7 + 7 * a), 7));
      at[static_cast<std::size_t>(a)] = x.at(static_cast<std::size_t>(n - 1));
      const double radius = std::hypot(at[a][0], at[a][1]);
      if (std::abs(radius - 1.0) < 0.1 || std::abs(radius - 2.0) < 0.1) walls.insert(n);
    }
    std::ostringstream res;
    for (const double s : {-0.7745966692, 0.0, 0.7745966692})
      for (const double t : {-0.7745966692, 0.0, 0.7745966692})
        for (const double u : {-0.7745966692, 0.0, 0.7745966692}) {
          element::Hex27Shape shape;
          element::Hex27Point point;
          element::hex27_shape(s, t, u, shape);
          try {
            element::hex27_geometry(e + 1, at, shape, point, res);
          } catch (const std::exception&) {
          }
          c.smallest_jacobian = std::min(c.smallest_jacobian, point.det);
        }
    ++c.bricks;
  }
  for (const int n : walls) {
    const double radius =
        std::hypot(x[static_cast<std::size_t>(n - 1)][0], x[static_cast<std::size_t>(n - 1)][1]);
    // The data file's coordinates keep 12 digits; Gmsh places nodes on an arc to some 1e-10.
    c.off_the_arcs += std::abs(radius - 1.0) > 1e-8 && std::abs(radius - 2.0) > 1e-8;
  }
  return c;
}

// gmsh -3 -order 2 in both formats, ASCII and binary, and the geometry
// raised here convert alike, their mid nodes on the arcs; the 8-node mesh
// raised by --order 2 has them on the chords. Without --order 2 a 27-node
// mesh is refused, naming the option.
TEST(GmshConversion27, GmshsFilesInEveryFormatAndRaisedMeshesConvertAlike) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  write_file(dir / "annulus.geo", kAnnulus);
  struct Case {
    const char* make;
    const char* file;
    const char* said;
    int off_the_arcs;
  } cases[] = {
      {"gmsh -3 -order 2 annulus.geo -format msh22 -o a22a.msh", "a22a.msh",
       "105 nodes, 6 27-node hexahedra, ", 0},
      {"gmsh -3 -order 2 annulus.geo -format msh22 -bin -o a22b.msh", "a22b.msh",
       "105 nodes, 6 27-node hexahedra, ", 0},
      {"gmsh -3 -order 2 annulus.geo -format msh41 -o a41a.msh", "a41a.msh",
       "105 nodes, 6 27-node hexahedra, ", 0},
      {"gmsh -3 -order 2 annulus.geo -format msh41 -bin -o a41b.msh", "a41b.msh",
       "105 nodes, 6 27-node hexahedra, ", 0},
      {"true", "annulus.geo", "105 nodes, 6 27-node hexahedra (raised from 8-node ones by Gmsh), ", 0},
      // the arcs' 2 × 3 × 2 mid-edge nodes and 2 × 3 face centres
      {"gmsh -3 annulus.geo -format msh41 -o a8.msh", "a8.msh",
       "105 nodes, 6 27-node hexahedra (raised from 8-node ones by Gmsh), ", 18},
  };
  MeshgenFile first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string log;
    ASSERT_EQ(shell(c.make, dir.path(), &log), 0) << log;
    const std::string out = std::string(c.file) + ".mgn";
    ASSERT_EQ(shell("'" + std::string(UVWP_GMSH_BINARY) + "'" + kAnnulusConditions + c.file + " " + out,
                    dir.path(), &log),
              0)
        << log;
    EXPECT_NE(log.find(out + ": " + c.said), std::string::npos) << log;
    const DataCheck d = check_data_file(dir / out);
    EXPECT_EQ(d.bricks, 6);
    EXPECT_GT(d.smallest_jacobian, 0.0);
    EXPECT_EQ(d.off_the_arcs, c.off_the_arcs);
    const MeshgenFile m = meshgen_file(dir / out);
    if (first.nodes.empty()) first = m;
    if (c.off_the_arcs == 0) {
      EXPECT_TRUE(alike(m, first));
    }
    EXPECT_TRUE(fs::exists(dir / (out + ".groups")));
  }

  std::string log;
  EXPECT_EQ(
      shell("'" + std::string(UVWP_GMSH_BINARY) + "' --wall walls a41b.msh plain.mgn", dir.path(), &log), 1);
  EXPECT_NE(
      log.find("a41b.msh has volume elements other than 8-node hexahedra: 6 of type Hexahedron 27; 27-node "
               "hexahedra are converted with --order 2"),
      std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(dir / "plain.mgn"));
}

// --refinements with --order 2: each refined mesh is refined first, then
// raised. On the geometry every new node of the walls lies on the arcs; of
// the 27-node file the coarse mid nodes stay on them as corners, and the
// new mid nodes between them are Gmsh's midpoints.
TEST(GmshConversion27, RefinedMeshesAreRefinedThenRaised) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  write_file(dir / "annulus.geo", kAnnulus);
  std::string log;
  ASSERT_EQ(shell("gmsh -3 -order 2 annulus.geo -format msh41 -o a27.msh", dir.path(), &log), 0) << log;
  struct Case {
    const char* file;
    int off_the_arcs;  // of the refined mesh: none, or the 2 × 6 × 3 mid-edge and 2 × 6 × 2 mid-face nodes
  } cases[] = {{"annulus.geo", 0}, {"a27.msh", 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir run;
    fs::copy_file(dir / c.file, run / c.file);
    ASSERT_EQ(shell("'" + std::string(UVWP_GMSH_BINARY) + "'" + kAnnulusConditions + "--refinements 1 " +
                        c.file + " a.mgn",
                    run.path(), &log),
              0)
        << log;
    // 4 × 6 × 2 bricks: 9 × 13 × 5 nodes.
    EXPECT_NE(log.find("a.r1.mgn: refined 1 time, 585 nodes, 48 27-node hexahedra\n"), std::string::npos)
        << log;
    const DataCheck d = check_data_file(run / "a.r1.mgn");
    EXPECT_EQ(d.bricks, 48);
    EXPECT_GT(d.smallest_jacobian, 0.0);
    EXPECT_EQ(d.off_the_arcs, c.off_the_arcs);
    // The groups file has the refined walls' 2 × 6 × 2 faces.
    const std::string groups = read_file(run / "a.r1.mgn.groups");
    EXPECT_NE(groups.find("group walls 24\n"), std::string::npos) << groups;
  }
}

// --merge, --scale and --subdivide with --order 2: two boxes meshed apart at
// second order are refused naming the 7 × 7 nodes of their interface, and
// merged and scaled;
// a tetrahedral box is subdivided, then raised, into bricks of positive
// Jacobians.
TEST(GmshConversion27, BoxesMeshedApartAreMergedAndTetrahedraSubdividedThenRaised) {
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
  write_file(dir / "box.geo",
             "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 2, 1, 1};\nMesh.MeshSizeMax = 0.5;\n"
             "Physical Surface(\"inlet\") = {1};\nPhysical Surface(\"outlet\") = {2};\n"
             "Physical Surface(\"walls\") = {3, 4, 5, 6};\nPhysical Volume(\"fluid\") = {1};\n");
  std::string log;
  ASSERT_EQ(
      shell("gmsh -3 -order 2 two.geo -format msh41 -bin -o two.msh && gmsh -3 box.geo -format msh22 -o "
            "box.msh",
            dir.path(), &log),
      0)
      << log;
  const std::string convert = "'" + std::string(UVWP_GMSH_BINARY) +
                              "' --order 2 --velocity inlet=1,0,0 --pressure outlet=0 --symmetry sidey=y "
                              "--symmetry sidez=z ";
  EXPECT_EQ(shell(convert + "two.msh two.mgn", dir.path(), &log), 1) << log;
  EXPECT_NE(log.find("uvwp-gmsh: two.msh: 49 nodes stand where another node stands"), std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(dir / "two.mgn"));
  ASSERT_EQ(shell(convert + "--merge --scale 0.5 two.msh two.mgn", dir.path(), &log), 0) << log;
  // 6 × 3 × 3 bricks: 13 × 7 × 7 nodes; the outlet's 4 × 4 corners have the pressure.
  EXPECT_NE(log.find("two.mgn: 637 nodes, 54 27-node hexahedra (49 coincident nodes merged), "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" and 16 pressure conditions\n"), std::string::npos) << log;
  std::ifstream in(dir / "two.mgn");
  const meshconv::MeshgenMesh merged = meshconv::read_meshgen(in, "two.mgn");
  EXPECT_EQ(merged.bricks27.size(), 54u);
  EXPECT_NO_THROW(meshconv::refuse_coincident_nodes(merged));
  // Scaled by 1/2, the 13 planes x = k/6 of corners and mid nodes at k/12.
  std::set<long> planes;
  for (const auto& n : merged.nodes) planes.insert(std::lround(n.x * 12.0 * 1024.0));
  EXPECT_EQ(planes.size(), 13u);
  EXPECT_EQ(*planes.rbegin(), 12L * 1024L);

  ASSERT_EQ(
      shell("'" + std::string(UVWP_GMSH_BINARY) +
                "' --order 2 --subdivide --velocity inlet=1,0,0 --wall walls --pressure outlet=0 box.msh "
                "box.mgn",
            dir.path(), &log),
      0)
      << log;
  EXPECT_NE(log.find(" of type Tetrahedron 4 into "), std::string::npos) << log;
  EXPECT_NE(log.find(" 27-node hexahedra (raised from 8-node ones by Gmsh)"), std::string::npos) << log;
  std::ifstream box_in(dir / "box.mgn");
  const meshconv::MeshgenMesh box = meshconv::read_meshgen(box_in, "box.mgn");
  ASSERT_FALSE(box.bricks27.empty());
  EXPECT_NE(log.find(" into " + std::to_string(box.bricks27.size()) + " hexahedra\n"), std::string::npos)
      << log;
  std::map<int, std::array<double, 3>> x;
  for (const auto& n : box.nodes) x[n.number] = {n.x, n.y, n.z};
  for (const auto& b : box.bricks27) {
    element::Hex27Coordinates at{};
    for (int a = 0; a < 27; ++a) at[static_cast<std::size_t>(a)] = x.at(b.nodes[static_cast<std::size_t>(a)]);
    element::Hex27Shape shape;
    element::Hex27Point point;
    std::ostringstream res;
    element::hex27_shape(0.0, 0.0, 0.0, shape);
    EXPECT_NO_THROW(element::hex27_geometry(1, at, shape, point, res)) << "brick on line " << b.line;
  }
}

// A flow-rate inlet across the quarter annulus 1 < r < 2 (the face z = 0),
// its arcs walls, its straight sides symmetry planes: the developed profile
// is the annulus's, w ∝ 1 − r² + 3·ln r / ln 2, at every node of its curved
// 9-node faces, and the area of those faces is the sector's (their chords
// would lose 1 % of it).
TEST(GmshConversion27, AFlowRateInletOnCurvedFacesHasTheAnnulussProfile) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed: the Gmsh conversion is not checked";
  TempDir dir;
  std::string geo = kAnnulus;
  geo +=
      "Physical Surface(\"bottom\") = {1}; Physical Surface(\"ys\") = {v[2]}; Physical Surface(\"xs\") = "
      "{v[4]};\n";
  write_file(dir / "sector.geo", geo);
  const GmshMesh mesh = read_gmsh((dir / "sector.geo").string(), false, 0, HexOrder::Quadratic);
  Conditions c;
  c.walls = {"walls"};
  c.symmetry = {{"ys", 2}, {"xs", 1}};
  c.flow_rates = {{"bottom", 0.25}};
  const Conversion out = meshgen_text(mesh, c);
  ASSERT_EQ(out.inlets.size(), 1u);
  const double sector = 0.75 * std::numbers::pi;
  EXPECT_NEAR(out.inlets[0].area, sector, 2e-4 * sector);
  EXPECT_EQ(out.inlets[0].nodes, 5u * 7u);
  EXPECT_EQ(out.inlets[0].no_slip, 2u * 7u);
  // The exact profile carrying 0.25 through the sector: ∫ w dA = (π/2)·∫ w r dr.
  const auto shape = [](double r) { return 1.0 - r * r + 3.0 * std::log(r) / std::log(2.0); };
  double integral = 0.0;
  for (int k = 0; k < 2000; ++k) {  // the midpoint rule
    const double r = 1.0 + (k + 0.5) / 2000.0;
    integral += shape(r) * r / 2000.0;
  }
  const double scale = 0.25 / (std::numbers::pi / 2.0 * integral);
  const meshconv::MeshgenMesh m = read_back(out.text);
  double worst = 0.0, peak = 0.0;
  int checked = 0;
  for (const auto& v : m.velocity) {
    if (v.component != 3) continue;
    const auto& n = m.nodes.at(static_cast<std::size_t>(v.node - 1));
    if (n.z != 0.0) continue;
    const double exact = scale * shape(std::hypot(n.x, n.y));
    worst = std::max(worst, std::abs(v.value - exact));
    peak = std::max(peak, exact);
    ++checked;
  }
  EXPECT_EQ(checked, 35);
  // Solved on bilinear quadrangles that cut the faces' arcs, 1.8 %; the
  // Galerkin solution of the 2 × 3 curved faces themselves, 0.31 %.
  EXPECT_LT(worst, 4e-3 * peak) << worst << " of " << peak;
}

}  // namespace
}  // namespace uvwp::gmshconv
