// The uniform refinement of a MESHGEN mesh on a small distorted channel of
// 2 × 2 × 1 bricks (walls at y = 0 and 2, a plug inlet at x = 0, the
// pressure at x = 2, w = 0 on the z faces): what the refined bricks fill and
// bound, the flux of the prescribed inflow, the conditions of the new nodes,
// the split groups, and the file that the converter reads back.
#include "meshconv/uniform_refinement.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "boundary/quad_face.hpp"

namespace uvwp::meshconv {
namespace {

// Corner c of a brick (i, j, k offsets 0/1, in the order of its parameters)
// is MESHGEN position kPosition[c], the order uvwp-gmsh writes.
constexpr int kPosition[8] = {1, 0, 4, 5, 2, 3, 7, 6};
constexpr int kAt[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

constexpr int NX = 2, NY = 2, NZ = 1;
int node(int i, int j, int k) { return 1 + i + (NX + 1) * (j + (NY + 1) * k); }

// A sheared, non-planar lattice: the faces are bilinear, not flat.
boundary::Point at(int i, int j, int k) {
  return {i + 0.15 * j * k + 0.1 * (i == 1) * (j == 1), j + 0.2 * i * k, 0.5 * k + 0.1 * i * j};
}

MeshgenMesh channel(bool plane_flow = false) {
  std::ostringstream text;
  for (int k = 0; k <= NZ; ++k)
    for (int j = 0; j <= NY; ++j)
      for (int i = 0; i <= NX; ++i) {
        const boundary::Point x = at(i, j, k);
        text << "ND " << node(i, j, k) << " " << x[0] << " " << x[1] << " " << x[2] << "\n";
      }
  int e = 0;
  for (int j = 0; j < NY; ++j)
    for (int i = 0; i < NX; ++i) {
      int nod[8];
      for (int c = 0; c < 8; ++c) nod[kPosition[c]] = node(i + kAt[c][0], j + kAt[c][1], kAt[c][2]);
      text << "EL " << ++e << " BRK8 0 8";
      for (int n : nod) text << " " << n;
      text << "\n";
    }
  auto vnd = [&](int n, const char* c, double v) {
    char line[64];
    std::snprintf(line, sizeof line, "VND%8d%s %16.9E\n", n, c, v);
    text << line;
  };
  for (int k = 0; k <= NZ; ++k)
    for (int j = 0; j <= NY; ++j)
      for (int i = 0; i <= NX; ++i) {
        const int n = node(i, j, k);
        const bool wall = j == 0 || j == NY;
        if (wall || i == 0) {
          vnd(n, "VX", wall ? 0.0 : 1.0);
          vnd(n, "VY", 0.0);
          vnd(n, "VZ", 0.0);
        } else {
          if (plane_flow) vnd(n, "VY", 0.0);
          vnd(n, "VZ", 0.0);
        }
        if (i == NX) {
          char line[64];
          std::snprintf(line, sizeof line, "NPRND %5d%20.12E\n", n, 2.5);
          text << line;
        }
      }
  std::istringstream in(text.str());
  return read_meshgen(in, "channel.mgn");
}

std::vector<boundary::BoundaryGroup> groups() {
  boundary::BoundaryGroup inlet{"inlet", {}}, outlet{"outlet", {}};
  for (int j = 0; j < NY; ++j) {
    inlet.faces.push_back({node(0, j, 0), node(0, j + 1, 0), node(0, j + 1, 1), node(0, j, 1)});
    outlet.faces.push_back({node(NX, j, 0), node(NX, j + 1, 0), node(NX, j + 1, 1), node(NX, j, 1)});
  }
  return {inlet, outlet};
}

boundary::Point position(const MeshgenMesh& m, int n) {
  const NodeLine& l = m.nodes.at(static_cast<std::size_t>(n - 1));
  return {l.x, l.y, l.z};
}

// The volume of each trilinear brick by the 2 × 2 × 2 Gauss rule, exact for
// its Jacobian.
std::vector<double> volumes(const MeshgenMesh& m) {
  std::vector<double> v;
  const double g = 1.0 / std::sqrt(3.0);
  for (const ElementLine& e : m.elements) {
    double sum = 0.0;
    for (double r : {-g, g})
      for (double s : {-g, g})
        for (double t : {-g, g}) {
          double J[3][3] = {};
          for (int c = 0; c < 8; ++c) {
            const double sc[3] = {2.0 * kAt[c][0] - 1, 2.0 * kAt[c][1] - 1, 2.0 * kAt[c][2] - 1};
            const double f[3] = {1 + sc[0] * r, 1 + sc[1] * s, 1 + sc[2] * t};
            const double dN[3] = {sc[0] * f[1] * f[2] / 8, f[0] * sc[1] * f[2] / 8, f[0] * f[1] * sc[2] / 8};
            const boundary::Point x = position(m, e.NOD[kPosition[c]]);
            for (int a = 0; a < 3; ++a)
              for (int d = 0; d < 3; ++d) J[a][d] += x[a] * dN[d];
          }
          sum += J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                 J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                 J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
        }
    v.push_back(sum);
  }
  return v;
}

double total(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

// The node's prescribed values: components 1 to 3 the velocity, 4 the pressure.
std::map<int, std::array<std::optional<double>, 5>> conditions(const MeshgenMesh& m) {
  std::map<int, std::array<std::optional<double>, 5>> c;
  for (const VelocityLine& v : m.velocity) c[v.node][v.component] = v.value;
  for (const PressureLine& p : m.pressure) c[p.node][4] = p.value;
  return c;
}

// The area of faces and the flux of the prescribed u·n through them, the
// velocity bilinear between the corners' values, by the 2 × 2 Gauss rule on
// each of parts × parts squares of a face's parameters (the area of a face
// that is not flat is not a polynomial: a coarse face of 2k parts and its
// quarters of k take the same points).
struct FaceSums {
  double area = 0.0, flux = 0.0;
};
FaceSums sums(const MeshgenMesh& m, const std::vector<boundary::Face>& faces, int parts) {
  const auto given = conditions(m);
  FaceSums out;
  const double h = 2.0 / parts;
  for (const boundary::Face& f : faces) {
    boundary::Corners x;
    for (int a = 0; a < 4; ++a) x[a] = position(m, f[a]);
    for (int ps = 0; ps < parts; ++ps)
      for (int pt = 0; pt < parts; ++pt)
        for (const auto& st : boundary::gauss_2x2()) {
          const double s = -1.0 + h * (ps + 0.5 * (st[0] + 1.0)), t = -1.0 + h * (pt + 0.5 * (st[1] + 1.0));
          const boundary::FacePoint q = boundary::face_point(x, s, t);
          const double w = h * h / 4.0;
          out.area += boundary::length(q.dA) * w;
          for (int a = 0; a < 4; ++a) {
            const auto c = given.find(f[a]);
            if (c == given.end()) continue;
            for (int d = 0; d < 3; ++d) out.flux += q.N[a] * c->second[d + 1].value_or(0.0) * q.dA[d] * w;
          }
        }
  }
  return out;
}

// The new node at the mean of these coarse nodes.
int new_node_at(const MeshgenMesh& fine, const MeshgenMesh& coarse, const std::vector<int>& corners) {
  boundary::Point x{0, 0, 0};
  for (int n : corners)
    for (int d = 0; d < 3; ++d) x[d] += position(coarse, n)[d] / static_cast<double>(corners.size());
  for (const NodeLine& n : fine.nodes)
    if (std::abs(n.x - x[0]) + std::abs(n.y - x[1]) + std::abs(n.z - x[2]) < 1e-12) return n.number;
  ADD_FAILURE() << "no node at the mean of the corners";
  return 0;
}

TEST(UniformRefinement, FillsAndBoundsTheCoarseBricksWithSharedNodes) {
  const MeshgenMesh coarse = channel();
  const RefinedMesh fine = refine_uniformly(coarse, groups());
  // The 4 × 4 × 2 bricks of the lattice 5 × 5 × 3: every new node shared.
  EXPECT_EQ(fine.mesh.elements.size(), 32u);
  EXPECT_EQ(fine.mesh.nodes.size(), 75u);
  const std::vector<double> v = volumes(fine.mesh);
  for (double b : v) EXPECT_GT(b, 0.0) << "a refined brick turned inside out";
  EXPECT_NEAR(total(v), total(volumes(coarse)), 1e-13);

  const std::vector<boundary::Face> coarse_faces = meshgen_boundary_faces(coarse);
  const std::vector<boundary::Face> fine_faces = meshgen_boundary_faces(fine.mesh);
  EXPECT_EQ(coarse_faces.size(), 16u);
  EXPECT_EQ(fine_faces.size(), 64u);
  EXPECT_NEAR(sums(fine.mesh, fine_faces, 4).area, sums(coarse, coarse_faces, 8).area, 1e-12);
}

TEST(UniformRefinement, KeepsThePrescribedFluxAndGivesTheNewBoundaryNodesTheCornersField) {
  const MeshgenMesh coarse = channel();
  const RefinedMesh fine = refine_uniformly(coarse, groups());
  const FaceSums in_coarse = sums(coarse, groups()[0].faces, 8),
                 in_fine = sums(fine.mesh, fine.groups[0].faces, 4);
  EXPECT_GT(std::abs(in_coarse.flux), 0.1);
  EXPECT_NEAR(in_fine.flux, in_coarse.flux, 1e-13);
  EXPECT_NEAR(in_fine.area, in_coarse.area, 1e-13);

  const auto given = conditions(fine.mesh);
  auto of = [&](const std::vector<int>& corners) {
    const auto c = given.find(new_node_at(fine.mesh, coarse, corners));
    return c == given.end() ? std::array<std::optional<double>, 5>{} : c->second;
  };
  using V = std::array<std::optional<double>, 5>;
  constexpr std::nullopt_t none = std::nullopt;
  auto uvwp = [](std::optional<double> u, std::optional<double> v, std::optional<double> w,
                 std::optional<double> p) {
    return V{std::nullopt, u, v, w, p};
  };
  struct Case {
    const char* where;
    std::vector<int> corners;
    V expected;
  };
  const Case cases[] = {
      {"inlet edge from a wall node to an inlet node",
       {node(0, 0, 0), node(0, 1, 0)},
       uvwp(0.5, 0.0, 0.0, none)},
      {"inlet face centre",
       {node(0, 0, 0), node(0, 1, 0), node(0, 1, 1), node(0, 0, 1)},
       uvwp(0.5, 0.0, 0.0, none)},
      {"wall face centre",
       {node(0, 0, 0), node(1, 0, 0), node(1, 0, 1), node(0, 0, 1)},
       uvwp(0.0, 0.0, 0.0, none)},
      {"outlet face centre",
       {node(2, 0, 0), node(2, 1, 0), node(2, 1, 1), node(2, 0, 1)},
       uvwp(none, none, 0.0, 2.5)},
      {"symmetry face centre",
       {node(0, 0, 0), node(1, 0, 0), node(1, 1, 0), node(0, 1, 0)},
       uvwp(none, none, 0.0, none)},
      // Inside the fluid only w = 0, which every node of this one layer has.
      {"edge through the fluid", {node(1, 1, 0), node(1, 1, 1)}, uvwp(none, none, 0.0, none)},
      {"face between two bricks, two of its corners on a wall",
       {node(1, 0, 0), node(1, 1, 0), node(1, 1, 1), node(1, 0, 1)},
       uvwp(none, none, 0.0, none)},
  };
  for (const Case& c : cases) {
    const V got = of(c.corners);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(got[k], c.expected[k]) << c.where << ", component " << k;
  }
  // A component that every node prescribes is a condition on the whole field.
  const RefinedMesh plane = refine_uniformly(channel(true), groups());
  for (int n = 1; n <= 75; ++n) EXPECT_EQ(conditions(plane.mesh)[n][2], 0.0) << "node " << n;
}

TEST(UniformRefinement, SplitsEachGroupFaceIntoTheFourFacesOfTheRefinedBoundary) {
  const MeshgenMesh coarse = channel();
  const RefinedMesh fine = refine_uniformly(coarse, groups());
  ASSERT_EQ(fine.groups.size(), 2u);
  EXPECT_EQ(fine.groups[1].name, "outlet");
  // The groups file of the refined groups reads back against the refined
  // mesh's boundary: each face is one of its faces.
  std::istringstream text(boundary::groups_file_text(fine.groups));
  const auto back = boundary::read_groups_file(text, "refined.groups", meshgen_boundary_faces(fine.mesh));
  for (std::size_t g = 0; g < 2; ++g) {
    EXPECT_EQ(back[g].faces.size(), 4 * groups()[g].faces.size());
    EXPECT_NEAR(sums(fine.mesh, back[g].faces, 4).area, sums(coarse, groups()[g].faces, 8).area, 1e-13);
  }
  // A face that is not on the mesh's boundary cannot be split.
  boundary::BoundaryGroup inside{"inside", {{node(1, 0, 0), node(1, 1, 0), node(1, 1, 1), node(1, 0, 1)}}};
  EXPECT_THROW(refine_uniformly(coarse, {inside}), Refusal);
}

TEST(UniformRefinement, WritesAFileThatReadsBackToTheSameMesh) {
  const RefinedMesh fine = refine_uniformly(channel(), groups());
  std::istringstream text(meshgen_file_text(fine.mesh));
  const MeshgenMesh back = read_meshgen(text, "refined.mgn");
  ASSERT_EQ(back.nodes.size(), fine.mesh.nodes.size());
  for (std::size_t n = 0; n < back.nodes.size(); ++n) {
    EXPECT_EQ(back.nodes[n].x, fine.mesh.nodes[n].x);
    EXPECT_EQ(back.nodes[n].y, fine.mesh.nodes[n].y);
    EXPECT_EQ(back.nodes[n].z, fine.mesh.nodes[n].z);
  }
  ASSERT_EQ(back.elements.size(), fine.mesh.elements.size());
  for (std::size_t e = 0; e < back.elements.size(); ++e)
    EXPECT_EQ(back.elements[e].NOD, fine.mesh.elements[e].NOD);
  EXPECT_EQ(conditions(back), conditions(fine.mesh));
  EXPECT_TRUE(back.skipped_velocity_lines.empty());
}

}  // namespace
}  // namespace uvwp::meshconv
