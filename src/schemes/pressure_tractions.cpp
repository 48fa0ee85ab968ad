/*
 * Turns pressures prescribed at the corners of outer brick faces into nodal forces on the momentum
 * rows. The constructor does all the work: it gathers the boundary records by node, counts how
 * many elements share each face, and integrates the faces that qualify. It leaves a list of forces
 * sorted by element, along with marks on the nodes and faces concerned. Afterwards add_to and
 * takes only look these results up.
 */
#include "schemes/pressure_tractions.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "boundary/face9_pressure.hpp"
#include "boundary/quad_face.hpp"
#include "element/hex27.hpp"
#include "model/axis.hpp"
#include "model/element_kind.hpp"

namespace uvwp::schemes {

namespace {

using Natural = std::array<int, 3>;

// The local node of a 27-node brick at natural coordinates each −1, 0 or +1.
int local_node_at(const Natural& at) {
  for (int a = 0; a < element::kHex27Nodes; ++a)
    if (element::kHex27Natural[static_cast<std::size_t>(a)] == at) return a;
  return -1;
}

Natural halfway(const Natural& a, const Natural& b) {
  // The division is exact because corner coordinates are ±1 and their sums even: −1 and 1 give 0,
  // 1 and 1 give 1.
  return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// The local nodes of face `local` of a brick, in the order of
// boundary/quad9_face.hpp, its corners turned so that its area vector
// points out of element e.
std::array<int, boundary::kFace9Nodes> outward_face(const MeshData& m, int e, const int (&local)[4]) {
  std::array<int, 4> corner{local[0], local[1], local[2], local[3]};
  // Local nodes count from 0 here and from 1 in NODE, whose sign is dropped to get the node
  // number.
  const auto at = [&](int a) {
    boundary::Point x;
    for (std::size_t c = 0; c < 3; ++c) x[c] = m.CORD(std::abs(m.NODE(e, a + 1)), static_cast<int>(c) + 1);
    return x;
  };
  boundary::Point centre{}, middle{};
  for (int a = 0; a < element::kHex27Corners; ++a)
    for (std::size_t c = 0; c < 3; ++c) centre[c] += at(a)[c] / element::kHex27Corners;
  boundary::Corners x;
  for (std::size_t i = 0; i < 4; ++i) {
    x[i] = at(corner[i]);
    for (std::size_t c = 0; c < 3; ++c) middle[c] += x[i][c] / 4.0;
  }
  const boundary::Point a = boundary::diagonal_cross(x);
  // A negative product with the vector from the element's centre to the face's middle means the
  // area vector points inward. Swapping corners 1 and 3 reverses the direction of travel and keeps
  // both diagonals.
  if (a[0] * (middle[0] - centre[0]) + a[1] * (middle[1] - centre[1]) + a[2] * (middle[2] - centre[2]) < 0.0)
    std::swap(corner[1], corner[3]);
  std::array<int, boundary::kFace9Nodes> nodes{};
  const auto natural = [](int a) { return element::kHex27Natural[static_cast<std::size_t>(a)]; };
  for (std::size_t i = 0; i < 4; ++i) {
    nodes[i] = corner[i];
    // Mid-side node 4 + i lies between corners i and i + 1, so it must be found after the swap.
    // Corners (−1,−1,1) and (1,−1,1) give (0,−1,1).
    nodes[4 + i] = local_node_at(halfway(natural(corner[i]), natural(corner[(i + 1) % 4])));
  }
  nodes[8] = local_node_at(halfway(natural(corner[0]), natural(corner[2])));
  return nodes;
}

}  // namespace

PressureTractions::PressureTractions(const MeshData& m, const Constraints& bc, const Controls& c)
    : released_(static_cast<std::size_t>(m.nnp) + 1, 0), loaded_(static_cast<std::size_t>(m.nnp) + 1, 0) {
  // The last record of a node and code stands, as the prescribed values take them.
  const std::size_t nodes = static_cast<std::size_t>(m.nnp) + 1;
  // Indexed by node, with entry 0 unused, then by code − 1: 0 to 2 are the velocity components, 3
  // the pressure.
  std::vector<std::array<char, 4>> given(nodes, {0, 0, 0, 0});
  std::vector<double> pressure(nodes, 0.0);
  for (int i = 1; i <= bc.nbc; ++i) {
    const int code = bc.JBC(i), n = bc.IBC(i);
    if (code < 1 || code > 4 || n < 1 || n > m.nnp) continue;
    given[static_cast<std::size_t>(n)][static_cast<std::size_t>(code - 1)] = 1;
    if (code == 4) pressure[static_cast<std::size_t>(n)] = bc.VBC(i);
  }
  const bool axisym = axisymmetric(c);
  if (taylor_hood(m)) {
    // A face counted twice lies between two elements. The count has to be complete before the
    // second pass can pick out the outer faces, whose count is 1.
    std::map<std::array<int, 4>, int> count;
    for (int e = 1; e <= m.nel; ++e)
      for (const auto& local : boundary::kBrickFaces) {
        std::array<int, 4> f;
        for (std::size_t i = 0; i < 4; ++i) f[i] = std::abs(m.NODE(e, local[i] + 1));
        ++count[boundary::face_key(f)];
      }
    for (int e = 1; e <= m.nel; ++e)
      for (const auto& local : boundary::kBrickFaces) {
        std::array<int, 4> f;
        for (std::size_t i = 0; i < 4; ++i) f[i] = std::abs(m.NODE(e, local[i] + 1));
        if (count[boundary::face_key(f)] != 1) continue;
        // One corner without a pressure record is enough to leave the face out.
        if (!std::all_of(f.begin(), f.end(),
                         [&](int n) { return given[static_cast<std::size_t>(n)][3] != 0; }))
          continue;
        const std::array<int, boundary::kFace9Nodes> face = outward_face(m, e, local);
        const auto node = [&](int a) { return std::abs(m.NODE(e, a + 1)); };
        // A face whose velocity is held everywhere takes nothing of a
        // traction: its pressure records stay values.
        const bool held = std::all_of(face.begin(), face.end(), [&](int a) {
          const auto& g = given[static_cast<std::size_t>(node(a))];
          // In the axisymmetric case the third velocity component need not be prescribed for the
          // node to count as held.
          return g[0] != 0 && g[1] != 0 && (g[2] != 0 || axisym);
        });
        if (held) continue;
        boundary::Face9Points x;
        std::array<double, 4> p{};
        for (std::size_t a = 0; a < face.size(); ++a)
          for (std::size_t k = 0; k < 3; ++k) x[a][k] = m.CORD(node(face[a]), static_cast<int>(k) + 1);
        for (std::size_t k = 0; k < 4; ++k) p[k] = pressure[static_cast<std::size_t>(node(face[k]))];
        const boundary::Face9Forces forces = boundary::face9_pressure_forces(x, p, axisym);
        // Elements are visited in rising order, so a further face of e finds its entry at the
        // back, and the list ends up sorted as find needs it.
        if (forces_.empty() || forces_.back().element != e) forces_.push_back({e, {}});
        ElementForces& to = forces_.back();
        for (std::size_t a = 0; a < face.size(); ++a) {
          // Added, not assigned, since two loaded faces of one element share the nodes of their
          // common edge.
          for (std::size_t k = 0; k < 3; ++k) to.force[static_cast<std::size_t>(face[a])][k] += forces[a][k];
          loaded_[static_cast<std::size_t>(node(face[a]))] = 1;
        }
        // Only the four corners carry pressure records that the face used, whereas all nine nodes
        // are marked as loaded.
        for (std::size_t k = 0; k < 4; ++k) released_[static_cast<std::size_t>(node(face[k]))] = 1;
        faces_taking_.insert(boundary::face_key(f));
        ++faces_;
      }
  }
  // Counts the pressure nodes that no loaded face released. A corner shared by a held face and a
  // loaded one is released.
  for (std::size_t n = 1; n < nodes; ++n)
    if (given[n][3] != 0 && released_[n] == 0) ++prescribed_;
}

const PressureTractions::ElementForces* PressureTractions::find(int e) const {
  const auto it = std::lower_bound(forces_.begin(), forces_.end(), e,
                                   [](const ElementForces& f, int element) { return f.element < element; });
  return it == forces_.end() || it->element != e ? nullptr : &*it;
}

bool PressureTractions::takes(std::array<int, 4> corners) const {
  // The key was built from node numbers without their sign, so the corners must be given that way.
  return faces_taking_.count(boundary::face_key(corners)) != 0;
}

void PressureTractions::add_to(int e, Table1<double>& RR) const {
  const ElementForces* f = find(e);
  if (f == nullptr) return;
  for (int a = 0; a < element::kHex27Nodes; ++a)
    for (int k = 0; k < 3; ++k)
      RR(a + 1 + k * element::kHex27Nodes) +=
          f->force[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)];
}

}  // namespace uvwp::schemes
