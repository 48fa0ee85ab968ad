// The result files of a 27-node model: the VTU's triquadratic cells read
// back by VTK's own reader, whose interpolation of quadratic fields must give
// the exact values inside the cells; the Tecplot file's sub-bricks, by hand
// and through VTK's Tecplot reader; the listing's marked pressures and their
// extremes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "element/hex27.hpp"
#include "model/element_kind.hpp"
#include "model/model.hpp"
#include "post/listing.hpp"
#include "post/nodal_fields.hpp"
#include "post/vtk.hpp"
#include "records/fields.hpp"
#include "support/test_support.hpp"

namespace uvwp::post {
namespace {

namespace fs = std::filesystem;
using uvwp::testing::read_lines;
using uvwp::testing::run_command;
using uvwp::testing::source_path;
using uvwp::testing::TempDir;
using Point = std::array<double, 3>;

// Two sheared (affine) 27-node bricks side by side on a lattice of 5 x 3 x 3
// nodes, lattice point (i, j, k) at i·a1 + j·a2 + k·a3; element e spans
// i = 2(e - 1) .. 2e. The nodes are numbered out of lattice order, so that a
// cell that takes the wrong node of its element cannot pass by chance.
constexpr int kI = 5, kJ = 3, kK = 3;
constexpr Point a1 = {0.5, 0.05, 0.025}, a2 = {0.1, 0.4, 0.15}, a3 = {0.05, -0.075, 0.6};

Point at_lattice(double i, double j, double k) {
  Point x{};
  for (int d = 0; d < 3; ++d) x[d] = 0.25 + i * a1[d] + j * a2[d] + k * a3[d];
  return x;
}

int node_number(int i, int j, int k) { return (7 * (i + kI * (j + kJ * k))) % (kI * kJ * kK) + 1; }

// A quadratic polynomial of x, y, z, a different one for each f.
double quadratic(int f, const Point& p) {
  const double x = p[0], y = p[1], z = p[2];
  return (f + 1) + (0.5 * f - 1) * x + 0.3 * y - 0.2 * f * z + 0.7 * x * x - 0.4 * (f % 3) * x * y +
         0.25 * y * z + 0.1 * f * x * z + (0.6 - 0.05 * f) * y * y - 0.35 * z * z;
}

// The fields: u, v, w are quadratics 0..2, P·ρ 3, the stress components
// xx, yy, zz, xy, xz, yz 4..9, the shear rate 10, the viscosity 11.
void two_bricks(Model& m, NodalFields& fields) {
  m.zero();
  m.ncn = kTaylorHoodNodes;
  m.ngaus = 3;
  m.nnp = kI * kJ * kK;
  m.nel = 2;
  const std::size_t nnp = static_cast<std::size_t>(m.nnp);
  fields.stress.assign(6 * nnp, 0.0);
  fields.shear_rate.assign(nnp, 0.0);
  fields.viscosity.assign(nnp, 0.0);
  for (int i = 0; i < kI; ++i)
    for (int j = 0; j < kJ; ++j)
      for (int k = 0; k < kK; ++k) {
        const int n = node_number(i, j, k);
        const Point x = at_lattice(i, j, k);
        const std::size_t at = static_cast<std::size_t>(n - 1);
        for (int d = 0; d < 3; ++d) {
          m.CORD(n, d + 1) = x[d];
          m.VEL(d * m.nnp + n) = quadratic(d, x);
        }
        m.ACTPRESS(n) = quadratic(3, x);
        for (std::size_t c = 0; c < 6; ++c) fields.stress[6 * at + c] = quadratic(4 + static_cast<int>(c), x);
        fields.shear_rate[at] = quadratic(10, x);
        fields.viscosity[at] = quadratic(11, x);
      }
  for (int e = 1; e <= m.nel; ++e)
    for (int a = 0; a < kTaylorHoodNodes; ++a) {
      const auto& n = element::kHex27Natural[static_cast<std::size_t>(a)];
      m.NODE(e, a + 1) = node_number(2 * (e - 1) + 1 + n[0], 1 + n[1], 1 + n[2]);
    }
}

Model& fresh_model() {
  static Model m(kI * kJ * kK, 12500, 1);
  m.zero();
  return m;
}

bool have_vtk(const fs::path& dir) {
  return run_command(dir, "/usr/bin/python3 '" + source_path("tests/run/vtk_import.py").string() + "'", "")
             .status == 0;
}

// cell_probe.py's output in `dir`, line by line.
std::vector<std::string> probe(const fs::path& dir, const std::string& args) {
  const auto r = run_command(
      dir, "/usr/bin/python3 '" + source_path("tests/post/cell_probe.py").string() + "' " + args + " 2>&1",
      "");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<double> numbers(std::istringstream& in) {
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// VTK reads the cells as triquadratic hexahedra of the model's points, and
// its own interpolation inside them, at the centre, a face centre and points
// off every symmetry of the cell, gives each quadratic field exactly: a point
// of the cell taken from the wrong node of the element moves both the
// location and the values.
TEST(Hex27Vtu, VtkInterpolatesTheQuadraticFieldsExactly) {
  TempDir dir;
  if (!have_vtk(dir.path())) GTEST_SKIP() << "no VTK Python module (python3-vtk9 or python3-paraview)";
  Model& m = fresh_model();
  NodalFields fields;
  two_bricks(m, fields);
  uvwp::testing::write_file(dir / "result_0001.vtu", vtu_text(m, m, fields));
  const std::vector<Point> pcoords = {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.0}, {0.2, 0.35, 0.7}, {0.9, 0.1, 0.45}};
  std::ostringstream args;
  args << "vtu result_0001.vtu";
  for (const Point& p : pcoords)
    for (double r : p) args << ' ' << r;
  const std::vector<std::string> out = probe(dir.path(), args.str());
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], "points 45");
  EXPECT_EQ(out[1], "cells 2");
  EXPECT_EQ(out[2], "celltypes 29");

  // The expected values of each VTK array from the quadratics above; the
  // stress in VTK's order xx, yy, zz, xy, yz, xz.
  const std::map<std::string, std::vector<int>> quadratics = {
      {"velocity", {0, 1, 2}}, {"pressure", {3}},   {"stress", {4, 5, 6, 7, 9, 8}},
      {"shear_rate", {10}},    {"viscosity", {11}},
  };
  int probes = 0;
  Point x{};
  std::map<std::string, int> checked;
  for (std::size_t i = 3; i < out.size(); ++i) {
    std::istringstream in(out[i]);
    std::string kind;
    in >> kind;
    if (kind == "probe") {
      int cell = 0;
      in >> cell;
      const std::vector<double> v = numbers(in);
      ASSERT_EQ(v.size(), 6u) << out[i];
      // Natural coordinates 2r - 1 of element cell + 1, on the lattice.
      x = at_lattice(2 * cell + 2 * v[0], 2 * v[1], 2 * v[2]);
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(v[3 + d], x[d], 1e-14) << out[i];
      ++probes;
    } else if (kind == "value") {
      std::string name;
      in >> name;
      const std::vector<double> v = numbers(in);
      if (name == "speed") continue;  // the size of the velocity: not a polynomial
      ASSERT_TRUE(quadratics.count(name)) << out[i];
      const std::vector<int>& f = quadratics.at(name);
      ASSERT_EQ(v.size(), f.size()) << out[i];
      for (std::size_t c = 0; c < f.size(); ++c)
        EXPECT_NEAR(v[c], quadratic(f[c], x), 1e-12) << out[i] << " at probe " << probes;
      ++checked[name];
    }
  }
  EXPECT_EQ(probes, 2 * static_cast<int>(pcoords.size()));
  for (const auto& [name, f] : quadratics) EXPECT_EQ(checked[name], probes) << name;
}

// Runs a test inside a fresh working directory and returns to the old one.
class Workdir : public ::testing::Test {
 protected:
  Workdir() : old_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~Workdir() override { fs::current_path(old_); }
  TempDir dir_;
  fs::path old_;
};

using Hex27Tecplot = Workdir;

// One brick of local nodes 1..27: its 8 sub-bricks, each with its corners
// in the brick's corner order, in the order of the octants (s, then t,
// then u the slowest); the lines below are read off the node order of
// element/hex27.hpp. A negative entry is written as its node.
TEST_F(Hex27Tecplot, EachBrickIsItsEightSubBricks) {
  Model& m = fresh_model();
  NodalFields fields;
  two_bricks(m, fields);
  m.nnp = 27;
  m.nel = 1;
  for (int a = 1; a <= 27; ++a) m.NODE(1, a) = a;
  m.NODE(1, 27) = -27;
  std::ostringstream console;
  write_tecplot_file(m, m, console);
  const std::vector<std::string> lines = read_lines("tecpGraph.dat");
  ASSERT_EQ(lines.size(), 6u + 27u + 8u);
  EXPECT_EQ(lines[4], "ZONE N=   27,E=    8,F=FEPOINT,ET=BRICK");
  const std::vector<std::string> bricks(lines.begin() + 33, lines.end());
  EXPECT_EQ(bricks[0], "       1       9      21      10      11      22      27      23");
  EXPECT_EQ(bricks[1], "       9       2      12      21      22      13      24      27");
  EXPECT_EQ(bricks[2], "      10      21      14       4      23      27      25      16");
  EXPECT_EQ(bricks[7], "      27      24      15      25      26      19       7      20");
  EXPECT_EQ(console.str(), "");
}

// VTK's Tecplot reader takes the sub-bricks as hexahedra of the model's
// points, each an eighth of its (affine) element: none turned inside out,
// none overlapping another, no gap.
TEST_F(Hex27Tecplot, ReaderSeesEveryElementFilledByItsSubBricks) {
  if (!have_vtk(dir_.path())) GTEST_SKIP() << "no VTK Python module (python3-vtk9 or python3-paraview)";
  Model& m = fresh_model();
  NodalFields fields;
  two_bricks(m, fields);
  std::ostringstream console;
  write_tecplot_file(m, m, console);
  const std::vector<std::string> out = probe(dir_.path(), "tecplot tecpGraph.dat");
  ASSERT_EQ(out.size(), 3u + 16u);
  EXPECT_EQ(out[0], "points 45");
  EXPECT_EQ(out[1], "cells 16");
  EXPECT_EQ(out[2], "celltypes 12");
  // A lattice cell's volume: the triple product of a1, a2, a3.
  const double eighth = a1[0] * (a2[1] * a3[2] - a2[2] * a3[1]) - a1[1] * (a2[0] * a3[2] - a2[2] * a3[0]) +
                        a1[2] * (a2[0] * a3[1] - a2[1] * a3[0]);
  for (std::size_t c = 0; c < 16; ++c) {
    std::istringstream in(out[3 + c]);
    std::string word;
    std::size_t cell = 0;
    double volume = 0.0;
    in >> word >> cell >> volume;
    EXPECT_EQ(cell, c);
    // The reader keeps the coordinates in single precision.
    EXPECT_NEAR(volume, eighth, 1e-6 * eighth) << out[3 + c];
  }
}

// Beyond 99 999 sub-bricks the zone's counts take 10 columns, whatever the
// number of nodes.
TEST_F(Hex27Tecplot, ZoneOfManySubBricksHasTenColumnCounts) {
  Model& m = fresh_model();
  NodalFields fields;
  two_bricks(m, fields);
  m.nnp = 27;
  m.nel = 12500;
  for (int e = 1; e <= m.nel; ++e)
    for (int a = 1; a <= 27; ++a) m.NODE(e, a) = a;
  std::ostringstream console;
  write_tecplot_file(m, m, console);
  const std::vector<std::string> lines = read_lines("tecpGraph.dat");
  EXPECT_EQ(lines.at(4), "ZONE N=        27,E=    100000,F=FEPOINT,ET=BRICK");
  EXPECT_EQ(lines.size(), 6u + 27u + 100000u);
}

// One brick numbered backwards, so that node 1 is its centre and the corners
// are nodes 27 down to 20; the pressure 2 on the corners at s = +1, 0 on
// those at s = -1, and at the other nodes the mean of their edge's, face's
// or element's corners, as a run leaves it.
void one_marked_brick(Model& m) {
  m.zero();
  m.ncn = kTaylorHoodNodes;
  m.nnp = 27;
  m.nel = 1;
  m.icoord = 0;
  for (int a = 0; a < 27; ++a) {
    const int n = 27 - a;
    const auto& xi = element::kHex27Natural[static_cast<std::size_t>(a)];
    m.NODE(1, a + 1) = n;
    m.PPHYS(n) = 1.0 + xi[0];
    m.VEL(n) = 0.5 * a;
    m.VEL(27 + n) = -0.25 * a;
    m.VEL(54 + n) = 0.125;
    m.STRES(n, 1) = 0.0;
  }
  // Stresses of every kind of G field on the corners: F and E forms, signs,
  // three-digit exponents.
  const double corner_stress[8] = {0.0, 1.5, -12345.6, 1e-120, -3e250, 0.1, 99999.5, -0.04};
  for (int c = 0; c < 8; ++c) m.STRES(27 - c, 1) = corner_stress[c];
}

// The corners' lines are those of an 8-node model; the other nodes' carry a
// '*' after P, in the first column of the stress field, and the line under
// the heading says what it means.
TEST(Hex27Listing, InterpolatedPressuresAreMarked) {
  Model& m = fresh_model();
  one_marked_brick(m);
  std::ostringstream res;
  write_listing(m, m, m, res);
  std::vector<std::string> lines;
  std::istringstream in(res.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 5u + 27u);
  EXPECT_EQ(lines[1], " nodal velocities and  pressures  ");
  EXPECT_EQ(lines[3], "  id.      ux         uy          uz     press  stress");
  EXPECT_EQ(lines[4],
            "  * after press: no pressure unknown at the node, P interpolated from the element's corners");
  const records::Layout eight_node("I5, 3E13.4, E22.8, G15.5");
  for (int n = 1; n <= 27; ++n) {
    std::string expected =
        records::format(eight_node, {n, m.VEL(n), m.VEL(27 + n), m.VEL(54 + n), m.PPHYS(n), m.STRES(n, 1)});
    expected.pop_back();  // the record's '\n'
    const bool corner = n >= 20;
    if (!corner) {
      ASSERT_EQ(expected[66], ' ');
      expected[66] = '*';
    }
    EXPECT_EQ(lines[static_cast<std::size_t>(4 + n)], expected) << "node " << n;
  }
}

// The extremes of P are those of the corners: the lowest-numbered corner of
// the largest and of the smallest, not a mid node of the same value numbered
// lower, nor node 1 (the centre) where nothing moves them.
TEST(Hex27Listing, PressureExtremesAreTheCorners) {
  Model& m = fresh_model();
  one_marked_brick(m);
  // The corners at s = +1 are local nodes 1, 2, 5, 6, i.e. nodes 26, 25, 22, 21.
  Extremes x = extremes(m, m);
  EXPECT_EQ(x.ipmax, 21);
  EXPECT_EQ(x.pmax, 2.0);
  EXPECT_EQ(x.ipmin, 20);
  EXPECT_EQ(x.pmin, 0.0);
  // A uniform pressure: both extremes at the first corner, node 20.
  for (int n = 1; n <= 27; ++n) m.PPHYS(n) = 3.0;
  x = extremes(m, m);
  EXPECT_EQ(x.ipmax, 20);
  EXPECT_EQ(x.ipmin, 20);
}

}  // namespace
}  // namespace uvwp::post
