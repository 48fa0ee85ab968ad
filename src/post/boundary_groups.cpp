/*
 * Finds the outer faces of the brick mesh and sorts them into named groups by the conditions at
 * their nodes. boundary_faces keeps the faces that occur once and turns them outward;
 * groups_from_conditions takes such a list, asks NodeConditions for the kind of each face and
 * splits each kind into connected parts. group_kinds applies the same classification to groups it
 * is given. NodeConditions gathers the constraint records once into per-node tables, so that
 * classifying a face only looks up its nodes.
 */
#include "post/boundary_groups.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>

#include "boundary/quad_face.hpp"
#include "model/axis.hpp"
#include "model/element_kind.hpp"
#include "post/face_nodes.hpp"

namespace uvwp::post {

namespace {

// The connected parts of faces (sharing a node), in the order of their first faces.
std::vector<std::vector<Face>> connected_parts(const std::vector<Face>& faces) {
  // Union-find over face indices: each face starts as its own root, and faces that meet at a node
  // are merged.
  std::vector<std::size_t> parent(faces.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::map<int, std::size_t> first_face_of_node;
  for (std::size_t i = 0; i < faces.size(); ++i)
    for (const int n : faces[i]) {
      const auto [it, fresh] = first_face_of_node.emplace(n, i);
      if (!fresh) {
        // The lower index becomes the root. If face 2 shares one node with face 0 and another with
        // face 1, it first joins 0, then root 1 is hung under 0, leaving one part of three faces.
        const std::size_t a = root(it->second), b = root(i);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
  std::vector<std::vector<Face>> parts;
  std::map<std::size_t, std::size_t> part_of_root;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // parts.size() is the number a new part would get; emplace ignores it when the root is already
    // known, so parts are numbered by first appearance.
    const auto [it, fresh] = part_of_root.emplace(root(i), parts.size());
    if (fresh) parts.emplace_back();
    parts[it->second].push_back(faces[i]);
  }
  return parts;
}

}  // namespace

boundary::Corners face_corners(const Model& m, const Face& f) {
  boundary::Corners x;
  for (std::size_t i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) x[i][static_cast<std::size_t>(c)] = m.CORD(f[i], c + 1);
  return x;
}

std::vector<Face> boundary_faces(const Model& m) {
  std::map<Face, int> count;
  std::vector<std::pair<Face, int>> all;  // face, its element
  for (int e = 1; e <= m.nel; ++e)
    for (const auto& local : boundary::kBrickFaces) {
      Face f;
      for (int i = 0; i < 4; ++i) f[static_cast<std::size_t>(i)] = m.NODE(e, local[i] + 1);
      // Every face must be counted before one can be judged: a face shared with a later element
      // would still stand at 1 here.
      ++count[boundary::face_key(f)];
      all.emplace_back(f, e);
    }
  std::vector<Face> faces;
  for (auto& [f, e] : all) {
    if (count[boundary::face_key(f)] != 1) continue;
    // Outward: the area vector points away from the brick's centre.
    double centre[3] = {0.0, 0.0, 0.0}, mid[3] = {0.0, 0.0, 0.0};
    for (int k = 1; k <= 8; ++k)
      for (int c = 0; c < 3; ++c) centre[c] += m.CORD(m.NODE(e, k), c + 1) / 8.0;
    for (const int n : f)
      for (int c = 0; c < 3; ++c) mid[c] += m.CORD(n, c + 1) / 4.0;
    const boundary::Point a = boundary::diagonal_cross(face_corners(m, f));
    // Swapping the second and fourth corners turns 1 2 3 4 into 1 4 3 2: the first diagonal stays,
    // the second changes sign, and so does their cross product.
    if (a[0] * (mid[0] - centre[0]) + a[1] * (mid[1] - centre[1]) + a[2] * (mid[2] - centre[2]) < 0.0)
      std::swap(f[1], f[3]);
    faces.push_back(f);
  }
  return faces;
}

namespace {

// What each node carries: the last record of a node and code stands; with
// icoord = 1 the layer carries w = 0 at every node, records or not.
class NodeConditions {
 public:
  // Keeps a reference to the model, which must outlive this object, but copies the conditions:
  // later changes to IBC, JBC or VBC are not seen.
  explicit NodeConditions(const Model& m) : m_(m) {
    if (taylor_hood(m)) nine_.emplace(m);
    const std::size_t nnp = static_cast<std::size_t>(m.nnp);
    given_.assign(nnp + 1, {0, 0, 0, 0});
    velocity_.assign(nnp + 1, {0.0, 0.0, 0.0});
    for (int i = 1; i <= m.nbc; ++i) {
      const int code = m.JBC(i), n = m.IBC(i);
      // A code or node outside these ranges would index past the tables below.
      if (code < 1 || code > 4 || n < 1 || n > m.nnp) continue;
      given_[static_cast<std::size_t>(n)][static_cast<std::size_t>(code - 1)] = 1;
      if (code <= 3) velocity_[static_cast<std::size_t>(n)][static_cast<std::size_t>(code - 1)] = m.VBC(i);
    }
    if (axisymmetric(m))
      for (std::size_t n = 1; n <= nnp; ++n) {
        given_[n][2] = 1;
        velocity_[n][2] = 0.0;
      }
  }

  FaceKind kind(const Face& f) const {
    bool pressure = true, velocities = true, at_rest = true, across = false;
    const boundary::Point a = boundary::diagonal_cross(face_corners(m_, f));
    const double area = boundary::length(a);
    // The velocity of all the face's nodes: a 27-node face's mid nodes carry
    // an inlet's profile where its corners lie on walls.
    const std::vector<int> nodes = velocity_nodes(f);
    // Pressure is looked up on the four corners only, and decides the kind even where velocities
    // are given too.
    for (const int n : f) pressure = pressure && given_[static_cast<std::size_t>(n)][3];
    for (const int n : nodes) {
      const auto& g = given_[static_cast<std::size_t>(n)];
      const auto& v = velocity_[static_cast<std::size_t>(n)];
      velocities = velocities && g[0] && g[1] && g[2];
      const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      at_rest = at_rest && speed == 0.0;
      // The tolerance scales with speed and area, so the test is on direction alone: a velocity
      // crosses the face when its cosine to the normal exceeds 1e-9 in size. A node at rest gives
      // 0 > 0 and does not count.
      if (area > 0.0 && std::abs(v[0] * a[0] + v[1] * a[1] + v[2] * a[2]) > 1e-9 * speed * area)
        across = true;
    }
    if (pressure) return FaceKind::Pressure;
    if (velocities) return across ? FaceKind::Inlet : at_rest ? FaceKind::Wall : FaceKind::MovingWall;
    // A symmetry plane: the normal along axis c, u_c = 0 given at every corner.
    for (std::size_t c = 0; c < 3 && area > 0.0; ++c) {
      // For a normal along axis c, |a[c]| equals the whole length of a. A zero-area face has no
      // direction and skips the loop.
      if (std::abs(a[c]) < (1.0 - 1e-9) * area) continue;
      bool held = true;
      for (const int n : nodes)
        held = held && given_[static_cast<std::size_t>(n)][c] &&
               velocity_[static_cast<std::size_t>(n)][c] == 0.0;
      if (held) return FaceKind::Symmetry;
    }
    return FaceKind::Other;
  }

 private:
  std::vector<int> velocity_nodes(const Face& f) const {
    if (!nine_) return {f.begin(), f.end()};
    const auto all = nine_->of(f);
    return {all.begin(), all.end()};
  }

  const Model& m_;
  std::optional<FaceNodes> nine_;  // a 27-node mesh's faces
  std::vector<std::array<char, 4>> given_;
  std::vector<std::array<double, 3>> velocity_;
};

}  // namespace

std::vector<BoundaryGroup> groups_from_conditions(const Model& m, const std::vector<Face>& faces) {
  const NodeConditions conditions(m);
  // Indexed by FaceKind, so the order must match its enumerators.
  const char* kinds[6] = {"outlet", "inlet", "wall", "moving_wall", "symmetry", "other"};
  std::vector<Face> of_kind[6];
  for (const Face& f : faces) of_kind[static_cast<int>(conditions.kind(f))].push_back(f);
  std::vector<BoundaryGroup> groups;
  for (int k = 0; k < 6; ++k) {
    const std::vector<std::vector<Face>> parts = connected_parts(of_kind[k]);
    for (std::size_t p = 0; p < parts.size(); ++p) {
      std::string group(kinds[k]);
      if (parts.size() > 1) group.append("_").append(std::to_string(p + 1));
      groups.push_back({group, parts[p]});
    }
  }
  return groups;
}

std::vector<FaceKind> group_kinds(const Model& m, const std::vector<BoundaryGroup>& groups) {
  const NodeConditions conditions(m);
  std::vector<FaceKind> kinds;
  for (const BoundaryGroup& g : groups) {
    // The first face sets the kind, and one that differs makes it Other for good: wall, inlet,
    // wall ends as Other, since the last wall differs from Other too.
    FaceKind kind = g.faces.empty() ? FaceKind::Other : conditions.kind(g.faces.front());
    for (const Face& f : g.faces)
      if (conditions.kind(f) != kind) kind = FaceKind::Other;
    kinds.push_back(kind);
  }
  return kinds;
}

}  // namespace uvwp::post
