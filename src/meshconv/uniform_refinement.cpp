// Each brick is taken on its 3 × 3 × 3 lattice of parameters (0, 1, 2 along
// each of its three directions): a lattice point is a corner, the midpoint of
// an edge, the centre of a face or the brick's centre, known by the corners
// of that edge, face or brick. That key, the corners' node numbers in
// ascending order, is the same in every brick that shares the point, so the
// point is one node.
#include "meshconv/uniform_refinement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "boundary/quad_face.hpp"

namespace uvwp::meshconv {

namespace {

using boundary::Face;

// The brick's corners in the order of its parameters (r, s, t): 0 to 3 around
// the face t = 0, 4 to 7 opposite them. Corner g is MESHGEN position
// kMeshgenPosition[g] (the order uvwp-gmsh writes Gmsh's hexahedra in).
constexpr int kMeshgenPosition[8] = {1, 0, 4, 5, 2, 3, 7, 6};
// Corner g's lattice point, each parameter 0 or 1 (times 2 on the lattice).
constexpr int kCornerAt[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                 {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// The corners' node numbers in ascending order, 0 after the last.
using Key = std::array<int, 8>;

std::array<int, 8> corners_of(const ElementLine& e) {
  std::array<int, 8> g{};
  for (int c = 0; c < 8; ++c) g[c] = e.NOD[kMeshgenPosition[c]];
  return g;
}

Key key_of(std::vector<int> nodes) {
  std::sort(nodes.begin(), nodes.end());
  Key k{};
  std::copy(nodes.begin(), nodes.end(), k.begin());
  return k;
}

Key face_key(const Face& f) { return key_of({f[0], f[1], f[2], f[3]}); }

// The conditions of a node: components 1 to 3 the velocity, 4 the pressure.
using Conditions = std::array<std::optional<double>, 5>;

class Refinement {
 public:
  Refinement(const MeshgenMesh& coarse) : coarse_(coarse), conditions_(coarse.nodes.size() + 1) {
    for (const VelocityLine& v : coarse.velocity)
      if (!conditions_[v.node][v.component]) conditions_[v.node][v.component] = v.value;
    for (const PressureLine& p : coarse.pressure)
      if (!conditions_[p.node][4]) conditions_[p.node][4] = p.value;
    for (const Face& f : meshgen_boundary_faces(coarse)) {
      boundary_faces_.insert(face_key(f));
      for (int a = 0; a < 4; ++a) boundary_edges_.insert(key_of({f[a], f[(a + 1) % 4]}));
    }
    for (int c = 1; c <= 3; ++c)
      everywhere_[c] = std::all_of(conditions_.begin() + 1, conditions_.end(),
                                   [c](const Conditions& given) { return given[c].has_value(); });
    for (const NodeLine& n : coarse.nodes) fine_.mesh.nodes.push_back(n);
    fine_.mesh.file = coarse.file;
    fine_.mesh.ncn = 8;
  }

  RefinedMesh run(const std::vector<boundary::BoundaryGroup>& groups) {
    for (const ElementLine& e : coarse_.elements) split(e);
    for (const boundary::BoundaryGroup& g : groups) {
      boundary::BoundaryGroup split_group{g.name, {}};
      for (const Face& f : g.faces) split_face(f, split_group.faces);
      fine_.groups.push_back(std::move(split_group));
    }
    write_conditions();
    number_lines();
    return std::move(fine_);
  }

 private:
  // The node at lattice point (a, b, c) of the brick of corners g.
  int node_at(const std::array<int, 8>& g, int a, int b, int c) {
    std::vector<int> corners;
    const int at[3] = {a, b, c};
    for (int k = 0; k < 8; ++k) {
      bool on = true;
      for (int d = 0; d < 3; ++d)
        if (at[d] != 1 && at[d] != 2 * kCornerAt[k][d]) on = false;
      if (on) corners.push_back(g[k]);
    }
    return node_of(key_of(corners));
  }

  // The node of a key: the coarse node itself, or the new node at the mean
  // of the corners (summed in the key's order, so the same in every brick).
  int node_of(const Key& key) {
    if (key[1] == 0) return key[0];
    const auto known = nodes_.find(key);
    if (known != nodes_.end()) return known->second;
    int count = 0;
    double x[3] = {0.0, 0.0, 0.0};
    for (int n : key) {
      if (n == 0) break;
      const NodeLine& c = coarse_.nodes[static_cast<std::size_t>(n - 1)];
      x[0] += c.x;
      x[1] += c.y;
      x[2] += c.z;
      ++count;
    }
    const int number = static_cast<int>(fine_.mesh.nodes.size()) + 1;
    if (number > kMaxNodeLines)
      throw Refusal("MESHGEN file " + coarse_.file + ": its refinement has more than " +
                    std::to_string(kMaxNodeLines) + " nodes, outside the converter's limits");
    fine_.mesh.nodes.push_back({0, number, x[0] / count, x[1] / count, x[2] / count});
    nodes_.emplace(key, number);
    const bool on_boundary =
        (count == 2 && boundary_edges_.count(key)) || (count == 4 && boundary_faces_.count(key));
    carry_conditions(key, count, number, on_boundary);
    return number;
  }

  // A component every corner prescribes, with the corners' mean: on the
  // boundary, or anywhere for a velocity component that every node of the
  // mesh prescribes.
  void carry_conditions(const Key& key, int count, int node, bool on_boundary) {
    Conditions& to = new_conditions_[node];
    for (int c = 1; c <= 4; ++c) {
      if (!on_boundary && !everywhere_[c]) continue;
      double sum = 0.0;
      bool all = true;
      for (int k = 0; k < count && all; ++k) {
        const std::optional<double>& v = conditions_[static_cast<std::size_t>(key[k])][c];
        if (v)
          sum += *v;
        else
          all = false;
      }
      if (all) to[c] = sum / count;
    }
  }

  void split(const ElementLine& e) {
    const std::array<int, 8> g = corners_of(e);
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          if (static_cast<int>(fine_.mesh.elements.size()) == kMaxElementLines)
            throw Refusal("MESHGEN file " + coarse_.file + ": its refinement has more than " +
                          std::to_string(kMaxElementLines) + " bricks, outside the converter's limits");
          ElementLine child{0, {}};
          for (int c = 0; c < 8; ++c)
            child.NOD[kMeshgenPosition[c]] =
                node_at(g, i + kCornerAt[c][0], j + kCornerAt[c][1], k + kCornerAt[c][2]);
          fine_.mesh.elements.push_back(child);
        }
  }

  // The face's 4 quarters, each in order around it as the face is.
  void split_face(const Face& f, std::vector<Face>& out) {
    const auto mid = [&](int a) {
      const Key k = key_of({f[a], f[(a + 1) % 4]});
      const auto n = nodes_.find(k);
      if (n == nodes_.end())
        throw Refusal("MESHGEN file " + coarse_.file + ": a group's face is not a face of the mesh");
      return n->second;
    };
    const auto centre = nodes_.find(face_key(f));
    if (centre == nodes_.end() || !boundary_faces_.count(face_key(f)))
      throw Refusal("MESHGEN file " + coarse_.file + ": a group's face is not a boundary face of the mesh");
    const int c = centre->second;
    const int m[4] = {mid(0), mid(1), mid(2), mid(3)};
    out.push_back({f[0], m[0], c, m[3]});
    out.push_back({m[0], f[1], m[1], c});
    out.push_back({c, m[1], f[2], m[2]});
    out.push_back({m[3], c, m[2], f[3]});
  }

  // The coarse conditions as they were, then the new nodes' in node order.
  void write_conditions() {
    fine_.mesh.velocity = coarse_.velocity;
    fine_.mesh.pressure = coarse_.pressure;
    for (const auto& [node, given] : new_conditions_) {
      for (int c = 1; c <= 3; ++c)
        if (given[c]) fine_.mesh.velocity.push_back({0, node, c, *given[c]});
      if (given[4]) fine_.mesh.pressure.push_back({0, node, *given[4]});
    }
    fine_.mesh.velocity_lines = static_cast<int>(fine_.mesh.velocity.size());
  }

  // The line numbers of the file meshgen_file_text writes.
  void number_lines() {
    int line = 0;
    for (NodeLine& n : fine_.mesh.nodes) n.line = ++line;
    for (ElementLine& e : fine_.mesh.elements) e.line = ++line;
    for (VelocityLine& v : fine_.mesh.velocity) v.line = ++line;
    for (PressureLine& p : fine_.mesh.pressure) p.line = ++line;
  }

  const MeshgenMesh& coarse_;
  std::vector<Conditions> conditions_;  // by coarse node number
  std::array<bool, 5> everywhere_{};    // the velocity components every node prescribes
  std::set<Key> boundary_faces_, boundary_edges_;
  std::map<Key, int> nodes_;                  // the new nodes by key
  std::map<int, Conditions> new_conditions_;  // by new node number
  RefinedMesh fine_;
};

template <class... V>
std::string line(const char* format, V... values) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer) + "\n";
}

}  // namespace

std::vector<Face> meshgen_boundary_faces(const MeshgenMesh& mesh) {
  std::map<Key, int> uses;
  std::vector<Face> faces;
  std::vector<std::array<int, 8>> corners;
  for (const ElementLine& e : mesh.elements) corners.push_back(corners_of(e));
  // A 27-node brick's corners are its first 8 nodes, in the same order.
  for (const Brick27Line& b : mesh.bricks27) {
    std::array<int, 8> g{};
    std::copy(b.nodes.begin(), b.nodes.begin() + 8, g.begin());
    corners.push_back(g);
  }
  for (const std::array<int, 8>& g : corners) {
    for (const auto& f : boundary::kBrickFaces) {
      const Face face{g[f[0]], g[f[1]], g[f[2]], g[f[3]]};
      ++uses[face_key(face)];
      faces.push_back(face);
    }
  }
  std::erase_if(faces, [&](const Face& f) { return uses[face_key(f)] != 1; });
  return faces;
}

RefinedMesh refine_uniformly(const MeshgenMesh& mesh, const std::vector<boundary::BoundaryGroup>& groups) {
  if (!mesh.bricks27.empty())
    throw Refusal("MESHGEN file " + mesh.file +
                  " holds 27-node bricks, which are not refined here: write the refined meshes with "
                  "uvwp-gmsh --order 2 --refinements K");
  return Refinement(mesh).run(groups);
}

std::string refinement_file_name(const std::string& meshgen_file, int k) {
  const std::filesystem::path p(meshgen_file);
  return (p.parent_path() / (p.stem().string() + ".r" + std::to_string(k) + p.extension().string())).string();
}

std::string meshgen_file_text(const MeshgenMesh& mesh) {
  std::string text;
  for (const NodeLine& n : mesh.nodes)
    text += line("ND %7d %24.16E %24.16E %24.16E", n.number, n.x, n.y, n.z);
  int label = 0;
  for (const ElementLine& e : mesh.elements) {
    text.append("EL ").append(std::to_string(++label)).append(" BRK8 0 8");
    for (int n : e.NOD) text.append(" ").append(std::to_string(n));
    text.append("\n");
  }
  const char* component[4] = {"", "VX", "VY", "VZ"};
  // A value whose exponent would take three digits is too small to keep.
  for (const VelocityLine& v : mesh.velocity)
    text +=
        line("VND%8d%s %16.9E", v.node, component[v.component], std::abs(v.value) < 1e-99 ? 0.0 : v.value);
  for (const PressureLine& p : mesh.pressure)
    text += p.node > 99999 ? line("NPRNDW%10d%20.13E", p.node, p.value)
                           : line("NPRND %5d%20.13E", p.node, p.value);
  return text;
}

}  // namespace uvwp::meshconv
