// Coincident points found by the cell hash, against every pair compared
// directly, on clusters placed near cell boundaries; the MESHGEN refusal;
// and a header value too large for its data-file field.
#include "meshconv/coincident_nodes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "meshconv/mesh_files.hpp"
#include "meshconv/meshgen_file.hpp"

namespace uvwp::meshconv {
namespace {

// first[i] by comparing every pair: the lowest point reached from i through
// points each within the tolerance of the next.
std::vector<std::size_t> every_pair(const std::vector<Point>& x, double tol) {
  std::vector<std::size_t> first(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    first[i] = i;
    for (std::size_t j = 0; j < i; ++j) {
      const double d = std::hypot(x[i][0] - x[j][0], x[i][1] - x[j][1], x[i][2] - x[j][2]);
      if (d <= tol) first[i] = std::min(first[i], first[j]);
    }
  }
  return first;
}

TEST(CoincidentPoints, AgreeWithEveryPairComparedOnClustersAcrossCells) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> where(-3.0, 5.0), near(-1.0, 1.0);
  for (const double tol : {1e-9, 1e-3, 0.25}) {
    std::vector<Point> x;
    for (int n = 0; n < 400; ++n) {
      if (n > 0 && n % 3 == 0) {
        // A partner within the tolerance (or just beyond it) of an earlier point.
        Point p = x[random() % x.size()];
        for (double& c : p) c += near(random) * tol * 0.6;
        x.push_back(p);
      } else {
        x.push_back({where(random), where(random), where(random)});
      }
    }
    x.push_back({std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0});
    const Coincidence c = coincident_points(x, tol);
    const std::vector<std::size_t> expected = every_pair(x, tol);
    EXPECT_EQ(c.first, expected) << "tolerance " << tol;
    std::size_t count = 0;
    for (std::size_t i = 0; i < x.size(); ++i) count += expected[i] != i;
    EXPECT_EQ(c.count, count);
    EXPECT_GT(count, 50u);
  }
}

TEST(CoincidentPoints, ToleranceIsAFractionOfTheDiagonalAndZeroForOnePlace) {
  EXPECT_DOUBLE_EQ(coincidence_tolerance({{0, 0, 0}, {3, 4, 12}, {1, 1, 1}}), 13e-9);
  const std::vector<Point> same = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
  EXPECT_EQ(coincidence_tolerance(same), 0.0);
  EXPECT_EQ(coincident_points(same, 0.0).count, 2u);
}

TEST(CoincidentNodes, MeshgenNodesAtOnePlaceAreRefusedWithTheirLines) {
  // Two bricks side by side, each with its own four nodes on x = 1.
  std::ostringstream text;
  int n = 0;
  for (double x0 : {0.0, 1.0})
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) text << "ND " << ++n << " " << x0 + i << " " << j << " " << k << "\n";
  text << "EL 1 BRICK 0 8 1 2 4 3 5 6 8 7\nEL 2 BRICK 0 8 9 10 12 11 13 14 16 15\n";
  std::istringstream in(text.str());
  const MeshgenMesh mesh = read_meshgen(in, "apart.msh");
  try {
    refuse_coincident_nodes(mesh);
    ADD_FAILURE() << "not refused";
  } catch (const Refusal& r) {
    EXPECT_EQ(std::string(r.what()),
              "MESHGEN file apart.msh: 4 nodes stand where another node stands (within 2.4E-09, 1e-9 of the "
              "mesh's diagonal): node 9 (line 9) at node 2 (line 2), node 11 (line 11) at node 4 (line 4), "
              "node 13 (line 13) at node 6 (line 6), node 15 (line 15) at node 8 (line 8); the elements on "
              "either side are not joined there: merge the coincident nodes where the mesh is made (Gmsh: "
              "Coherence, or uvwp-gmsh --merge) and convert again");
  }
}

// A header value that its data-file field cannot hold is refused naming the
// line, the values and the field.
TEST(DataFileHeader, AValueTooLargeForItsFieldNamesTheLineAndTheValues) {
  std::istringstream in(
      "ND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nND 4 0 1 0\nND 5 0 0 1\nND 6 1 0 1\nND 7 1 1 1\nND 8 0 1 1\n"
      "EL 1 BRICK 0 8 1 2 3 4 5 6 7 8\n");
  const MeshgenMesh mesh = read_meshgen(in, "one.msh");
  DataControls controls;
  controls.gravity = std::array<double, 3>{0.0, -1e12, 0.0};
  try {
    data_file_text(mesh, 1.0, "one", controls);
    ADD_FAILURE() << "taken";
  } catch (const Refusal& r) {
    EXPECT_EQ(std::string(r.what()),
              "MESHGEN file one.msh: a value too large for its field in the data file, line 5: grav1, grav2, "
              "grav3 = 0, -1e+12, 0 in 3F10.3");
  }
}

}  // namespace
}  // namespace uvwp::meshconv
