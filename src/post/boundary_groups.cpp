#include "post/boundary_groups.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <sstream>

#include "model/axis.hpp"

namespace uvwp::post {

namespace {

// The brick's faces by local corner, each in a cyclic order around the face.
constexpr int kBrickFaces[6][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                   {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};

Face sorted(Face f) {
  std::sort(f.begin(), f.end());
  return f;
}

void point(const Model& m, int n, double x[3]) {
  for (int c = 0; c < 3; ++c) x[c] = m.CORD(n, c + 1);
}

// (x3 − x1) × (x4 − x2): the face's area vector times 2 for a flat face.
void area_vector(const Model& m, const Face& f, double a[3]) {
  double p[4][3];
  for (int i = 0; i < 4; ++i) point(m, f[static_cast<std::size_t>(i)], p[i]);
  const double d1[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const double d2[3] = {p[3][0] - p[1][0], p[3][1] - p[1][1], p[3][2] - p[1][2]};
  a[0] = d1[1] * d2[2] - d1[2] * d2[1];
  a[1] = d1[2] * d2[0] - d1[0] * d2[2];
  a[2] = d1[0] * d2[1] - d1[1] * d2[0];
}

// The connected parts of faces (sharing a node), in the order of their first faces.
std::vector<std::vector<Face>> connected_parts(const std::vector<Face>& faces) {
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
        const std::size_t a = root(it->second), b = root(i);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
  std::vector<std::vector<Face>> parts;
  std::map<std::size_t, std::size_t> part_of_root;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const auto [it, fresh] = part_of_root.emplace(root(i), parts.size());
    if (fresh) parts.emplace_back();
    parts[it->second].push_back(faces[i]);
  }
  return parts;
}

}  // namespace

std::vector<Face> boundary_faces(const Model& m) {
  std::map<Face, int> count;
  std::vector<std::pair<Face, int>> all;  // face, its element
  for (int e = 1; e <= m.nel; ++e)
    for (const auto& local : kBrickFaces) {
      Face f;
      for (int i = 0; i < 4; ++i) f[static_cast<std::size_t>(i)] = m.NODE(e, local[i]);
      ++count[sorted(f)];
      all.emplace_back(f, e);
    }
  std::vector<Face> faces;
  for (auto& [f, e] : all) {
    if (count[sorted(f)] != 1) continue;
    // Outward: the area vector points away from the brick's centre.
    double centre[3] = {0.0, 0.0, 0.0}, mid[3] = {0.0, 0.0, 0.0}, a[3];
    for (int k = 1; k <= 8; ++k)
      for (int c = 0; c < 3; ++c) centre[c] += m.CORD(m.NODE(e, k), c + 1) / 8.0;
    for (const int n : f)
      for (int c = 0; c < 3; ++c) mid[c] += m.CORD(n, c + 1) / 4.0;
    area_vector(m, f, a);
    if (a[0] * (mid[0] - centre[0]) + a[1] * (mid[1] - centre[1]) + a[2] * (mid[2] - centre[2]) < 0.0)
      std::swap(f[1], f[3]);
    faces.push_back(f);
  }
  return faces;
}

std::vector<BoundaryGroup> groups_from_conditions(const Model& m, const std::vector<Face>& faces) {
  // What each node carries: the last record of a node and code stands.
  const std::size_t nnp = static_cast<std::size_t>(m.nnp);
  std::vector<std::array<char, 4>> given(nnp + 1, {0, 0, 0, 0});
  std::vector<std::array<double, 3>> velocity(nnp + 1, {0.0, 0.0, 0.0});
  for (int i = 1; i <= m.nbc; ++i) {
    const int code = m.JBC(i), n = m.IBC(i);
    if (code < 1 || code > 4 || n < 1 || n > m.nnp) continue;
    given[static_cast<std::size_t>(n)][static_cast<std::size_t>(code - 1)] = 1;
    if (code <= 3) velocity[static_cast<std::size_t>(n)][static_cast<std::size_t>(code - 1)] = m.VBC(i);
  }
  // With icoord = 1 the layer carries w = 0 at every node, records or not.
  if (axisymmetric(m))
    for (std::size_t n = 1; n <= nnp; ++n) {
      given[n][2] = 1;
      velocity[n][2] = 0.0;
    }
  const char* kinds[4] = {"outlet", "inlet", "wall", "moving_wall"};
  std::vector<Face> of_kind[4];
  for (const Face& f : faces) {
    bool pressure = true, velocities = true, at_rest = true, across = false;
    double a[3];
    area_vector(m, f, a);
    const double area = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (const int n : f) {
      const auto& g = given[static_cast<std::size_t>(n)];
      const auto& v = velocity[static_cast<std::size_t>(n)];
      pressure = pressure && g[3];
      velocities = velocities && g[0] && g[1] && g[2];
      const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      at_rest = at_rest && speed == 0.0;
      if (area > 0.0 && std::abs(v[0] * a[0] + v[1] * a[1] + v[2] * a[2]) > 1e-9 * speed * area)
        across = true;
    }
    const int kind = pressure ? 0 : !velocities ? -1 : across ? 1 : at_rest ? 2 : 3;
    if (kind >= 0) of_kind[kind].push_back(f);
  }
  std::vector<BoundaryGroup> groups;
  for (int k = 0; k < 4; ++k) {
    const std::vector<std::vector<Face>> parts = connected_parts(of_kind[k]);
    for (std::size_t p = 0; p < parts.size(); ++p) {
      std::string group(kinds[k]);
      if (parts.size() > 1) group.append("_").append(std::to_string(p + 1));
      groups.push_back({group, parts[p]});
    }
  }
  return groups;
}

std::vector<BoundaryGroup> read_groups_file(std::istream& in, const std::string& name,
                                            const std::vector<Face>& faces) {
  std::map<Face, const Face*> boundary;
  for (const Face& f : faces) boundary.emplace(sorted(f), &f);
  int line_number = 0;
  std::string line;
  auto fail = [&](const std::string& why) -> GroupsFileError {
    return GroupsFileError(name + ", line " + std::to_string(line_number) + ": " + why);
  };
  auto next = [&]() {
    ++line_number;
    return static_cast<bool>(std::getline(in, line));
  };
  if (!next() || line.rfind("uvwp boundary groups", 0) != 0)
    throw fail("the first line is not \"uvwp boundary groups\"");
  std::vector<BoundaryGroup> groups;
  while (next()) {
    std::istringstream words(line);
    std::string key, group;
    long count = -1;
    if (!(words >> key)) continue;  // an empty line
    if (key != "group" || !(words >> group >> count) || count < 0)
      throw fail("not a line \"group NAME COUNT\"");
    BoundaryGroup g{group, {}};
    for (long i = 0; i < count; ++i) {
      if (!next()) throw fail("the file ends inside group " + group);
      std::istringstream nodes(line);
      Face f;
      if (!(nodes >> f[0] >> f[1] >> f[2] >> f[3])) throw fail("not a line of four node numbers");
      const auto it = boundary.find(sorted(f));
      if (it == boundary.end())
        throw fail("the face of nodes " + line + " is not a boundary face of the mesh");
      g.faces.push_back(*it->second);
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

std::string groups_file_name(const std::string& meshgen_file) { return meshgen_file + ".groups"; }

}  // namespace uvwp::post
