// MESHGEN line formats, as the converter reads them:
//   ND     node number, x, y, z              free format in columns 4-100
//   EL     label, type, 0, 8, eight nodes    free format in columns 4-100
//          (27-node bricks: label, BRK27, 0, 27, the 27 nodes, in columns
//          4-400; gmshconv/meshgen_hex27.hpp)
//   VND    node in 5-11, VX/VY/VZ in 12-13, the value in 15-30
//   NPRND  node in 7-11, the pressure in 12-31; for a node beyond 99 999
//          the wide line: NPRNDW, node in 7-16, the pressure in 17-36
#include "gmshconv/meshgen_writer.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "gmshconv/group_plane.hpp"
#include "gmshconv/mesh_corners.hpp"
#include "gmshconv/meshgen_hex27.hpp"

namespace uvwp::gmshconv {

namespace {

// The brick's local node k (k = 1..8) at the natural corner (s, t, u) is
// (-1,-1,-1), (-1,1,-1), (1,1,-1), (1,-1,-1), then the same at u = +1, and
// the converter puts MESHGEN position (2, 6, 5, 1, 3, 7, 8, 4)[k] there.
// With Gmsh's (r, s, t) taken as the brick's (s, t, u), MESHGEN position j
// holds Gmsh node meshgen_from_gmsh[j] (0-based).
constexpr int meshgen_from_gmsh[8] = {1, 0, 4, 5, 2, 3, 7, 6};

// The largest node number the VND line's seven columns (and the data file's
// element records) hold, and the largest the NPRND line's five columns hold.
constexpr int kMaxNodes = 9999999;
constexpr int kNarrowNodes = 99999;

using Point = std::array<double, 3>;

double triple(const Point& a, const Point& b, const Point& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The Jacobian determinant of the trilinear map at each corner, up to a
// positive factor: the triple product of the three edges leaving it in the
// directions of increasing r, s and t.
std::array<double, 8> corner_jacobians(const std::array<Point, 8>& x) {
  // Gmsh node of the corner (r, s, t) in {0, 1}^3.
  static constexpr int at[2][2][2] = {{{0, 4}, {3, 7}}, {{1, 5}, {2, 6}}};
  std::array<double, 8> j{};
  for (int r = 0; r < 2; ++r)
    for (int s = 0; s < 2; ++s)
      for (int t = 0; t < 2; ++t) {
        Point dr, ds, dt;
        for (int c = 0; c < 3; ++c) {
          dr[c] = x[at[1][s][t]][c] - x[at[0][s][t]][c];
          ds[c] = x[at[r][1][t]][c] - x[at[r][0][t]][c];
          dt[c] = x[at[r][s][1]][c] - x[at[r][s][0]][c];
        }
        j[at[r][s][t]] = triple(dr, ds, dt);
      }
  return j;
}

const std::set<std::size_t>& group(const GmshMesh& mesh, const std::string& name, const char* option) {
  auto it = mesh.groups.find(name);
  if (it != mesh.groups.end()) return it->second;
  std::string known;
  for (const auto& g : mesh.groups) known += (known.empty() ? "" : ", ") + g.first;
  throw ConversionError(std::string(option) + " " + name + ": the mesh has no physical group of that name" +
                        (known.empty() ? " (it has no physical groups)" : " (it has: " + known + ")"));
}

// The axis (1 x, 2 y, 3 z) normal to the plane of an --outlet group's
// quadrangles; a group without them, or not in one plane normal to an axis,
// is refused.
int outlet_axis(const GmshMesh& mesh, const std::string& name) {
  const Point n0 = group_plane(mesh, name, "--outlet").normal;
  for (int c = 0; c < 3; ++c)
    if (std::abs(n0[c]) > 1.0 - 1e-9) return c + 1;
  char normal[96];
  std::snprintf(normal, sizeof normal, "(%.6g, %.6g, %.6g)", n0[0], n0[1], n0[2]);
  throw ConversionError(
      "--outlet " + name + ": the group's plane has the normal " + normal +
      ", not along x, y or z, so its tangential velocity cannot be set component by component");
}

std::string line(const char* format, auto... values) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer) + "\n";
}

}  // namespace

std::map<std::size_t, int> meshgen_numbers(const GmshMesh& mesh) {
  std::map<std::size_t, int> number;
  auto take = [&](std::size_t tag) {
    if (!mesh.nodes.count(tag))
      throw ConversionError("a hexahedron refers to node " + std::to_string(tag) +
                            ", which the mesh does not have");
    number[tag] = 0;
  };
  for (const auto& h : mesh.hexahedra)
    for (std::size_t tag : h) take(tag);
  for (const auto& h : mesh.hexahedra27)
    for (std::size_t tag : h) take(tag);
  int next = 0;
  for (auto& entry : number) entry.second = ++next;
  return number;
}

Conversion meshgen_text(const GmshMesh& mesh, const Conditions& conditions) {
  Conversion out;
  const std::map<std::size_t, int> number = meshgen_numbers(mesh);
  if (number.size() > static_cast<std::size_t>(kMaxNodes))
    throw ConversionError(std::to_string(number.size()) + " nodes, more than the " +
                          std::to_string(kMaxNodes) + " a MESHGEN file can number");
  for (const auto& [tag, n] : number) {
    out.nodes = n;
    const Point& x = mesh.nodes.at(tag);
    out.text += line("ND %7d %22.14E %22.14E %22.14E", n, x[0], x[1], x[2]);
  }

  append_hex27_lines(mesh, number, out);
  for (const auto& h : mesh.hexahedra) {
    ++out.hexahedra;
    std::array<std::size_t, 8> g = h;
    for (int k = 0; k < 8; ++k)
      for (int l = 0; l < k; ++l)
        if (g[k] == g[l])
          throw ConversionError("hexahedron " + std::to_string(out.hexahedra) + " names node " +
                                std::to_string(g[k]) + " twice: its 8 corners must be 8 different nodes");
    std::array<Point, 8> x;
    for (int k = 0; k < 8; ++k) x[k] = mesh.nodes.at(g[k]);
    const std::array<double, 8> j = corner_jacobians(x);
    int positive = 0, negative = 0;
    for (double d : j) {
      positive += d > 0.0;
      negative += d < 0.0;
    }
    if (negative == 8) {
      // The mirror image of the same hexahedron: r and s exchanged.
      std::swap(g[1], g[3]);
      std::swap(g[5], g[7]);
      ++out.reoriented;
    } else if (positive != 8) {
      throw ConversionError("hexahedron " + std::to_string(out.hexahedra) +
                            " is tangled or degenerate: its corner Jacobians are not all of one sign");
    }
    out.text.append("EL ").append(std::to_string(out.hexahedra)).append(" BRK8 0 8");
    for (int p : meshgen_from_gmsh) out.text.append(" ").append(std::to_string(number.at(g[p])));
    out.text.append("\n");
  }

  // Every named group must exist, used or not.
  for (const auto& w : conditions.walls) group(mesh, w, "--wall");
  for (const auto& v : conditions.velocity) group(mesh, v.group, "--velocity");
  for (const auto& s : conditions.symmetry) group(mesh, s.group, "--symmetry");
  for (const auto& p : conditions.pressure) group(mesh, p.group, "--pressure");
  for (const auto& f : conditions.flow_rates) group(mesh, f.group, "--flow-rate");
  std::vector<std::string> symmetry;
  for (const auto& s : conditions.symmetry) symmetry.push_back(s.group);
  for (const auto& f : conditions.flow_rates)
    out.inlets.push_back(
        flow_rate_inlet(mesh, f.group, f.q, conditions.power_law_index, conditions.walls, symmetry));
  std::vector<int> outlet_axes;
  for (const auto& o : conditions.outlets) {
    group(mesh, o.group, "--outlet");
    outlet_axes.push_back(outlet_axis(mesh, o.group));
  }

  // The nodes with a pressure: every node of 8-node hexahedra, the corners of
  // 27-node ones.
  std::set<std::size_t> corners;
  if (quadratic(mesh))
    for (const auto& h : hexahedron_corners(mesh)) corners.insert(h.begin(), h.end());
  const char* component[3] = {"VX", "VY", "VZ"};
  std::string pressure;
  for (const auto& [tag, n] : number) {
    bool wall = false;
    for (const auto& w : conditions.walls) wall = wall || group(mesh, w, "--wall").count(tag);
    const std::array<double, 3>* inlet = nullptr;
    for (const auto& i : out.inlets)
      if (!inlet)
        if (const auto it = i.velocity.find(tag); it != i.velocity.end()) inlet = &it->second;
    const VelocityGroup* velocity = nullptr;
    for (const auto& v : conditions.velocity)
      if (!velocity && group(mesh, v.group, "--velocity").count(tag)) velocity = &v;
    bool normal[3] = {false, false, false};
    for (const auto& s : conditions.symmetry)
      if (group(mesh, s.group, "--symmetry").count(tag)) normal[s.axis - 1] = true;
    const PressureGroup* outlet = nullptr;
    for (std::size_t o = 0; o < conditions.outlets.size() && !outlet; ++o) {
      if (!group(mesh, conditions.outlets[o].group, "--outlet").count(tag)) continue;
      outlet = &conditions.outlets[o];
      for (int c = 0; c < 3; ++c) normal[c] = normal[c] || c + 1 != outlet_axes[o];
    }

    double value[3] = {0.0, 0.0, 0.0};
    bool fixed[3] = {false, false, false};
    if (wall) {
      fixed[0] = fixed[1] = fixed[2] = true;
    } else if (inlet) {
      fixed[0] = fixed[1] = fixed[2] = true;
      for (int c = 0; c < 3; ++c) value[c] = (*inlet)[c];
    } else if (velocity) {
      fixed[0] = fixed[1] = fixed[2] = true;
      value[0] = velocity->u;
      value[1] = velocity->v;
      value[2] = velocity->w;
    } else {
      for (int c = 0; c < 3; ++c) fixed[c] = normal[c];
    }
    for (int c = 0; c < 3; ++c) {
      if (!fixed[c]) continue;
      out.text += line("VND%8d%s %16.8E", n, component[c], value[c]);
      ++out.velocity_lines;
    }
    const PressureGroup* given = outlet;
    for (const auto& p : conditions.pressure)
      if (group(mesh, p.group, "--pressure").count(tag)) {
        given = &p;
        break;
      }
    if (given && (corners.empty() || corners.count(tag))) {
      pressure +=
          n > kNarrowNodes ? line("NPRNDW%10d%20.12E", n, given->p) : line("NPRND %5d%20.12E", n, given->p);
      ++out.pressure_lines;
    }
  }
  out.text += pressure;
  return out;
}

}  // namespace uvwp::gmshconv
