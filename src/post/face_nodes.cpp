/*
 * Extends a four-corner face of a 27-node brick mesh to its nine nodes and their coordinates. The
 * constructor indexes every element's faces by key; a lookup then finds an element with the face,
 * places the corners in its natural coordinates and derives the other five nodes from them. The
 * node numbers found this way are what the coordinate lookup takes.
 */
#include "post/face_nodes.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "element/hex27.hpp"

namespace uvwp::post {

namespace {

// The local node of a 27-node brick at natural coordinates (s, t, u), each
// −1, 0 or +1, or −1.
int local_node_at(const std::array<int, 3>& at) {
  for (int a = 0; a < element::kHex27Nodes; ++a)
    if (element::kHex27Natural[static_cast<std::size_t>(a)] == at) return a;
  return -1;
}

}  // namespace

FaceNodes::FaceNodes(const MeshData& m) : mesh_(m) {
  for (int e = 1; e <= m.nel; ++e)
    for (const auto& local : boundary::kBrickFaces) {
      boundary::Face f;
      for (int i = 0; i < 4; ++i) f[static_cast<std::size_t>(i)] = std::abs(m.NODE(e, local[i] + 1));
      // emplace keeps the first entry, so a face shared by two elements stays with the
      // lower-numbered one.
      element_of_.emplace(boundary::face_key(f), e);
    }
}

std::array<int, boundary::kFace9Nodes> FaceNodes::of(const boundary::Face& f) const {
  const auto it = element_of_.find(boundary::face_key(f));
  if (it == element_of_.end())
    throw std::invalid_argument("the face of corners " + std::to_string(f[0]) + " " + std::to_string(f[1]) +
                                " " + std::to_string(f[2]) + " " + std::to_string(f[3]) +
                                " is no face of an element");
  const int e = it->second;
  // The natural coordinates of each corner in the element.
  std::array<std::array<int, 3>, 4> corner{};
  // Matching by node number keeps the caller's corner order, which the result follows whatever the
  // element's own numbering.
  for (std::size_t i = 0; i < 4; ++i)
    for (int a = 0; a < element::kHex27Corners; ++a)
      if (std::abs(mesh_.NODE(e, a + 1)) == f[i])
        corner[i] = element::kHex27Natural[static_cast<std::size_t>(a)];
  std::array<int, boundary::kFace9Nodes> nodes{};
  auto node_at = [&](const std::array<int, 3>& at) { return std::abs(mesh_.NODE(e, local_node_at(at) + 1)); };
  for (std::size_t i = 0; i < 4; ++i) {
    nodes[i] = f[i];
    std::array<int, 3> mid{};
    // The corners must run round the face: (−1,−1,−1) and (1,−1,−1) give the mid-edge (0,−1,−1),
    // stored at 4 + i.
    for (std::size_t d = 0; d < 3; ++d) mid[d] = (corner[i][d] + corner[(i + 1) % 4][d]) / 2;
    nodes[4 + i] = node_at(mid);
  }
  std::array<int, 3> centre{};
  // Corners 0 and 2 are diagonal, so their midpoint is the face's centre.
  for (std::size_t d = 0; d < 3; ++d) centre[d] = (corner[0][d] + corner[2][d]) / 2;
  nodes[8] = node_at(centre);
  return nodes;
}

boundary::Face9Points FaceNodes::points(const std::array<int, boundary::kFace9Nodes>& nodes) const {
  boundary::Face9Points x;
  for (std::size_t a = 0; a < nodes.size(); ++a)
    for (std::size_t c = 0; c < 3; ++c) x[a][c] = mesh_.CORD(nodes[a], static_cast<int>(c) + 1);
  return x;
}

}  // namespace uvwp::post
