// The quadrilateral face against plane geometry worked out by hand: the
// faces of a box, a skewed quadrilateral in a tilted plane, and the Gauss
// rules on polynomials.
#include "boundary/quad_face.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace uvwp::boundary {
namespace {

// A box 2 × 4 × 6, its corners numbered as a brick's: each face of the table
// goes round its rectangle, so the diagonals' cross product is twice its
// area, along the axis the face is normal to.
TEST(QuadFace, TheBricksFacesGoRoundThem) {
  const double h[3] = {1.0, 2.0, 3.0};
  const double corner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  int faces_of_corner[8] = {};
  for (const auto& face : kBrickFaces) {
    Corners x;
    int fixed = -1;  // the axis along which the face's corners agree
    for (int c = 0; c < 3; ++c) {
      bool same = true;
      for (int k = 0; k < 4; ++k) same = same && corner[face[k]][c] == corner[face[0]][c];
      if (same) fixed = c;
    }
    ASSERT_GE(fixed, 0);
    for (std::size_t k = 0; k < 4; ++k) {
      ++faces_of_corner[face[k]];
      for (std::size_t c = 0; c < 3; ++c) x[k][c] = h[c] * corner[face[k]][c];
    }
    const Point a = diagonal_cross(x);
    const double area = 4.0 * h[(fixed + 1) % 3] * h[(fixed + 2) % 3];
    EXPECT_EQ(length(a), 2.0 * area);
    EXPECT_EQ(std::abs(a[static_cast<std::size_t>(fixed)]), 2.0 * area);
  }
  for (const int n : faces_of_corner) EXPECT_EQ(n, 3);
  EXPECT_EQ(face_key(std::array<int, 4>{7, 3, 9, 1}), face_key(std::array<int, 4>{1, 9, 3, 7}));
}

// The quadrilateral (0,0), (3,0), (4,2), (1,3) of area 8 (shoelace), put in
// the plane through (1,2,3) spanned by (1,0,0) and (0,0.6,0.8), whose
// normal is (0,−0.8,0.6).
TEST(QuadFace, PointsAreaAndNormalOfASkewedFace) {
  const double plane[4][2] = {{0, 0}, {3, 0}, {4, 2}, {1, 3}};
  Corners x;
  for (std::size_t k = 0; k < 4; ++k)
    x[k] = {1.0 + plane[k][0], 2.0 + 0.6 * plane[k][1], 3.0 + 0.8 * plane[k][1]};
  const Point normal = {0.0, -0.8, 0.6};
  for (std::size_t k = 0; k < 4; ++k) {
    const FacePoint q = face_point(x, kCornerS[k], kCornerT[k]);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(q.x[c], x[k][c], 1e-15);
    for (std::size_t a = 0; a < 4; ++a) EXPECT_EQ(q.N[a], a == k ? 1.0 : 0.0);
  }
  // |dA| is linear in s and t on a flat face: the 2 × 2 rule is exact.
  double area = 0.0;
  for (const auto& st : gauss_2x2()) {
    const FacePoint q = face_point(x, st[0], st[1]);
    EXPECT_NEAR(q.N[0] + q.N[1] + q.N[2] + q.N[3], 1.0, 1e-15);
    const double dA = length(q.dA);
    area += dA;
    const Point n = divided(q.dA, dA);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(n[c], normal[c], 1e-14);
  }
  EXPECT_NEAR(area, 8.0, 1e-13);
  const Point a = diagonal_cross(x);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(a[c], 16.0 * normal[c], 1e-13);
}

// The 3-point rule integrates s⁰ … s⁵ over [−1, 1] exactly; the 2 × 2 rule
// s^i·t^j for i, j ≤ 3, its points in the corners' order.
TEST(QuadFace, GaussRulesAreExact) {
  const Gauss3 g = gauss_3();
  for (int k = 0; k <= 5; ++k) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) sum += g.weight[i] * std::pow(g.point[i], k);
    EXPECT_NEAR(sum, k % 2 == 1 ? 0.0 : 2.0 / (k + 1), 1e-15) << "s^" << k;
  }
  const auto points = gauss_2x2();
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 3; ++j) {
      double sum = 0.0;
      for (const auto& st : points) sum += std::pow(st[0], i) * std::pow(st[1], j);
      const double exact = (i % 2 == 1 || j % 2 == 1) ? 0.0 : 4.0 / ((i + 1) * (j + 1));
      EXPECT_NEAR(sum, exact, 1e-15) << "s^" << i << " t^" << j;
    }
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(points[k][0] > 0.0, kCornerS[k] > 0.0);
    EXPECT_EQ(points[k][1] > 0.0, kCornerT[k] > 0.0);
  }
}

}  // namespace
}  // namespace uvwp::boundary
